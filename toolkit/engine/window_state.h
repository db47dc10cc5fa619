// What the host tells a module instance about its window: size and pixel ratio and lifecycle;
// the system's settings (brightness, locales, text scale) are services of their own.
#pragma once

#include <optional>
#include <string_view>

#include "toolkit/services/system_settings.h"

namespace ui {

struct WindowMetrics {
  double width = 0;  // logical units
  double height = 0;
  double devicePixelRatio = 1;

  int pixelWidth() const;
  int pixelHeight() const;
  bool isEmpty() const { return pixelWidth() <= 0 || pixelHeight() <= 0; }
  bool operator==(const WindowMetrics&) const = default;
};

enum class AppLifecycleState { detached, resumed, inactive, hidden, paused };

// "resumed", "inactive", ...: the texts of the lifecycle channel.
std::string_view lifecycleStateName(AppLifecycleState state);
std::optional<AppLifecycleState> parseLifecycleState(std::string_view name);

}  // namespace ui
