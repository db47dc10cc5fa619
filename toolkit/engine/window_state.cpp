/*
 * Turns logical window sizes into whole pixel counts and maps lifecycle states to and from their
 * channel texts through one shared table.
 */
#include "toolkit/engine/window_state.h"

#include <array>
#include <cmath>
#include <utility>

namespace ui {

namespace {

int toPixels(double logical, double ratio) {
  // Rounds up so that a partly covered pixel counts, while the small subtraction absorbs
  // floating-point noise: 100 * 1.1 comes out just above 110 and must give 110, not 111.
  const double pixels = std::ceil(logical * ratio - 1e-9);
  // NaN and infinity also end as 0, so an infinite size is empty rather than capped.
  if (!std::isfinite(pixels) || pixels <= 0) return 0;
  return pixels > 32768 ? 32768 : static_cast<int>(pixels);
}

constexpr std::array<std::pair<AppLifecycleState, std::string_view>, 5> kLifecycleNames{{
    {AppLifecycleState::detached, "detached"},
    {AppLifecycleState::resumed, "resumed"},
    {AppLifecycleState::inactive, "inactive"},
    {AppLifecycleState::hidden, "hidden"},
    {AppLifecycleState::paused, "paused"},
}};

}  // namespace

int WindowMetrics::pixelWidth() const { return toPixels(width, devicePixelRatio); }
int WindowMetrics::pixelHeight() const { return toPixels(height, devicePixelRatio); }

std::string_view lifecycleStateName(AppLifecycleState state) {
  for (const auto& [s, name] : kLifecycleNames) {
    if (s == state) return name;
  }
  return "detached";
}

std::optional<AppLifecycleState> parseLifecycleState(std::string_view name) {
  for (const auto& [s, n] : kLifecycleNames) {
    if (n == name) return s;
  }
  // Matching is exact, so "Resumed" finds nothing.
  return std::nullopt;
}

}  // namespace ui
