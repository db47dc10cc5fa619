// SVG drawings through librsvg, and the program's icons: single-colour SVGs from the asset folder
// (icons/bold/NAME.svg), drawn as a mask in a colour of the caller's choice.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "toolkit/painting/canvas.h"

namespace ui {

class SvgPicture {
public:
  SvgPicture() = default;
  // Null when the file or bytes are not a readable SVG document (`error` then says why).
  // References to other files are not followed.
  static SvgPicture fromFile(const std::filesystem::path& path, std::string* error = nullptr);
  static SvgPicture fromBytes(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

  explicit operator bool() const { return static_cast<bool>(_handle); }
  // The document's own size (its width and height, else its view box), empty when it has none.
  Size intrinsicSize() const;
  // The drawing fitted inside `width` x `height` pixels (kept in proportion, centred), on a
  // transparent ARGB32 image. Null for an empty size or a null picture.
  Image rasterize(int width, int height) const;

private:
  struct Handle;
  std::shared_ptr<Handle> _handle;
};

namespace svg_icons {

// Icon names are the app's own: letters, digits, '-' and '_' only (they become file names).
bool isValidName(std::string_view name);
struct IconLoad {
  Image mask;         // the icon's alpha; null when it cannot be loaded or drawn
  std::string error;  // why not ("invalid icon name", "cannot read PATH", librsvg's message ...)
};
// The icon at `pixelSize` x `pixelSize`, cached per (file, size) with its failure. Safe from any thread.
IconLoad load(std::string_view name, int pixelSize);
Image mask(std::string_view name, int pixelSize);
// Forgets every cached icon (after the asset folder changed).
void clearCache();

}  // namespace svg_icons

// Draws icon `name` in the largest square centred in `box`, in `color` at `opacity` (the icon's alpha masks the
// colour), rasterised at the canvas' pixel density. Draws nothing for an unknown icon; answers
// whether something was drawn.
bool drawSvgIcon(Canvas& canvas, std::string_view name, const Rect& box, Color color, double opacity = 1);

}  // namespace ui
