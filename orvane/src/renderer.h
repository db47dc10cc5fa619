// Draws frames of the visible part of a document and page thumbnails, from display lists that are
// kept per page.
#pragma once

#include "frame.h"
#include "layout.h"
#include "mupdf.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvane {

struct Appearance {
  uint32_t background = 0xffe0e0e0;  // ARGB
  uint32_t pageBorder = 0xffbdbdbd;
  bool dark = false;
  int grayScaleShift = 14;  // how far dark paper is lifted from black, in percent
};

// What the module last asked to see. Offsets are in zoomed document units, sizes in view units.
struct ViewState {
  double zoom = 1, xOffset = 0, yOffset = 0;
  double width = 0, height = 0, pixelRatio = 1;
  bool sized() const { return width > 0 && height > 0; }
};

// Where the frame's top-left corner lies in zoomed document units, and the empty space left of
// and above a document narrower or shorter than the view.
struct FrameOrigin {
  double x = 0, y = 0, spaceLeft = 0, spaceTop = 0;
};
FrameOrigin frameOrigin(const PageLayout& layout, const ViewState& view);

// Marks drawn over a page's content: selected text and search hits multiplied into it, and what a
// focused form field shows (its caret, the open list of a combo box with its options' labels).
struct Highlight {
  enum class Paint { Multiply, Fill, Text };
  fz_quad quad;  // page space, points; a caret's has no width and is drawn one pixel wide
  uint32_t rgb;
  Paint paint = Paint::Multiply;
  std::string text;  // written in the box in `rgb` when painting Text
};
using Highlights = std::map<int, std::vector<Highlight>>;

// Turns paper white into a dark grey and dark ink light, keeping hues. `lift` is the darkest
// output level (0-255). Works on 3 colour bytes of each `step`-byte pixel.
void darken(uint8_t* pixels, int width, int height, int stride, int step, int lift);

class Renderer {
 public:
  explicit Renderer(fz_context* ctx) : _ctx(ctx) {}

  // `bounds` are the pages' displayed boxes in points (rotation applied).
  void setDocument(pdf_document* document, std::vector<fz_rect> bounds);
  void dropCaches();
  // After a page changed (a form field's value): its display list is made again.
  void dropPage(int page);
  // A page's displayed box in points.
  fz_rect bounds(int page) const { return _bounds.at(static_cast<size_t>(page)); }

  // Null when `cookie` was aborted. The metrics text is the frame's "/Frame" event.
  std::unique_ptr<orvane_frame_s> render(const PageLayout& layout, const ViewState& view,
                                         const Appearance& appearance, const Highlights& highlights,
                                         fz_cookie* cookie);

  // Writes the page as a PNG of exactly width x height pixels, stretched to fill it.
  void writeThumbnail(int pageIndex, int width, int height, bool dark, int lift, const std::string& output);

 private:
  fz_display_list* displayList(int index);

  fz_context* _ctx;
  pdf_document* _document = nullptr;
  std::vector<fz_rect> _bounds;
  struct Cached {
    DisplayList list;
    std::list<int>::iterator use;
  };
  std::map<int, Cached> _lists;
  std::list<int> _uses;  // most recent first
};

}  // namespace orvane
