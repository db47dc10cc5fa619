#include "renderer.h"

#include "connection.h"
#include "file_output.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

// Display lists kept beyond the ones of the current frame.
constexpr size_t kCachedLists = 24;
// The most pixel bytes a page image holds at once while it is written.
constexpr size_t kThumbnailBandBytes = 16 << 20;

using BandWriter = Handle<fz_band_writer, fz_drop_band_writer>;

struct IRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  IRect intersect(const IRect& o) const {
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  }
};

void fill(orvane_frame_s& frame, IRect area, uint32_t argb) {
  area = area.intersect({0, 0, frame.width, frame.height});
  if (area.empty()) return;
  for (int y = area.y0; y < area.y1; ++y) {
    // Little-endian ARGB words are the bytes blue, green, red, alpha.
    auto* row = reinterpret_cast<uint32_t*>(frame.pixels.get() + static_cast<size_t>(y) * frame.stride);
    std::fill(row + area.x0, row + area.x1, argb | 0xff000000u);
  }
}

// The device pixels a quad covers (its bounding box), at least one pixel wide and high.
IRect deviceArea(const fz_quad& quad, const fz_matrix& ctm) {
  const fz_rect box = fz_transform_rect(fz_rect_from_quad(quad), ctm);
  IRect area{static_cast<int>(std::floor(box.x0)), static_cast<int>(std::floor(box.y0)),
             static_cast<int>(std::ceil(box.x1)), static_cast<int>(std::ceil(box.y1))};
  area.x1 = std::max(area.x1, area.x0 + 1);
  area.y1 = std::max(area.y1, area.y0 + 1);
  return area;
}

// Multiplies a colour into the pixels a quad covers.
void multiply(orvane_frame_s& frame, const IRect& clip, const fz_quad& quad, const fz_matrix& ctm, uint32_t rgb) {
  const IRect area = deviceArea(quad, ctm).intersect(clip);
  if (area.empty()) return;
  const uint32_t r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
  for (int y = area.y0; y < area.y1; ++y) {
    uint8_t* p = frame.pixels.get() + static_cast<size_t>(y) * frame.stride + static_cast<size_t>(area.x0) * 4;
    for (int x = area.x0; x < area.x1; ++x, p += 4) {
      p[0] = static_cast<uint8_t>(p[0] * b / 255);
      p[1] = static_cast<uint8_t>(p[1] * g / 255);
      p[2] = static_cast<uint8_t>(p[2] * r / 255);
    }
  }
}

using Font = Handle<fz_font, fz_drop_font>;
void dropText(fz_context* ctx, fz_text* text) { fz_drop_text(ctx, text); }
using Text = Handle<fz_text, dropText>;

// One line of text in Helvetica, filling the height of a box and cut at its edges.
void write(fz_context* ctx, fz_pixmap* pixmap, const IRect& clip, const Highlight& mark, const fz_matrix& ctm) {
  const IRect area = deviceArea(mark.quad, ctm).intersect(clip);
  if (area.empty() || mark.text.empty()) return;
  const fz_rect box = fz_rect_from_quad(mark.quad);
  const float height = box.y1 - box.y0, size = 0.7f * height;
  const fz_matrix trm = fz_make_matrix(size, 0, 0, -size, box.x0 + 0.25f * height, box.y1 - 0.28f * height);
  const float colour[3] = {((mark.rgb >> 16) & 0xff) / 255.0f, ((mark.rgb >> 8) & 0xff) / 255.0f,
                           (mark.rgb & 0xff) / 255.0f};
  const char* label = mark.text.c_str();
  Font font(ctx, call(ctx, [&] { return fz_new_base14_font(ctx, "Helvetica"); }));
  Text text(ctx, call(ctx, [&] { return fz_new_text(ctx); }));
  fz_font* face = font.get();
  fz_text* line = text.get();
  call(ctx, [&] { fz_show_string(ctx, line, face, trm, label, 0, 0, FZ_BIDI_LTR, FZ_LANG_UNSET); });
  const fz_irect bbox{area.x0, area.y0, area.x1, area.y1};
  Device device(ctx, call(ctx, [&] { return fz_new_draw_device_with_bbox(ctx, fz_identity, pixmap, &bbox); }));
  fz_device* dev = device.get();
  call(ctx, [&] { fz_fill_text(ctx, dev, line, ctm, fz_device_rgb(ctx), colour, 1, fz_default_color_params); });
  device.close();
}

}  // namespace

FrameOrigin frameOrigin(const PageLayout& layout, const ViewState& view) {
  FrameOrigin origin;
  origin.spaceLeft = std::max(0.0, (view.width - layout.width * view.zoom) / 2);
  origin.spaceTop = std::max(0.0, (view.height - layout.height * view.zoom) / 2);
  origin.x = view.xOffset - origin.spaceLeft;
  origin.y = view.yOffset - origin.spaceTop;
  return origin;
}

void darken(uint8_t* pixels, int width, int height, int stride, int step, int lift) {
  lift = std::clamp(lift, 0, 255);
  const int range = 255 - lift;
  for (int y = 0; y < height; ++y) {
    uint8_t* p = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x, p += step) {
      const int mx = std::max({p[0], p[1], p[2]});
      const int mn = std::min({p[0], p[1], p[2]});
      // Mirrors the lightness and keeps hue and saturation.
      const int shift = 255 - mx - mn;
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(lift + (p[c] + shift) * range / 255);
    }
  }
}

void Renderer::setDocument(pdf_document* document, std::vector<fz_rect> bounds) {
  dropCaches();
  _document = document;
  _bounds = std::move(bounds);
}

void Renderer::dropCaches() {
  _lists.clear();
  _uses.clear();
}

void Renderer::dropPage(int page) {
  auto it = _lists.find(page);
  if (it == _lists.end()) return;
  _uses.erase(it->second.use);
  _lists.erase(it);
}

fz_display_list* Renderer::displayList(int index) {
  auto it = _lists.find(index);
  if (it != _lists.end()) {
    _uses.splice(_uses.begin(), _uses, it->second.use);
    return it->second.list.get();
  }
  DisplayList list;
  try {
    fz_document* document = &_document->super;
    Page page(_ctx, call(_ctx, [&] { return fz_load_page(_ctx, document, index); }));
    fz_page* loaded = page.get();
    list = DisplayList(_ctx, call(_ctx, [&] { return fz_new_display_list_from_page(_ctx, loaded); }));
  } catch (const MuError&) {
    // A page that cannot be read shows as blank paper; it is not retried on every frame.
  }
  _uses.push_front(index);
  auto& cached = _lists[index];
  cached.list = std::move(list);
  cached.use = _uses.begin();
  return cached.list.get();
}

std::unique_ptr<orvane_frame_s> Renderer::render(const PageLayout& layout, const ViewState& view,
                                                 const Appearance& appearance, const Highlights& highlights,
                                                 fz_cookie* cookie) {
  const double z = view.zoom, ratio = view.pixelRatio;
  const int width = static_cast<int>(std::ceil(view.width * ratio));
  const int height = static_cast<int>(std::ceil(view.height * ratio));
  const FrameOrigin origin = frameOrigin(layout, view);
  const double spaceLeft = origin.spaceLeft, spaceTop = origin.spaceTop;
  const double originX = origin.x, originY = origin.y;

  auto frame = newFrame(width, height);
  fill(*frame, {0, 0, width, height}, appearance.background);

  fz_context* ctx = _ctx;
  uint8_t* samples = frame->pixels.get();
  const int stride = frame->stride;
  Pixmap target(ctx, call(ctx, [&] {
    return fz_new_pixmap_with_data(ctx, fz_device_bgr(ctx), width, height, nullptr, 1, stride, samples);
  }));
  fz_pixmap* pixmap = target.get();

  const Rect visible{originX / z, originY / z, (originX + view.width) / z, (originY + view.height) / z};
  const IRect whole{0, 0, width, height};
  std::vector<int> drawn;
  for (size_t i = 0; i < layout.pages.size() && i < _bounds.size(); ++i) {
    if (!layout.pages[i].intersects(visible)) continue;
    const Rect paper = paperOf(layout.pages[i]);
    const double dx0 = (paper.x0 * z - originX) * ratio, dy0 = (paper.y0 * z - originY) * ratio;
    const double dx1 = (paper.x1 * z - originX) * ratio, dy1 = (paper.y1 * z - originY) * ratio;
    const IRect sheet{static_cast<int>(std::lround(dx0)), static_cast<int>(std::lround(dy0)),
                      static_cast<int>(std::lround(dx1)), static_cast<int>(std::lround(dy1))};
    fill(*frame, {sheet.x0 - 1, sheet.y0 - 1, sheet.x1 + 1, sheet.y1 + 1}, appearance.pageBorder);
    fill(*frame, sheet, 0xffffffff);
    const IRect clip = sheet.intersect(whole);
    if (clip.empty()) continue;
    drawn.push_back(static_cast<int>(i));

    const fz_rect b = _bounds[i];
    const double scale = kUnitsPerPoint * z * ratio;
    const fz_matrix ctm = fz_concat(fz_concat(fz_translate(-b.x0, -b.y0), fz_scale(scale, scale)),
                                    fz_translate(static_cast<float>(dx0), static_cast<float>(dy0)));
    if (fz_display_list* list = displayList(static_cast<int>(i))) {
      const fz_irect deviceClip{clip.x0, clip.y0, clip.x1, clip.y1};
      const fz_rect scissor = fz_rect_from_irect(deviceClip);
      Device device(ctx, call(ctx, [&] { return fz_new_draw_device_with_bbox(ctx, fz_identity, pixmap, &deviceClip); }));
      fz_device* dev = device.get();
      try {
        call(ctx, [&] { fz_run_display_list(ctx, list, dev, ctm, scissor, cookie); });
        device.close();
      } catch (const MuError&) {
        // Whatever was drawn of a broken page stays; the rest of the frame goes on.
      }
    }
    if (cookie != nullptr && cookie->abort) return nullptr;
    if (auto marks = highlights.find(static_cast<int>(i)); marks != highlights.end()) {
      for (const Highlight& mark : marks->second) {
        switch (mark.paint) {
          case Highlight::Paint::Multiply: multiply(*frame, clip, mark.quad, ctm, mark.rgb); break;
          case Highlight::Paint::Fill: fill(*frame, deviceArea(mark.quad, ctm).intersect(clip), mark.rgb); break;
          case Highlight::Paint::Text:
            try {
              write(ctx, pixmap, clip, mark, ctm);
            } catch (const MuError&) {
              // A label MuPDF cannot write is left out; the frame goes on.
            }
            break;
        }
      }
    }
    if (appearance.dark) {
      darken(samples + static_cast<size_t>(clip.y0) * stride + static_cast<size_t>(clip.x0) * 4, clip.x1 - clip.x0,
             clip.y1 - clip.y0, stride, 4, appearance.grayScaleShift * 255 / 100);
    }
  }

  // Keep the lists of this frame and a few recent others.
  const size_t keep = std::max(kCachedLists, drawn.size());
  while (_uses.size() > keep) {
    _lists.erase(_uses.back());
    _uses.pop_back();
  }

  Json metrics = {{"_name", "/Frame"},
                  {"pixelRatio", ratio},
                  {"zoom", z},
                  {"x", originX},
                  {"y", originY},
                  {"extra", {{"spaceLeft", spaceLeft}, {"spaceTop", spaceTop}}}};
  frame->metrics = metrics.dump();
  return frame;
}

void Renderer::writeThumbnail(int pageIndex, int width, int height, bool dark, int lift, const std::string& output) {
  if (pageIndex < 0 || static_cast<size_t>(pageIndex) >= _bounds.size()) throw RequestError("no such page");
  fz_context* ctx = _ctx;
  fz_display_list* list = displayList(pageIndex);
  const fz_rect b = _bounds[pageIndex];
  const bool drawable = list != nullptr && b.x1 > b.x0 && b.y1 > b.y0;
  const fz_matrix ctm =
      drawable ? fz_concat(fz_translate(-b.x0, -b.y0), fz_scale(width / (b.x1 - b.x0), height / (b.y1 - b.y0)))
               : fz_identity;
  // Large exports are drawn and written a band of rows at a time, never as one huge picture.
  const int bandRows = static_cast<int>(std::clamp<size_t>(kThumbnailBandBytes / (static_cast<size_t>(width) * 3), 1,
                                                           static_cast<size_t>(height)));
  writeAtomically(output, [&](int fd) {
    Output png = descriptorOutput(ctx, fd);
    fz_output* out = png.get();
    BandWriter writer(ctx, call(ctx, [&] { return fz_new_png_band_writer(ctx, out); }));
    fz_band_writer* bands = writer.get();
    // Opaque RGB: white paper stays white in formats without transparency.
    call(ctx, [&] { fz_write_header(ctx, bands, width, height, 3, 0, 72, 72, 0, fz_device_rgb(ctx), nullptr); });
    for (int top = 0; top < height; top += bandRows) {
      const fz_irect area = fz_make_irect(0, top, width, std::min(height, top + bandRows));
      Pixmap band(ctx, call(ctx, [&] { return fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), area, nullptr, 0); }));
      fz_pixmap* pixmap = band.get();
      call(ctx, [&] { fz_clear_pixmap_with_value(ctx, pixmap, 255); });
      if (drawable) {
        Device device(ctx, call(ctx, [&] { return fz_new_draw_device(ctx, fz_identity, pixmap); }));
        fz_device* dev = device.get();
        call(ctx, [&] { fz_run_display_list(ctx, list, dev, ctm, fz_infinite_rect, nullptr); });
        device.close();
      }
      const int rows = area.y1 - area.y0;
      const int stride = static_cast<int>(fz_pixmap_stride(ctx, pixmap));
      unsigned char* samples = fz_pixmap_samples(ctx, pixmap);
      if (dark) darken(samples, width, rows, stride, 3, lift);
      call(ctx, [&] { fz_write_band(ctx, bands, stride, rows, samples); });
    }
    call(ctx, [&] {
      fz_close_band_writer(ctx, bands);
      fz_close_output(ctx, out);
    });
  });
}

}  // namespace orvane
