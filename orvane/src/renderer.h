// Draws frames of the visible part of a document and page thumbnails, from display lists that are
// kept per page.
#pragma once

#include "frame.h"
#include "layout.h"
#include "mupdf.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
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

class RenderPool;
struct IRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  IRect intersect(const IRect& o) const {
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  }
};

// A page's paper and the one-pixel border around it.
struct Sheet {
  IRect paper;
  bool ownPaper = false;  // the paper is filled where the page is drawn
  IRect outline() const { return {paper.x0 - 1, paper.y0 - 1, paper.x1 + 1, paper.y1 + 1}; }
};

// Pages drawn ahead, and pages copied from them into frames, since the process started.
struct AheadCounts {
  uint64_t drawn = 0, copied = 0;
};
AheadCounts aheadCounts();
// Frames begun since the process started.
uint64_t framesBegun();

// A page drawn whole by an otherwise idle worker, where the frame likely to show it next would
// place it, so that this frame copies it instead of drawing it. Its display list, kept while it
// lives, tells that the page has not changed since.
class PageRaster {
 public:
  enum class State { Queued, Running, Done, Failed };
  PageRaster(int page, fz_display_list* list, bool rgb, fz_matrix ctm, IRect sheet, int aaLevel,
             std::shared_ptr<FramePool> buffers)
      : page(page), list(list), rgb(rgb), ctm(ctm), sheet(sheet), aaLevel(aaLevel), _buffers(std::move(buffers)) {}

  // Worker: draws it unless it was given up meanwhile, then runs what waits for it.
  void draw(fz_context* ctx);
  // Connection thread: false when it has ended already; else `then` runs on the worker that ends
  // it, told whether it was drawn.
  bool await(std::function<void(fz_context*, bool)> then);
  // Connection thread: the renderer lets it go. Not drawn yet, it is dropped unless a frame waits
  // for it; drawn for nobody, it is stopped; `ctx` drops the list when no worker still reads it.
  void release(fz_context* ctx);
  // Connection thread: stopped so that its worker serves a frame instead; false when a frame waits
  // for it or it is not being drawn.
  bool stopForFrame();
  bool failed();
  // Until no worker draws it.
  void wait();

  const int page;
  fz_display_list* list;  // kept
  const bool rgb;         // drawn as RGB, as the frame draws the page
  const fz_matrix ctm;    // a placement's `local`
  const IRect sheet;      // pixels of its paper, at `ctm`
  const int aaLevel;
  std::unique_ptr<orvane_frame_s> pixels;  // BGRA rows of the sheet, once Done

 private:
  std::mutex _mutex;
  std::condition_variable _ended;
  State _state = State::Queued;
  fz_cookie _cookie{};
  bool _released = false;
  std::vector<std::function<void(fz_context*, bool)>> _waiters;
  std::shared_ptr<FramePool> _buffers;
};

// One frame being drawn in parts on the render pool's workers: each page in one piece, as MuPDF
// draws a page cut into bands of rows a little differently along the cuts.
class FrameJob {
 public:
  // Any thread: the parts stop at MuPDF's next look at their cookies.
  void abort();
  // Until every part has ended.
  void wait();
  // After `done`: whether the frame went out from the worker that ended it.
  bool delivered();
  // Any thread: the part the starting thread draws stops, for a worker to draw it again.
  void handOver();

 private:
  friend class Renderer;
  struct Shown {
    int index;
    IRect sheet, clip;
    fz_matrix ctm;    // page to frame
    fz_matrix local;  // page to the pixels it is drawn at, `x` and `y` from the frame's
    int x = 0, y = 0;
    IRect localSheet() const { return {sheet.x0 - x, sheet.y0 - y, sheet.x1 - x, sheet.y1 - y}; }
    DisplayList list;  // null for blank paper
    bool rgb = false;  // drawn as RGB and turned after
    double seconds = 0;  // the page's time budget
    std::shared_ptr<PageRaster> raster;  // copied from it rather than drawn
    std::vector<Highlight> marks;
  };
  // A part's cookie takes aborts while it is registered, and a hand-over when `here`; false once
  // the job was aborted.
  bool enter(fz_cookie* cookie, bool here = false);
  void leave(fz_cookie* cookie);
  bool handedOver();
  bool aborted();
  void failed(int index, std::string why, bool timedOut);
  // A part could not be drawn at all.
  void broke(std::string why);
  void partDone();

  std::unique_ptr<orvane_frame_s> _frame;
  std::vector<Shown> _shown;
  std::vector<int> _here;  // parts the thread that started the job draws
  size_t _pages = 0;       // pages it shows
  std::vector<Sheet> _sheets;  // sorted by left edge
  Appearance _appearance;
  int _aaLevel = 8;
  std::function<void()> _done;
  std::function<void(std::unique_ptr<orvane_frame_s>)> _deliver;

  std::mutex _mutex;
  std::condition_variable _ended;
  std::vector<fz_cookie*> _cookies;
  fz_cookie* _hereCookie = nullptr;
  bool _handedOver = false;
  bool _aborted = false;
  int _parts = 0;
  bool _finished = false;
  bool _delivered = false;
  struct Failure {
    std::string why;
    bool timedOut;
  };
  std::map<int, Failure> _failures;
  std::string _broken;
};

class Renderer {
 public:
  // `report` leaves a breadcrumb: a page that cannot be loaded or drawn is named in one. Frames
  // are drawn on the workers `pool` gives, and on the calling thread without them; a frame of one
  // page to draw is drawn on the calling thread. `pool` is asked at the first need of workers: the
  // engine may still be starting them while a document loads.
  Renderer(fz_context* ctx, std::function<RenderPool*()> pool, std::function<void(const std::string&)> report);
  // Waits for the workers still drawing its pages ahead.
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // `bounds` are the pages' displayed boxes in points (rotation applied).
  void setDocument(pdf_document* document, std::vector<fz_rect> bounds);
  void dropCaches();
  // A page of the last frame was cut short by its time budget: the frame is worth drawing again.
  bool wantsRedraw() const { return _redraw; }
  // After a page changed (a form field's value): its display list is made again.
  void dropPage(int page);
  // The page the next frame likely shows beside the last one's, in the way the view last moved,
  // when its display list is not made yet; -1 when there is none.
  int pageToPrepare(const PageLayout& layout) const;
  // While a frame is drawn: the page the next frame likely shows beside it, while a worker is
  // spare, so that making its list takes no processor the frame's parts need; -1 when there is none.
  int pageToPrepareWhileDrawing() const;
  // Makes a page's display list ahead of the frame that shows it. Once `cookie` is aborted (the
  // connection closes), it stops and keeps nothing.
  void prepare(int page, fz_cookie* cookie);
  // Draws the page on an idle worker where the next frame likely shows it, when the last frame
  // showed whole pages, memory allows and its display list is made; -1 when there is none.
  int pageToDrawAhead(const PageLayout& layout) const;
  void drawAhead(int page, const PageLayout& layout);
  // A page's displayed box in points.
  fz_rect bounds(int page) const { return _bounds.at(static_cast<size_t>(page)); }
  // Draws a page from its display list in place of the renderer when it answers true: a page
  // whose text blocks were edited.
  using PageDrawer = std::function<bool(int page, fz_display_list* list, fz_device* device, fz_matrix ctm,
                                        fz_rect scissor, fz_cookie* cookie)>;
  void setPageDrawer(PageDrawer drawer) { _drawer = std::move(drawer); }

  // Loads what the frame shows and starts drawing it, leaving a frame of one page to draw to the
  // calling thread's `drawHere`; `done` runs on the thread that ends the last part. A frame drawn
  // whole without a failing page goes straight to `deliver` on that thread before, so that it need
  // not wait for the connection's thread. The job keeps what it draws from, so the document may
  // change meanwhile.
  std::shared_ptr<FrameJob> start(const PageLayout& layout, const ViewState& view, const Appearance& appearance,
                                  const Highlights& highlights, std::function<void()> done,
                                  std::function<void(std::unique_ptr<orvane_frame_s>)> deliver);
  // Draws the parts `start` left to the calling thread, once the job can be aborted; a part handed
  // over meanwhile goes to a worker.
  void drawHere(const std::shared_ptr<FrameJob>& job);
  // After `done`: the frame, whose metrics text is its "/Frame" event; null when it was aborted or
  // delivered already.
  std::unique_ptr<orvane_frame_s> finish(FrameJob& job);

  // Writes the page as a picture of exactly width x height pixels, stretched to fill it: a PNG, or
  // for a reader that wants the pixels themselves a binary PPM, which costs no compression.
  enum class PictureFormat { png, ppm };
  void writeThumbnail(int pageIndex, int width, int height, bool dark, int lift, const std::string& output,
                      PictureFormat format = PictureFormat::png);

 private:
  fz_display_list* displayList(int index, fz_cookie* interrupt = nullptr);
  // The page's list as the page drawer would draw it.
  DisplayList drawnList(int index, fz_display_list* list);
  // Draws the frame's background around the pages (`shown` < 0), or that page; false when `here`
  // and the page was handed over, to be drawn again.
  static bool drawPart(FrameJob& job, fz_context* ctx, int shown, bool here = false);
  // The page's raster copied into the frame, or the page drawn when it has none.
  static void copyPart(FrameJob& job, fz_context* ctx, int shown, bool drawn);
  // Where a frame at `view`'s zoom and origin puts a page: its paper's pixels and its matrix. The
  // page is drawn at `local`, `x` and `y` whole pixels from where the frame shows it, so that a
  // page moved by whole pixels is drawn the same, and its image can be moved instead.
  struct Placement {
    IRect sheet;
    fz_matrix ctm;
    fz_matrix local;
    int x = 0, y = 0;
    IRect localSheet() const { return {sheet.x0 - x, sheet.y0 - y, sheet.x1 - x, sheet.y1 - y}; }
  };
  Placement place(const Rect& pageRect, int index, double zoom, double ratio, double originX, double originY) const;
  // The page beside the last frame's in the way the view last moved, when its list is to be made.
  int nextPage() const;
  // The pages to draw ahead, nearest first, and where their frames would show them.
  std::vector<std::pair<int, Placement>> aheadPages(const PageLayout& layout) const;
  std::shared_ptr<PageRaster> rasterFor(const FrameJob::Shown& page, int aaLevel) const;
  // A page of a scrolled frame to draw whole, for this frame and the next ones to copy; null when
  // it is too large, or drawn anew for every frame.
  std::shared_ptr<PageRaster> rasterWhileScrolling(const FrameJob::Shown& page, int aaLevel, size_t frameBytes);
  void dropRasters(const std::function<bool(const PageRaster&)>& which);
  // Stops up to `count` pages being drawn ahead that the frame does not show, so that its parts
  // get workers.
  void freeWorkers(const FrameJob& job, int count);
  // Highlights and dark paper over a page's area of the frame.
  static void finishArea(FrameJob& job, fz_context* ctx, fz_pixmap* pixmap, const FrameJob::Shown& page,
                         const IRect& clip);
  void runPage(int index, fz_display_list* list, fz_device* device, fz_matrix ctm, fz_rect scissor, fz_cookie* cookie);
  // Keeps the page blank from now on.
  void giveUp(int index, const std::string& why);
  // A page whose time ran out is tried again; false when it ran out before, to be given up.
  bool cutShort(int index, const std::string& why);
  double pageSeconds(int index) const;

  RenderPool* pool() const;

  fz_context* _ctx;
  mutable std::function<RenderPool*()> _findPool;  // until asked
  mutable RenderPool* _pool = nullptr;
  std::shared_ptr<FramePool> _frames = FramePool::create();
  std::shared_ptr<FramePool> _rasterBuffers;  // reused: fresh ones cost a page fault every 4 KB
  std::function<void(const std::string&)> _report;
  pdf_document* _document = nullptr;
  std::vector<fz_rect> _bounds;
  struct Cached {
    DisplayList list;
    bool rgb = false;  // holds images: drawn as RGB, which they mostly are
    std::list<int>::iterator use;
  };
  std::map<int, Cached> _lists;
  std::list<int> _uses;  // most recent first
  PageDrawer _drawer;
  // The pages the last frame showed, and whether the view moved up to them.
  int _firstShown = -1, _lastShown = -1;
  bool _movedUp = false;
  std::set<int> _notPrepared;  // too slow to make ahead
  std::map<int, int> _cuts;  // pages whose time ran out, and how often
  bool _redraw = false;      // since the last frame
  // The page the pages drawn ahead follow, and the last frame's place. Pages are drawn ahead while
  // the view steps from page to page, each shown at the same place, and a few while it scrolls.
  struct AheadBase {
    int page = -1;
    double zoom = 1, ratio = 1, originX = 0, originY = 0;
    int aaLevel = 0;
    int sheetX = 0, sheetY = 0;
    bool paging = false;
    bool scrolling = false;
  } _aheadBase;
  std::vector<std::shared_ptr<PageRaster>> _rasters;
  // Where the last frame showed the document.
  struct Scrolled {
    bool valid = false;
    double zoom = 1, ratio = 1, x = 0, y = 0;
  } _lastView;
  std::map<int, const fz_display_list*> _drawnByDrawer;  // pages the page drawer draws: not ahead
};

}  // namespace orvane
