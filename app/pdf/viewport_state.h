// What is remembered of a document's view (tab state, the file's extended attribute), and the
// view the engine reports with each rendered frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/base/geometry.h"
#include "app/prefs/fitting_type.h"
#include "toolkit/base/json.h"

namespace vellora {

struct ViewportState {
  double zoom = 1.0;
  Offset position;
  FittingType fit = FittingType::none;
  bool twoUpView = false;
  std::int64_t mostVisiblePage = 0;

  // Throws PointHasNaNError for a NaN position.
  ui::Json toJSON() const;
  // Never fails: what cannot be read keeps its default, errors go to the crash reporter.
  static ViewportState fromJSON(const ui::Json& map);
  friend bool operator==(const ViewportState&, const ViewportState&) = default;
};

// The fitting type of a stored name; none for an unknown one.
std::optional<FittingType> fittingTypeNamed(const std::string& name);

struct ViewportFrame {
  double zoom = 1;
  Offset origin;  // a viewport point is a document point times zoom minus origin
  Offset space;   // empty space left of and above the document
  std::string toString() const;
  friend bool operator==(const ViewportFrame&, const ViewportFrame&) = default;
};

}  // namespace vellora
