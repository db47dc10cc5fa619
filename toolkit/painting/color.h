// A colour as 32-bit ARGB, non-premultiplied, as colours are written in code (0xFF2196F3).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ui {

// Packs the four channels into one word, alpha in the top byte, and unpacks them by shift and
// mask. Changes go through fromARGB or fromRGBO and yield a new value, so a Color can be copied
// and compared as a plain integer. Opacity is a 0..1 view of the 8-bit alpha, so a round trip is
// rounded to steps of 1/255.
struct Color {
  std::uint32_t value = 0;

  constexpr Color() = default;
  constexpr explicit Color(std::uint32_t argb) : value(argb) {}
  // Keeps the low 8 bits of each argument: 256 becomes 0, it is not clamped to 255.
  static constexpr Color fromARGB(int a, int r, int g, int b) {
    return Color((std::uint32_t(a & 0xff) << 24) | (std::uint32_t(r & 0xff) << 16) |
                 (std::uint32_t(g & 0xff) << 8) | std::uint32_t(b & 0xff));
  }
  static Color fromRGBO(int r, int g, int b, double opacity) {
    return fromARGB(int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255)), r, g, b);
  }

  constexpr int alpha() const { return int(value >> 24); }
  constexpr int red() const { return int((value >> 16) & 0xff); }
  constexpr int green() const { return int((value >> 8) & 0xff); }
  constexpr int blue() const { return int(value & 0xff); }
  constexpr double opacity() const { return alpha() / 255.0; }
  constexpr bool isTransparent() const { return alpha() == 0; }

  constexpr Color withAlpha(int a) const { return fromARGB(a, red(), green(), blue()); }
  Color withOpacity(double o) const { return fromRGBO(red(), green(), blue(), o); }
  // Fades the colour by `factor` of its own opacity: a transparent colour stays transparent.
  Color scaleOpacity(double factor) const { return withOpacity(opacity() * factor); }
  // Mixes the unpremultiplied channels one by one and rounds to nearest. Halfway from 0x00000000
  // to 0xFFFF0000, alpha and red are both 127.5, rounded to 128, giving 0x80800000.
  static Color lerp(Color a, Color b, double t) {
    auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return fromARGB(mix(a.alpha(), b.alpha()), mix(a.red(), b.red()), mix(a.green(), b.green()),
                    mix(a.blue(), b.blue()));
  }
  constexpr bool operator==(const Color&) const = default;
};

namespace Colors {
constexpr Color transparent{0x00000000};
constexpr Color black{0xFF000000};
constexpr Color white{0xFFFFFFFF};
constexpr Color red{0xFFFF0000};
constexpr Color green{0xFF00FF00};
constexpr Color blue{0xFF0000FF};
}  // namespace Colors

}  // namespace ui
