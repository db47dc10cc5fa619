// The engine's text selection as "/Selection.GetDetails" gives it: the selected text and, per page
// index, the rectangles it covers in that page's coordinates.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/base/geometry.h"
#include "toolkit/base/json.h"

namespace vellora {

struct TextSelectionDetails {
  std::string text;
  std::map<int, std::vector<Rect>> rects;

  static const TextSelectionDetails empty;
  // Without a text "text", the empty details; entries whose key is not an integer or whose value
  // is not a list are skipped, and so are rectangles that cannot be read.
  static TextSelectionDetails decode(const ui::Json& details);

  // The smallest page index with rectangles; -1 without any.
  int firstPage() const;
  // The smallest rectangle around all rectangles of the first page; zero without any.
  Rect enclosedRect() const;
  std::string toString() const;
};

}  // namespace vellora
