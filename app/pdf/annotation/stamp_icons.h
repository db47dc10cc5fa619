// The built-in business stamps: a light green rounded box with a dark green border and the
// stamp's word in bold Helvetica, drawn by the module as the stamp's appearance.
#pragma once

#include <string>
#include <vector>

#include "app/base/geometry.h"
#include "toolkit/painting/color.h"

namespace vellora {

class StampIconData {
public:
  static constexpr ui::Color kStrokeColor{0xFF406C1D};
  static constexpr ui::Color kFillColor{0xFFF2F7EA};

  StampIconData(std::string name, std::string text, Size size)
      : name(std::move(name)), text(std::move(text)), size(size) {}

  // The appearance content stream, in points from the box's lower-left corner.
  std::string rectangleStream() const;
  // The rounded box's outline for a box of `size`.
  static std::string rectanglePath(Size size);
  // The colour's red, green and blue over 255, joined by blanks.
  static std::string flatColor(ui::Color color);

  const std::string name;  // the stamp's "Name", without a slash
  const std::string text;
  const Size size;
};

namespace StampIcons {
const StampIconData& draft();
const StampIconData& approved();
const StampIconData& notApproved();
const StampIconData& expired();
const StampIconData& sold();
// In the order the stamp list offers them.
const std::vector<const StampIconData*>& all();
// The entry of exactly that name; none for another name (a leading slash included).
const StampIconData* find(const std::string& name);
}  // namespace StampIcons

}  // namespace vellora
