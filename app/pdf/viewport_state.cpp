/*
 * Turns a remembered view into JSON and back, and formats a frame as text for logs. Reading checks
 * zoom and position against fixed ranges, so a damaged record yields a usable view.
 */
#include "app/pdf/viewport_state.h"

#include <stdexcept>

#include "app/base/json_ex.h"
#include "app/base/string_ex.h"

namespace vellora {

ui::Json ViewportState::toJSON() const {
  return ui::Json::object({{"zoom", zoom},
                           {"position", JSONOffset::toJSON(position)},
                           {"fit", fittingTypeName(fit)},
                           {"twoUpView", twoUpView},
                           {"mostVisiblePage", mostVisiblePage}});
}

std::optional<FittingType> fittingTypeNamed(const std::string& name) {
  for (FittingType type : {FittingType::none, FittingType::fitPage, FittingType::fitWidth, FittingType::fitHeight}) {
    if (name == fittingTypeName(type)) return type;
  }
  return std::nullopt;
}

ViewportState ViewportState::fromJSON(const ui::Json& map) {
  ViewportState state;
  try {
    const double zoom = DictionaryEx::get<double>(map, "zoom", 1.0);
    // The last test catches NaN, which passes both range comparisons. A stored 12 or 0.05 becomes
    // 1.0, while 10 is kept.
    state.zoom = zoom < 0.1 || zoom > 10 || zoom != zoom ? 1.0 : zoom;
    const Offset p = DictionaryEx::get<Offset>(map, "position", Offset{});
    // A NaN coordinate fails these comparisons too. One bad coordinate drops both: (5, 2000000)
    // becomes the zero offset.
    const bool inRange = p.dx >= -1000 && p.dx <= 1000 && p.dy >= -1000 && p.dy <= 1000000;
    state.position = inRange ? p : Offset{};
    const std::string fit = DictionaryEx::get<std::string>(map, "fit", "none");
    if (auto type = fittingTypeNamed(fit)) {
      state.fit = *type;
    } else {
      // An unknown name is reported without a throw, so the fields below are still read.
      Logger::captureException(std::invalid_argument("unknown fitting type: " + fit), StackTrace::current());
    }
    state.twoUpView = DictionaryEx::get<bool>(map, "twoUpView", false);
    state.mostVisiblePage = DictionaryEx::get<std::int64_t>(map, "mostVisiblePage", 0);
  } catch (const std::exception& e) {
    // Fields read before the exception keep their values, later ones their defaults.
    Logger::captureException(e, StackTrace::current());
  }
  return state;
}

std::string ViewportFrame::toString() const {
  return "Offset(" + formatDouble(origin.dx) + ", " + formatDouble(origin.dy) + ") | " + formatDouble(zoom) +
         " | Offset(" + formatDouble(space.dx) + ", " + formatDouble(space.dy) + ")";
}

}  // namespace vellora
