#include "renderer.h"

#include "budget.h"
#include "connection.h"
#include "file_output.h"
#include "render_pool.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace orvane {

namespace {

// Display lists kept beyond the ones of the current frame.
constexpr size_t kCachedLists = 24;
// The most pixel bytes a page image holds at once while it is written.
constexpr size_t kThumbnailBandBytes = 16 << 20;
// What loading a page, and drawing it into one frame, may take before the page is given up as
// blank paper: decompression bombs and content that never ends.
constexpr double kPageSeconds = 3;
constexpr size_t kPageBytes = size_t{1} << 30;
// A page whose time ran out, most often on a busy machine, is drawn again when the connection is
// idle, and given up only when its time runs out again. Drawn again, it has this much more time:
// the workers draw it while the connection goes on. Loaded again, it has the same time, as the
// connection waits for it.
constexpr double kRetryFactor = 4;
// How long making a page's display list ahead of need may take: a message that comes meanwhile
// waits for it, as the list is most often the one the next frame needs.
constexpr double kPrepareSeconds = 0.025;
// Pages drawn ahead of the view at most, and the memory their pixels may take: enough for the
// workers to draw two slow pages at once while the view steps through faster ones.
constexpr int kAheadPages = 12;
constexpr size_t kAheadBytes = size_t{128} << 20;
// While the view scrolls: pages drawn ahead, and how large a page drawn whole may be against the
// frame. A page many times the frame costs more to draw whole than the frames that show it save.
constexpr int kScrollAheadPages = 2;
constexpr size_t kScrollPageFrames = 4;
// Buffers of pages drawn ahead kept for the next ones: stepping a page at a time frees one a frame.
constexpr size_t kAheadBuffersKept = 4;

using BandWriter = Handle<fz_band_writer, fz_drop_band_writer>;

std::atomic<uint64_t> pagesDrawnAhead{0}, pagesCopied{0}, framesStarted{0};

void fillRow(uint32_t* row, int x0, int x1, uint32_t argb) {
  if (x1 > x0) std::fill(row + x0, row + x1, argb | 0xff000000u);
}

// The background, the borders and the paper of rows y0 to y1, each pixel written once. `sheets` are
// sorted by their left edges.
void fillBackground(orvane_frame_s& frame, const std::vector<Sheet>& sheets, const Appearance& appearance, int y0,
                    int y1) {
  for (int y = y0; y < y1; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(frame.pixels.get() + static_cast<size_t>(y) * frame.stride);
    int x = 0;
    for (const Sheet& sheet : sheets) {
      const IRect outline = sheet.outline().intersect({x, y, frame.width, y + 1});
      if (outline.empty()) continue;
      fillRow(row, x, outline.x0, appearance.background);
      if (y < sheet.paper.y0 || y >= sheet.paper.y1) {
        fillRow(row, outline.x0, outline.x1, appearance.pageBorder);
      } else {
        const int paperX0 = std::clamp(sheet.paper.x0, outline.x0, outline.x1);
        const int paperX1 = std::clamp(sheet.paper.x1, paperX0, outline.x1);
        fillRow(row, outline.x0, paperX0, appearance.pageBorder);
        // Paper drawn in one piece is filled where it is drawn.
        if (!sheet.ownPaper) fillRow(row, paperX0, paperX1, 0xffffffff);
        fillRow(row, paperX1, outline.x1, appearance.pageBorder);
      }
      x = outline.x1;
    }
    fillRow(row, x, frame.width, appearance.background);
  }
}

void fill(orvane_frame_s& frame, IRect area, uint32_t argb) {
  area = area.intersect({0, 0, frame.width, frame.height});
  if (area.empty()) return;
  for (int y = area.y0; y < area.y1; ++y) {
    // Little-endian ARGB words are the bytes blue, green, red, alpha.
    auto* row = reinterpret_cast<uint32_t*>(frame.pixels.get() + static_cast<size_t>(y) * frame.stride);
    std::fill(row + area.x0, row + area.x1, argb | 0xff000000u);
  }
}

// A pixmap over a frame's own rows: BGRA is MuPDF's BGR with alpha (RGB for a page drawn as RGB and
// turned after), and the paper is opaque.
Pixmap pixmapOver(fz_context* ctx, orvane_frame_s& frame, fz_colorspace* colorspace) {
  uint8_t* samples = frame.pixels.get();
  return Pixmap(ctx, call(ctx, [&] {
    return fz_new_pixmap_with_data(ctx, colorspace, frame.width, frame.height, nullptr, 1, frame.stride, samples);
  }));
}

// RGBA to BGRA in place.
void swapRedAndBlue(uint8_t* pixels, int stride, const IRect& area) {
  for (int y = area.y0; y < area.y1; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * stride);
    for (int x = area.x0; x < area.x1; ++x) {
      const uint32_t p = row[x];
      row[x] = (p & 0xff00ff00u) | ((p >> 16) & 0xffu) | ((p & 0xffu) << 16);
    }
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

// Finds whether a page holds images or shadings, mostly RGB.
struct ImageFinder {
  fz_device super;
  bool found;
};

void foundShade(fz_context*, fz_device* dev, fz_shade*, fz_matrix, float, fz_color_params) {
  reinterpret_cast<ImageFinder*>(dev)->found = true;
}
void foundImage(fz_context*, fz_device* dev, fz_image*, fz_matrix, float, fz_color_params) {
  reinterpret_cast<ImageFinder*>(dev)->found = true;
}
void foundImageMask(fz_context*, fz_device* dev, fz_image*, fz_matrix, fz_colorspace*, const float*, float,
                    fz_color_params) {
  reinterpret_cast<ImageFinder*>(dev)->found = true;
}
void foundClipImageMask(fz_context*, fz_device* dev, fz_image*, fz_matrix, fz_rect) {
  reinterpret_cast<ImageFinder*>(dev)->found = true;
}

// Only MuPDF calls: runs inside `call`.
bool holdsImages(fz_context* ctx, fz_display_list* list) {
  auto* finder = reinterpret_cast<ImageFinder*>(fz_new_device_of_size(ctx, sizeof(ImageFinder)));
  finder->found = false;
  finder->super.fill_shade = foundShade;
  finder->super.fill_image = foundImage;
  finder->super.fill_image_mask = foundImageMask;
  finder->super.clip_image_mask = foundClipImageMask;
  fz_try(ctx) {
    fz_run_display_list(ctx, list, &finder->super, fz_identity, fz_infinite_rect, nullptr);
    fz_close_device(ctx, &finder->super);
  }
  fz_always(ctx) {}
  fz_catch(ctx) {
    fz_drop_device(ctx, &finder->super);
    fz_rethrow(ctx);
  }
  const bool found = finder->found;
  fz_drop_device(ctx, &finder->super);
  return found;
}

}  // namespace

FrameOrigin frameOrigin(const PageLayout& layout, const ViewState& view) {
  FrameOrigin origin;
  origin.spaceLeft = std::max(0.0, (view.width - layout.width * view.zoom) / 2);
  origin.spaceTop = std::max(0.0, (view.height - layout.height * view.zoom) / 2);
  // On whole device pixels: a scrolled view then moves each page by whole pixels, and shows the
  // same pixels of it, which need not be drawn again.
  const double ratio = view.pixelRatio > 0 ? view.pixelRatio : 1;
  origin.x = std::round((view.xOffset - origin.spaceLeft) * ratio) / ratio;
  origin.y = std::round((view.yOffset - origin.spaceTop) * ratio) / ratio;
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
  _cuts.clear();
  _document = document;
  _bounds = std::move(bounds);
}

void Renderer::dropCaches() {
  dropRasters([](const PageRaster&) { return true; });
  // Their buffers go too, once no worker holds one.
  _rasterBuffers.reset();
  _drawnByDrawer.clear();
  _aheadBase = {};
  _lists.clear();
  _uses.clear();
  _firstShown = _lastShown = -1;
  _notPrepared.clear();
}

void Renderer::dropPage(int page) {
  dropRasters([page](const PageRaster& raster) { return raster.page == page; });
  _drawnByDrawer.erase(page);
  auto it = _lists.find(page);
  if (it == _lists.end()) return;
  _uses.erase(it->second.use);
  _lists.erase(it);
}

void Renderer::dropRasters(const std::function<bool(const PageRaster&)>& which) {
  auto kept = std::stable_partition(_rasters.begin(), _rasters.end(), [&](const auto& r) { return !which(*r); });
  for (auto it = kept; it != _rasters.end(); ++it) (*it)->release(_ctx);
  _rasters.erase(kept, _rasters.end());
}

Renderer::~Renderer() {
  std::vector<std::shared_ptr<PageRaster>> rasters = std::move(_rasters);
  for (const auto& raster : rasters) raster->release(_ctx);
  for (const auto& raster : rasters) raster->wait();
}

int Renderer::pageToPrepare(const PageLayout& layout) const {
  if (_firstShown < 0 || _document == nullptr) return -1;
  // Drawing pages ahead needs their lists first, nearest first, as long as memory allows.
  size_t bytes = 0;
  for (const auto& [page, placement] : aheadPages(layout)) {
    bytes += static_cast<size_t>(placement.sheet.x1 - placement.sheet.x0) *
             static_cast<size_t>(placement.sheet.y1 - placement.sheet.y0) * 4;
    if (bytes > kAheadBytes) break;
    if (_lists.count(page) == 0 && _notPrepared.count(page) == 0) return page;
  }
  return nextPage();
}

int Renderer::nextPage() const {
  const int page = _movedUp ? _firstShown - 1 : _lastShown + 1;
  if (page < 0 || static_cast<size_t>(page) >= _bounds.size()) return -1;
  return _lists.count(page) != 0 || _notPrepared.count(page) != 0 ? -1 : page;
}

int Renderer::pageToPrepareWhileDrawing() const {
  if (_firstShown < 0 || _document == nullptr || pool() == nullptr || pool()->spareWorkers() == 0) return -1;
  return nextPage();
}

std::vector<std::pair<int, Renderer::Placement>> Renderer::aheadPages(const PageLayout& layout) const {
  std::vector<std::pair<int, Placement>> pages;
  const AheadBase& base = _aheadBase;
  if ((!base.paging && !base.scrolling) || pool() == nullptr || static_cast<size_t>(base.page) >= layout.pages.size()) {
    return pages;
  }
  const int count = base.paging ? kAheadPages : kScrollAheadPages;
  for (int step = 1; step <= count; ++step) {
    const int page = _movedUp ? base.page - step : base.page + step;
    if (page < 0 || static_cast<size_t>(page) >= layout.pages.size() || static_cast<size_t>(page) >= _bounds.size()) {
      break;
    }
    pages.emplace_back(page, place(layout.pages[static_cast<size_t>(page)], page, base.zoom, base.ratio, base.originX,
                                   base.originY));
  }
  return pages;
}

namespace {

bool samePlace(const PageRaster& raster, int page, const fz_display_list* list, const fz_matrix& ctm,
               const IRect& sheet, int aaLevel) {
  return raster.page == page && raster.list == list && raster.aaLevel == aaLevel && raster.ctm.a == ctm.a &&
         raster.ctm.b == ctm.b && raster.ctm.c == ctm.c && raster.ctm.d == ctm.d && raster.ctm.e == ctm.e &&
         raster.ctm.f == ctm.f && raster.sheet.x0 == sheet.x0 && raster.sheet.y0 == sheet.y0 &&
         raster.sheet.x1 == sheet.x1 && raster.sheet.y1 == sheet.y1;
}

}  // namespace

int Renderer::pageToDrawAhead(const PageLayout& layout) const {
  size_t bytes = 0;
  for (const auto& [page, placement] : aheadPages(layout)) {
    bytes += static_cast<size_t>(placement.sheet.x1 - placement.sheet.x0) *
             static_cast<size_t>(placement.sheet.y1 - placement.sheet.y0) * 4;
    if (bytes > kAheadBytes) break;
    auto cached = _lists.find(page);
    if (cached == _lists.end() || !cached->second.list) continue;
    const fz_display_list* list = cached->second.list.get();
    if (auto drawer = _drawnByDrawer.find(page); drawer != _drawnByDrawer.end() && drawer->second == list) continue;
    const bool drawn = std::any_of(_rasters.begin(), _rasters.end(), [&, p = page, &at = placement](const auto& r) {
      return samePlace(*r, p, list, at.local, at.localSheet(), _aheadBase.aaLevel);
    });
    if (!drawn) return page;
  }
  return -1;
}

void Renderer::drawAhead(int page, const PageLayout& layout) {
  for (const auto& [index, placement] : aheadPages(layout)) {
    if (index != page) continue;
    fz_display_list* list = displayList(page);
    if (list == nullptr) return;
    try {
      // A page the page drawer draws gets a new list for every frame: nothing drawn ahead fits it.
      if (drawnList(page, list).get() != list) {
        _drawnByDrawer[page] = list;
        return;
      }
    } catch (const MuError&) {
      _drawnByDrawer[page] = list;
      return;
    }
    if (!_rasterBuffers) _rasterBuffers = FramePool::create(kAheadBuffersKept);
    auto raster = std::make_shared<PageRaster>(page, fz_keep_display_list(_ctx, list), _lists[page].rgb,
                                               placement.local, placement.localSheet(), _aheadBase.aaLevel, _rasterBuffers);
    _rasters.push_back(raster);
    pool()->postAhead([raster](fz_context* ctx) { raster->draw(ctx); });
    return;
  }
}

std::shared_ptr<PageRaster> Renderer::rasterFor(const FrameJob::Shown& page, int aaLevel) const {
  if (!page.list) return nullptr;
  const IRect sheet = page.localSheet();
  for (const auto& raster : _rasters) {
    if (samePlace(*raster, page.index, page.list.get(), page.local, sheet, aaLevel) && !raster->failed()) return raster;
  }
  return nullptr;
}

std::shared_ptr<PageRaster> Renderer::rasterWhileScrolling(const FrameJob::Shown& page, int aaLevel,
                                                           size_t frameBytes) {
  auto cached = _lists.find(page.index);
  // A page the page drawer draws gets a new list for every frame: its image would fit no other.
  if (pool() == nullptr || !page.list || cached == _lists.end() || cached->second.list.get() != page.list.get()) {
    return nullptr;
  }
  const IRect sheet = page.localSheet();
  const size_t bytes = static_cast<size_t>(sheet.x1 - sheet.x0) * static_cast<size_t>(sheet.y1 - sheet.y0) * 4;
  if (bytes > kScrollPageFrames * frameBytes || bytes > kAheadBytes / 4) return nullptr;
  if (!_rasterBuffers) _rasterBuffers = FramePool::create(kAheadBuffersKept);
  auto raster = std::make_shared<PageRaster>(page.index, fz_keep_display_list(_ctx, page.list.get()), page.rgb,
                                             page.local, sheet, aaLevel, _rasterBuffers);
  _rasters.push_back(raster);
  return raster;
}

Renderer::Placement Renderer::place(const Rect& pageRect, int index, double zoom, double ratio, double originX,
                                    double originY) const {
  const Rect paper = paperOf(pageRect);
  const double scale = kUnitsPerPoint * zoom * ratio;
  // Where the page lies from the document's corner, in device pixels, and the frame's corner on
  // whole pixels.
  const double x0 = paper.x0 * zoom * ratio, y0 = paper.y0 * zoom * ratio;
  const long frameX = std::lround(originX * ratio), frameY = std::lround(originY * ratio);
  Placement placement;
  placement.sheet = {static_cast<int>(std::lround(x0) - frameX), static_cast<int>(std::lround(y0) - frameY),
                     static_cast<int>(std::lround(paper.x1 * zoom * ratio) - frameX),
                     static_cast<int>(std::lround(paper.y1 * zoom * ratio) - frameY)};
  // The part of a pixel the page is moved by, the same wherever the frame lies, in 256ths, which a
  // float holds exactly: the page's pixels are then the same at every whole-pixel place.
  const auto part = [](double v) { return static_cast<float>(std::round((v - std::floor(v)) * 256) / 256); };
  placement.x = static_cast<int>(static_cast<long>(std::floor(x0)) - frameX);
  placement.y = static_cast<int>(static_cast<long>(std::floor(y0)) - frameY);
  const fz_rect b = _bounds[static_cast<size_t>(index)];
  placement.local = fz_concat(fz_concat(fz_translate(-b.x0, -b.y0), fz_scale(scale, scale)),
                              fz_translate(part(x0), part(y0)));
  placement.ctm = fz_concat(placement.local, fz_translate(static_cast<float>(placement.x), static_cast<float>(placement.y)));
  return placement;
}

void Renderer::prepare(int page, fz_cookie* cookie) { displayList(page, cookie); }

fz_display_list* Renderer::displayList(int index, fz_cookie* interrupt) {
  auto it = _lists.find(index);
  if (it != _lists.end()) {
    _uses.splice(_uses.begin(), _uses, it->second.use);
    return it->second.list.get();
  }
  DisplayList list;
  bool rgb = false;
  std::string failure;
  fz_cookie own{};
  fz_cookie& cookie = interrupt != nullptr ? *interrupt : own;
  // Made ahead of need, a list may hold up the frame being drawn only briefly.
  Budget budget(&cookie, interrupt != nullptr ? kPrepareSeconds : kPageSeconds, kPageBytes);
  try {
    fz_context* ctx = _ctx;
    fz_document* document = &_document->super;
    Page page(ctx, call(ctx, [&] { return fz_load_page(ctx, document, index); }));
    fz_page* loaded = page.get();
    const fz_rect box = call(ctx, [&] { return fz_bound_page(ctx, loaded); });
    list = DisplayList(ctx, call(ctx, [&] { return fz_new_display_list(ctx, box); }));
    fz_display_list* recording = list.get();
    Device device(ctx, call(ctx, [&] { return fz_new_list_device(ctx, recording); }));
    fz_device* dev = device.get();
    fz_cookie* budgeted = &cookie;
    call(ctx, [&] { fz_run_page(ctx, loaded, dev, fz_identity, budgeted); });
    device.close();
    if (!budget.exceeded() && cookie.abort == 0) rgb = call(ctx, [&] { return holdsImages(ctx, recording); });
  } catch (const MuError& e) {
    failure = e.what();
  }
  // A budget that ran out makes MuPDF fail where it happened to be ("calloc failed"): the budget
  // is the cause.
  if (budget.timedOut()) failure = "it took too long to load";
  else if (budget.outOfMemory()) failure = "it needs too much memory";
  if (interrupt != nullptr && !budget.outOfMemory() && (budget.timedOut() || cookie.abort != 0)) {
    // Cut short: nothing is kept, and the page is made when a frame shows it. One too slow to
    // make ahead is not tried ahead again.
    if (budget.timedOut()) _notPrepared.insert(index);
    return nullptr;
  }
  // Its time ran out: nothing is kept, and the next frame that shows it makes it again.
  if (budget.timedOut() && !budget.outOfMemory() && cutShort(index, failure)) return nullptr;
  _uses.push_front(index);
  auto& cached = _lists[index];
  cached.use = _uses.begin();
  // A page that cannot be read shows as blank paper; it is not retried on every frame.
  if (failure.empty()) {
    cached.list = std::move(list);
    cached.rgb = rgb;
  } else {
    giveUp(index, failure);
  }
  return cached.list.get();
}

void Renderer::runPage(int index, fz_display_list* list, fz_device* device, fz_matrix ctm, fz_rect scissor,
                       fz_cookie* cookie) {
  if (_drawer && _drawer(index, list, device, ctm, scissor, cookie)) return;
  fz_context* ctx = _ctx;
  call(ctx, [&] { fz_run_display_list(ctx, list, device, ctm, scissor, cookie); });
}

double Renderer::pageSeconds(int index) const {
  return _cuts.count(index) != 0 ? kPageSeconds * kRetryFactor : kPageSeconds;
}

bool Renderer::cutShort(int index, const std::string& why) {
  if (_cuts[index]++ > 0) return false;
  _redraw = true;
  if (_report) _report("[orvane] page " + std::to_string(index + 1) + " is shown blank for now: " + why);
  return true;
}

void Renderer::giveUp(int index, const std::string& why) {
  auto it = _lists.find(index);
  if (it != _lists.end()) it->second.list.reset();
  if (_report) _report("[orvane] page " + std::to_string(index + 1) + " is shown blank: " + why);
}

void FrameJob::abort() {
  std::lock_guard lock(_mutex);
  _aborted = true;
  // MuPDF reads the flag while it works; setting it from another thread is what it is for.
  for (fz_cookie* cookie : _cookies) cookie->abort = 1;
}

void FrameJob::wait() {
  std::unique_lock lock(_mutex);
  _ended.wait(lock, [&] { return _finished; });
}

bool FrameJob::delivered() {
  std::lock_guard lock(_mutex);
  return _delivered;
}

bool FrameJob::enter(fz_cookie* cookie, bool here) {
  std::lock_guard lock(_mutex);
  if (_aborted) return false;
  _cookies.push_back(cookie);
  if (here) {
    _hereCookie = cookie;
    // Handed over before it began: it stops at once.
    if (_handedOver) cookie->abort = 1;
  }
  return true;
}

void FrameJob::leave(fz_cookie* cookie) {
  std::lock_guard lock(_mutex);
  _cookies.erase(std::find(_cookies.begin(), _cookies.end(), cookie));
  if (_hereCookie == cookie) _hereCookie = nullptr;
}

void FrameJob::handOver() {
  std::lock_guard lock(_mutex);
  _handedOver = true;
  // MuPDF reads the flag while it works; setting it from another thread is what it is for.
  if (_hereCookie != nullptr) _hereCookie->abort = 1;
}

bool FrameJob::handedOver() {
  std::lock_guard lock(_mutex);
  return _handedOver;
}

bool FrameJob::aborted() {
  std::lock_guard lock(_mutex);
  return _aborted;
}

void FrameJob::failed(int index, std::string why, bool timedOut) {
  std::lock_guard lock(_mutex);
  _failures.emplace(index, Failure{std::move(why), timedOut});
}

void FrameJob::broke(std::string why) {
  std::lock_guard lock(_mutex);
  if (_broken.empty()) _broken = std::move(why);
}

void FrameJob::partDone() {
  bool last = false;
  {
    std::lock_guard lock(_mutex);
    last = --_parts == 0;
  }
  if (!last) return;
  {
    // Handed over under the lock: once abort() returns, the frame it overtook is either queued
    // already, ahead of anything the connection sends after, or never comes.
    std::lock_guard lock(_mutex);
    if (!_aborted && _failures.empty() && _broken.empty() && _deliver) {
      _deliver(std::move(_frame));
      _delivered = true;
    }
  }
  if (_done) _done();
  {
    std::lock_guard lock(_mutex);
    _finished = true;
  }
  _ended.notify_all();
}

Renderer::Renderer(fz_context* ctx, std::function<RenderPool*()> pool, std::function<void(const std::string&)> report)
    : _ctx(ctx), _findPool(std::move(pool)), _report(std::move(report)) {}

RenderPool* Renderer::pool() const {
  if (_findPool) {
    _pool = _findPool();
    _findPool = nullptr;
  }
  return _pool;
}

DisplayList Renderer::drawnList(int index, fz_display_list* list) {
  fz_context* ctx = _ctx;
  if (_drawer) {
    // Recorded in page space, so that the workers draw it as they draw any page's list.
    const fz_rect box = call(ctx, [&] { return fz_bound_display_list(ctx, list); });
    DisplayList drawn(ctx, call(ctx, [&] { return fz_new_display_list(ctx, box); }));
    fz_display_list* into = drawn.get();
    Device device(ctx, call(ctx, [&] { return fz_new_list_device(ctx, into); }));
    if (_drawer(index, list, device.get(), fz_identity, fz_infinite_rect, nullptr)) {
      device.close();
      return drawn;
    }
  }
  return DisplayList(ctx, fz_keep_display_list(ctx, list));
}

std::shared_ptr<FrameJob> Renderer::start(const PageLayout& layout, const ViewState& view, const Appearance& appearance,
                                          const Highlights& highlights, std::function<void()> done,
                                          std::function<void(std::unique_ptr<orvane_frame_s>)> deliver) {
  const double z = view.zoom, ratio = view.pixelRatio;
  const int width = static_cast<int>(std::ceil(view.width * ratio));
  const int height = static_cast<int>(std::ceil(view.height * ratio));
  const FrameOrigin origin = frameOrigin(layout, view);
  const double originX = origin.x, originY = origin.y;

  RenderPool* const workers = pool();
  _redraw = false;
  ++framesStarted;
  auto job = std::make_shared<FrameJob>();
  bool fresh = false;
  job->_frame = _frames->take(width, height, &fresh);
  // A fresh frame's memory is made by an idle worker while this thread makes the pages' lists, and
  // by both after; it is ready before anything draws, and before the frame can go, whatever
  // happens meanwhile. More workers fault the frame in little sooner, at a good deal more
  // processor time, as they wait for each other on the process's page tables.
  struct Preparing {
    std::shared_ptr<FramePreparation> bands;
    void wait() {
      if (bands) bands->wait();
      bands.reset();
    }
    ~Preparing() { wait(); }
  } preparing;
  if (fresh) {
    preparing.bands = std::make_shared<FramePreparation>(*job->_frame);
    if (workers != nullptr && workers->idleWorkers() > 0) {
      workers->post([bands = preparing.bands](fz_context*) { bands->work(); });
    }
  }
  job->_appearance = appearance;
  job->_aaLevel = fz_aa_level(_ctx);
  job->_done = std::move(done);
  job->_deliver = std::move(deliver);
  Json metrics = {{"_name", "/Frame"},
                  {"pixelRatio", ratio},
                  {"zoom", z},
                  {"x", originX},
                  {"y", originY},
                  {"extra", {{"spaceLeft", origin.spaceLeft}, {"spaceTop", origin.spaceTop}}}};
  job->_frame->metrics = metrics.dump();

  const Rect visible{originX / z, originY / z, (originX + view.width) / z, (originY + view.height) / z};
  const IRect whole{0, 0, width, height};
  // While the view scrolls, each frame shows the pages of the last one moved by whole pixels: each
  // page is drawn whole once, and its image moved into the frames that show it.
  const Scrolled last = _lastView;
  _lastView = {true, z, ratio, originX, originY};
  const bool scrolling = last.valid && last.zoom == z && last.ratio == ratio && last.x == originX &&
                         last.y != originY && std::abs(last.y - originY) < view.height;
  if (scrolling) _movedUp = originY < last.y;
  const size_t frameBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  size_t drawn = 0;
  int firstShown = -1, lastShown = -1;
  for (size_t i = 0; i < layout.pages.size() && i < _bounds.size(); ++i) {
    if (!layout.pages[i].intersects(visible)) continue;
    FrameJob::Shown shown;
    shown.index = static_cast<int>(i);
    const Placement placement = place(layout.pages[i], shown.index, z, ratio, originX, originY);
    shown.sheet = placement.sheet;
    shown.clip = shown.sheet.intersect(whole);
    shown.ctm = placement.ctm;
    shown.local = placement.local;
    shown.x = placement.x;
    shown.y = placement.y;
    shown.seconds = pageSeconds(shown.index);
    if (!shown.clip.empty()) {
      ++drawn;
      if (firstShown < 0) firstShown = shown.index;
      lastShown = shown.index;
      if (fz_display_list* list = displayList(shown.index)) {
        try {
          shown.rgb = _lists[shown.index].rgb;
          shown.list = drawnList(shown.index, list);
        } catch (const MuError& e) {
          giveUp(shown.index, e.what());
        }
      }
      if (auto marks = highlights.find(shown.index); marks != highlights.end()) shown.marks = marks->second;
      shown.raster = rasterFor(shown, job->_aaLevel);
      if (!shown.raster && scrolling) shown.raster = rasterWhileScrolling(shown, job->_aaLevel, frameBytes);
    }
    job->_sheets.push_back({shown.sheet, static_cast<bool>(shown.list)});
    job->_shown.push_back(std::move(shown));
  }
  preparing.wait();
  std::sort(job->_sheets.begin(), job->_sheets.end(),
            [](const Sheet& a, const Sheet& b) { return a.paper.x0 < b.paper.x0; });
  if (firstShown >= 0) {
    if (_firstShown >= 0 && firstShown != _firstShown) _movedUp = firstShown < _firstShown;
    _firstShown = firstShown;
    _lastShown = lastShown;
  }
  // Pages are drawn ahead only while frames show whole pages, placed as this frame places them.
  const AheadBase previous = _aheadBase;
  _aheadBase = {};
  for (const FrameJob::Shown& shown : job->_shown) {
    const bool full = !shown.clip.empty() && shown.clip.x0 == shown.sheet.x0 && shown.clip.y0 == shown.sheet.y0 &&
                      shown.clip.x1 == shown.sheet.x1 && shown.clip.y1 == shown.sheet.y1;
    if (full && (_aheadBase.page < 0 || !_movedUp)) {
      _aheadBase = {shown.index, z, ratio, originX, originY, job->_aaLevel, shown.sheet.x0, shown.sheet.y0, false};
    }
  }
  // Each page's corner is rounded to its own whole pixel: a page stepped to may lie one off.
  _aheadBase.paging = _aheadBase.page >= 0 && previous.page >= 0 && previous.zoom == z && previous.ratio == ratio &&
                      std::abs(previous.sheetX - _aheadBase.sheetX) <= 1 &&
                      std::abs(previous.sheetY - _aheadBase.sheetY) <= 1 &&
                      (previous.page != _aheadBase.page || previous.paging);
  // Scrolling, the next pages in the way the view moves.
  if (!_aheadBase.paging && scrolling && firstShown >= 0) {
    _aheadBase = {_movedUp ? firstShown : lastShown, z, ratio, originX, originY, job->_aaLevel, 0, 0, false, true};
  }
  // What this frame copies stays; pages drawn ahead elsewhere than the next frames show them go.
  {
    const auto ahead = aheadPages(layout);
    dropRasters([&](const PageRaster& raster) {
      for (const FrameJob::Shown& shown : job->_shown) {
        if (shown.raster.get() == &raster) return false;
      }
      auto cached = _lists.find(raster.page);
      if (cached == _lists.end() || cached->second.list.get() != raster.list) return true;
      for (const auto& [page, at] : ahead) {
        if (samePlace(raster, page, raster.list, at.local, at.localSheet(), job->_aaLevel)) return false;
      }
      return true;
    });
  }

  // Each page is drawn whole, by a worker of its own: cut into bands, MuPDF draws the rows along
  // the cuts a little differently, and the bands' workers wait for each other on its glyph locks.
  // Pages drawn ahead are copied: now when drawn, else by the worker that draws them.
  std::vector<int> toDraw, copied;
  for (size_t k = 0; k < job->_shown.size(); ++k) {
    const FrameJob::Shown& page = job->_shown[k];
    if (page.clip.empty() || !page.list) continue;
    (page.raster ? copied : toDraw).push_back(static_cast<int>(k));
  }
  // The background is one more part, filled here.
  job->_parts = static_cast<int>(toDraw.size() + copied.size()) + 1;
  // A frame of one page to draw is drawn by this thread, which made its list: handed to a worker,
  // it would wait for that worker to wake, on a processor whose cache holds none of it. A scrolled
  // frame's page or two not drawn whole are drawn one after the other here too: on workers they
  // would wait for each other on MuPDF's glyph cache.
  const bool here = workers == nullptr || (toDraw.size() == 1 && copied.empty()) || (scrolling && toDraw.size() <= 2);
  std::vector<int> copyNow;
  int needed = here ? 0 : static_cast<int>(toDraw.size());
  for (int k : copied) {
    PageRaster& raster = *job->_shown[static_cast<size_t>(k)].raster;
    if (!raster.await([job, k](fz_context* ctx, bool drawn) { copyPart(*job, ctx, k, drawn); })) {
      copyNow.push_back(k);
      continue;
    }
    // Not begun yet, it goes before other work; begun, this does nothing.
    workers->post([raster = job->_shown[static_cast<size_t>(k)].raster](fz_context* ctx) { raster->draw(ctx); });
    ++needed;
  }
  if (needed > 0) freeWorkers(*job, needed - workers->idleWorkers());
  for (int k : toDraw) {
    if (here) job->_here.push_back(k);
    else workers->post([job, k](fz_context* ctx) { drawPart(*job, ctx, k); });
  }
  drawPart(*job, _ctx, -1);
  for (int k : copyNow) {
    copyPart(*job, _ctx, k, !job->_shown[static_cast<size_t>(k)].raster->failed());
  }
  job->_pages = drawn;
  return job;
}

void Renderer::drawHere(const std::shared_ptr<FrameJob>& job) {
  std::vector<int> parts;
  parts.swap(job->_here);
  for (int k : parts) {
    if (drawPart(*job, _ctx, k, pool() != nullptr)) continue;
    pool()->post([job, k](fz_context* ctx) { drawPart(*job, ctx, k); });
  }
}

void Renderer::freeWorkers(const FrameJob& job, int count) {
  // The pages furthest from the view are the least likely to be shown soon.
  std::vector<std::shared_ptr<PageRaster>> ahead;
  for (const auto& raster : _rasters) {
    const bool shown = std::any_of(job._shown.begin(), job._shown.end(),
                                   [&](const FrameJob::Shown& page) { return page.raster == raster; });
    if (!shown) ahead.push_back(raster);
  }
  const int from = _aheadBase.page >= 0 ? _aheadBase.page : std::max(_firstShown, 0);
  std::sort(ahead.begin(), ahead.end(),
            [&](const auto& a, const auto& b) { return std::abs(a->page - from) > std::abs(b->page - from); });
  std::vector<const PageRaster*> stopped;
  for (const auto& raster : ahead) {
    if (count <= 0) break;
    if (raster->stopForFrame()) {
      stopped.push_back(raster.get());
      --count;
    }
  }
  dropRasters([&](const PageRaster& raster) {
    return std::find(stopped.begin(), stopped.end(), &raster) != stopped.end();
  });
}

bool Renderer::drawPart(FrameJob& job, fz_context* ctx, int shown, bool here) {
  fz_cookie cookie{};
  bool handedOver = false;
  if (job.enter(&cookie, here)) {
    try {
      orvane_frame_s& frame = *job._frame;
      if (shown < 0) {
        fillBackground(frame, job._sheets, job._appearance, 0, frame.height);
      } else {
        const FrameJob::Shown& page = job._shown[static_cast<size_t>(shown)];
        const IRect& clip = page.clip;
        fz_set_aa_level(ctx, job._aaLevel);
        // Straight into the frame, at the page's own place.
        Pixmap target = pixmapOver(ctx, frame, fz_device_bgr(ctx));
        fz_pixmap* pixmap = target.get();
        // A page with images, mostly RGB, is drawn as RGB and turned to BGR after: MuPDF need not
        // convert each image to BGR first, which costs more than the turn.
        Pixmap drawTarget = pixmapOver(ctx, frame, page.rgb ? fz_device_rgb(ctx) : fz_device_bgr(ctx));
        fz_pixmap* drawnInto = drawTarget.get();
        drawnInto->x = -page.x;
        drawnInto->y = -page.y;
        fill(frame, clip, 0xffffffff);
        const fz_irect deviceClip{clip.x0 - page.x, clip.y0 - page.y, clip.x1 - page.x, clip.y1 - page.y};
        const fz_rect scissor = fz_rect_from_irect(deviceClip);
        const fz_matrix ctm = page.local;
        fz_display_list* list = page.list.get();
        Device device(ctx, call(ctx, [&] { return fz_new_draw_device_with_bbox(ctx, fz_identity, drawnInto, &deviceClip); }));
        fz_device* dev = device.get();
        fz_cookie* budgeted = &cookie;
        std::string failure;
        bool timedOut = false;
        {
          Budget budget(budgeted, page.seconds, kPageBytes);
          try {
            call(ctx, [&] { fz_run_display_list(ctx, list, dev, ctm, scissor, budgeted); });
            device.close();
          } catch (const MuError& e) {
            failure = e.what();
          }
          if (budget.outOfMemory()) failure = "it needs too much memory to draw";
          else if (budget.timedOut()) failure = "it took too long to draw";
          timedOut = budget.timedOut() && !budget.outOfMemory();
        }
        handedOver = here && job.handedOver();
        if (!job.aborted() && !handedOver) {
          if (!failure.empty()) {
            fill(frame, clip, 0xffffffff);
            job.failed(page.index, failure, timedOut);
          } else if (page.rgb) {
            swapRedAndBlue(frame.pixels.get(), frame.stride, clip);
          }
          finishArea(job, ctx, pixmap, page, clip);
        }
      }
    } catch (const std::exception& e) {
      job.broke(e.what());
    }
    job.leave(&cookie);
  }
  if (handedOver) return false;
  job.partDone();
  return true;
}

AheadCounts aheadCounts() { return {pagesDrawnAhead.load(), pagesCopied.load()}; }
uint64_t framesBegun() { return framesStarted.load(); }

void Renderer::copyPart(FrameJob& job, fz_context* ctx, int shown, bool drawn) {
  const FrameJob::Shown& page = job._shown[static_cast<size_t>(shown)];
  if (!drawn) {
    drawPart(job, ctx, shown);
    return;
  }
  fz_cookie cookie{};
  if (job.enter(&cookie)) {
    try {
      orvane_frame_s& frame = *job._frame;
      const PageRaster& raster = *page.raster;
      // The frame's pixel (x, y) is the page's (x - page.x, y - page.y).
      const IRect& clip = page.clip;
      const int fromX = clip.x0 - page.x - raster.sheet.x0;
      const size_t rowBytes = static_cast<size_t>(clip.x1 - clip.x0) * 4;
      for (int y = clip.y0; y < clip.y1; ++y) {
        const int fromY = y - page.y - raster.sheet.y0;
        std::memcpy(frame.pixels.get() + static_cast<size_t>(y) * frame.stride + static_cast<size_t>(clip.x0) * 4,
                    raster.pixels->pixels.get() + static_cast<size_t>(fromY) * raster.pixels->stride +
                        static_cast<size_t>(fromX) * 4,
                    rowBytes);
      }
      ++pagesCopied;
      if (!page.marks.empty() || job._appearance.dark) {
        Pixmap target = pixmapOver(ctx, frame, fz_device_bgr(ctx));
        finishArea(job, ctx, target.get(), page, page.clip);
      }
    } catch (const std::exception& e) {
      job.broke(e.what());
    }
    job.leave(&cookie);
  }
  job.partDone();
}

void PageRaster::draw(fz_context* ctx) {
  {
    std::lock_guard lock(_mutex);
    if (_state != State::Queued) return;
    _state = State::Running;
  }
  std::unique_ptr<orvane_frame_s> samples;
  bool drawn = false;
  try {
    const int width = sheet.x1 - sheet.x0, height = sheet.y1 - sheet.y0;
    samples = _buffers->take(width, height);
    // White paper, opaque, in either byte order.
    std::memset(samples->pixels.get(), 0xff, static_cast<size_t>(samples->stride) * static_cast<size_t>(height));
    fz_set_aa_level(ctx, aaLevel);
    const fz_irect box{sheet.x0, sheet.y0, sheet.x1, sheet.y1};
    // Drawn as the frame draws the page: as RGB when it holds images.
    Pixmap target = pixmapOver(ctx, *samples, rgb ? fz_device_rgb(ctx) : fz_device_bgr(ctx));
    fz_pixmap* pixmap = target.get();
    pixmap->x = sheet.x0;
    pixmap->y = sheet.y0;
    Device device(ctx, call(ctx, [&] { return fz_new_draw_device_with_bbox(ctx, fz_identity, pixmap, &box); }));
    fz_device* dev = device.get();
    fz_cookie* cookie = &_cookie;
    fz_display_list* drawnList = list;
    const fz_matrix m = ctm;
    const fz_rect scissor = fz_rect_from_irect(box);
    Budget budget(cookie, kPageSeconds, kPageBytes);
    call(ctx, [&] { fz_run_display_list(ctx, drawnList, dev, m, scissor, cookie); });
    device.close();
    drawn = !budget.exceeded();
  } catch (const std::exception&) {
    // A frame that shows the page draws it and tells why it failed.
  }
  std::vector<std::function<void(fz_context*, bool)>> waiters;
  {
    std::lock_guard lock(_mutex);
    drawn = drawn && _cookie.abort == 0;
    if (drawn) {
      if (rgb) swapRedAndBlue(samples->pixels.get(), samples->stride, {0, 0, samples->width, samples->height});
      pixels = std::move(samples);
      ++pagesDrawnAhead;
    }
    _state = drawn ? State::Done : State::Failed;
    waiters.swap(_waiters);
    if (_released) {
      fz_drop_display_list(ctx, list);
      list = nullptr;
    }
  }
  _ended.notify_all();
  for (auto& waiter : waiters) waiter(ctx, drawn);
}

bool PageRaster::await(std::function<void(fz_context*, bool)> then) {
  std::lock_guard lock(_mutex);
  if (_state == State::Done || _state == State::Failed) return false;
  _waiters.push_back(std::move(then));
  return true;
}

void PageRaster::release(fz_context* ctx) {
  std::lock_guard lock(_mutex);
  _released = true;
  switch (_state) {
    case State::Queued:
      // A frame waiting for it has it drawn; its worker drops the list.
      if (!_waiters.empty()) return;
      _state = State::Failed;
      break;
    case State::Running:
      if (_waiters.empty()) _cookie.abort = 1;
      return;
    case State::Done:
    case State::Failed:
      break;
  }
  if (list != nullptr) fz_drop_display_list(ctx, list);
  list = nullptr;
}

bool PageRaster::stopForFrame() {
  std::lock_guard lock(_mutex);
  if (_state != State::Running || !_waiters.empty()) return false;
  _cookie.abort = 1;
  return true;
}

bool PageRaster::failed() {
  std::lock_guard lock(_mutex);
  return _state == State::Failed;
}

void PageRaster::wait() {
  std::unique_lock lock(_mutex);
  _ended.wait(lock, [&] { return _state == State::Done || _state == State::Failed; });
}

void Renderer::finishArea(FrameJob& job, fz_context* ctx, fz_pixmap* pixmap, const FrameJob::Shown& page,
                          const IRect& clip) {
  orvane_frame_s& frame = *job._frame;
  for (const Highlight& mark : page.marks) {
    switch (mark.paint) {
      case Highlight::Paint::Multiply: multiply(frame, clip, mark.quad, page.ctm, mark.rgb); break;
      case Highlight::Paint::Fill: fill(frame, deviceArea(mark.quad, page.ctm).intersect(clip), mark.rgb); break;
      case Highlight::Paint::Text:
        try {
          write(ctx, pixmap, clip, mark, page.ctm);
        } catch (const MuError&) {
          // A label MuPDF cannot write is left out; the frame goes on.
        }
        break;
    }
  }
  if (job._appearance.dark) {
    darken(frame.pixels.get() + static_cast<size_t>(clip.y0) * frame.stride + static_cast<size_t>(clip.x0) * 4,
           clip.x1 - clip.x0, clip.y1 - clip.y0, frame.stride, 4, job._appearance.grayScaleShift * 255 / 100);
  }
}

std::unique_ptr<orvane_frame_s> Renderer::finish(FrameJob& job) {
  // The lists go with this thread's context, whichever thread lets the job go last.
  struct ReleaseLists {
    FrameJob& job;
    ~ReleaseLists() { job._shown.clear(); }
  } release{job};
  // Keep the lists of this frame and a few recent others; freeing a list takes a while, which the
  // frame need not wait for.
  const size_t keep = std::max(kCachedLists, job._pages);
  while (_uses.size() > keep) {
    _lists.erase(_uses.back());
    _uses.pop_back();
  }
  std::map<int, FrameJob::Failure> failures;
  std::string broken;
  bool aborted = false;
  {
    std::lock_guard lock(job._mutex);
    failures = std::move(job._failures);
    broken = job._broken;
    aborted = job._aborted;
  }
  for (const auto& [index, failure] : failures) {
    if (!failure.timedOut || !cutShort(index, failure.why)) giveUp(index, failure.why);
  }
  if (!broken.empty()) throw MuError(FZ_ERROR_GENERIC, broken);
  if (aborted) return nullptr;
  return std::move(job._frame);
}

void Renderer::writeThumbnail(int pageIndex, int width, int height, bool dark, int lift, const std::string& output,
                              PictureFormat format) {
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
    Output picture = descriptorOutput(ctx, fd);
    fz_output* out = picture.get();
    BandWriter writer(ctx, call(ctx, [&] {
      return format == PictureFormat::ppm ? fz_new_pnm_band_writer(ctx, out) : fz_new_png_band_writer(ctx, out);
    }));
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
        runPage(pageIndex, list, dev, ctm, fz_infinite_rect, nullptr);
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
  }, Durability::unsynced);
}

}  // namespace orvane
