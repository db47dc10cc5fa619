// How a newly opened document fits the viewport, in the order the engine protocol numbers them.
#pragma once

namespace vellora {

enum class FittingType { none, fitPage, fitWidth, fitHeight };

inline const char* fittingTypeName(FittingType type) {
  switch (type) {
    case FittingType::none: return "none";
    case FittingType::fitPage: return "fitPage";
    case FittingType::fitWidth: return "fitWidth";
    case FittingType::fitHeight: return "fitHeight";
  }
  return "none";
}

}  // namespace vellora
