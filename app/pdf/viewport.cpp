/*
 * Holds the arithmetic and the state changes behind a document view: fitting, scrolling, jumps,
 * finding pages and converting coordinates. The position is measured in zoomed units, so dividing
 * it by the zoom gives document coordinates. Zoom changes, fits and jumps to a page run inside
 * zoomStep, which brackets them with the will-change and did-change hooks, while plain scrolling
 * goes through setPosition and reports itself. Both end in clampPosition, which depends on the
 * current zoom and view size, so a new zoom must be stored before the position that belongs to it.
 * Conversions to and from the viewport use the latest frame instead, and window conversions also
 * need a bound view.
 */
#include "app/pdf/viewport.h"

#include <algorithm>
#include <cmath>

#include "app/base/string_ex.h"
#include "app/pdf/document.h"
#include "app/pdf/pdf_channel.h"
#include "app/prefs/prefs.h"
#include "toolkit/base/errors.h"
#include "toolkit/rendering/render_box.h"
#include "toolkit/widgets/element.h"

namespace vellora {
namespace {

// Both steps are in zoomed units: at zoom 2 a line step of 40 moves the document by 20.
constexpr double kLineStep = 40;
constexpr double kPageStep = 400;
// The page shadow inside each page rectangle.
constexpr double kShadowLeft = 5, kShadowTop = 3, kShadowRight = 5, kShadowBottom = 7;

}  // namespace

// Binary search over the bands, so the page bottoms must not decrease with the index. A y on a
// shared edge goes to whichever band is tested first: with bottoms 100, 200 and 300, y = 100 gives
// page 1, but with only 100 and 200 it gives page 0. When two pages have the same bottom, the
// second one's band has no height, so a y inside the row finds the first.
int pageAtY(const std::vector<Rect>& pageRects, double y) {
  const int n = static_cast<int>(pageRects.size());
  int lo = 0, hi = n - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const double start = mid == 0 ? 0 : pageRects[mid - 1].bottom;
    const double end = pageRects[mid].bottom;
    if (start <= y && y <= end) return mid;
    if (y < start) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  if (n == 0 || y < 0) return 0;
  return n - 1;
}

// For a view of 800 by 600 and a size of 400 by 600, the width gives 2 and the height 1; fitting
// both takes 1, so that neither side overflows. A side that is not asked for is never divided by
// and may be zero.
double computeFittingZoom(Size view, Size size, bool byHeight, bool byWidth) {
  double zoom = 0;
  const double zw = byWidth ? view.width / size.width : 0;
  const double zh = byHeight ? view.height / size.height : 0;
  if (byWidth && byHeight) {
    zoom = std::min(zw, zh);
  } else if (byWidth) {
    zoom = zw;
  } else if (byHeight) {
    zoom = zh;
  }
  // An empty view over an empty size is 0 / 0, which is not a number and would spread into every
  // later position.
  return zoom < 0 || std::isnan(zoom) ? 0 : zoom;
}

PDFViewport::PDFViewport(PDFChannel& channel, Document& document, const ViewportState& initial)
    : _channel(channel),
      _document(document),
      _zoom(initial.zoom),
      _fittingType(initial.fit),
      _twoUpView(initial.twoUpView),
      _position(initial.position),
      _mostVisiblePageNotifier(initial.mostVisiblePage) {
  // The clock's zero stands for "long ago" (the first frame measures from the last view change).
  _pagesSubscription = _document.dimensionsVersion().listen([this] { onPagesChanged(); });
}

// The flag is shared, so a holder of it that outlives the viewport can still read that the
// viewport is gone.
PDFViewport::~PDFViewport() {
  *_alive = false;
  // A timer left running could call into a destroyed viewport.
  if (auto* loop = ui::EventLoop::current()) {
    for (auto* timer : {&_positionSyncTimer, &_resizeTimer, &_mostVisibleTimer}) {
      if (*timer) loop->cancelTimer(**timer);
    }
  }
}

const ViewportFrame& PDFViewport::frame() const {
  if (!_frameNotifier.value()) throw ui::StateError("the viewport has no frame yet");
  return *_frameNotifier.value();
}

Size PDFViewport::zoomedDocumentSize() const { return _document.size() * _zoom; }

// The margin that centres a document smaller than the view: 600 wide in a view of 800 leaves 100
// on the left. A larger document gets 0, never a negative margin.
Offset PDFViewport::spaceOnTopLeft() const {
  const Size zoomed = zoomedDocumentSize();
  return {std::max(0.0, (_viewSize.width - zoomed.width) / 2), std::max(0.0, (_viewSize.height - zoomed.height) / 2)};
}

ScrollbarVisibility PDFViewport::documentNeedsScrollbars(double zoom) const {
  const Size zoomed = _document.size() * zoom;
  return {zoomed.width > _viewSize.width, zoomed.height > _viewSize.height};
}

// Throws StateError while no view is bound, as the conversion needs its render box.
Rect PDFViewport::globalRect() const {
  return Rect::fromOffsetSize(viewportToGlobal({0, 0}), _viewSize);
}

std::vector<Rect> PDFViewport::pageRects() const {
  std::vector<Rect> rects;
  rects.reserve(_document.pages().size());
  for (const auto& page : _document.pages()) rects.push_back(page->rect);
  return rects;
}

// Empty until the visible pages have been worked out once. The stored range is clamped to the
// present page count, because the document may have fewer pages than when the range was set. The
// document keeps ownership of the pages.
std::vector<PDFPage*> PDFViewport::visiblePages() const {
  std::vector<PDFPage*> pages;
  const int n = static_cast<int>(_document.pages().size());
  if (_visiblePagesVersion.value() <= 0 || n == 0) return pages;
  const int first = std::clamp(_firstVisiblePage, 0, n - 1);
  const int last = std::clamp(_lastVisiblePage, first, n - 1);
  for (int i = first; i <= last; ++i) pages.push_back(_document.pages()[i].get());
  return pages;
}

ViewportState PDFViewport::state() const {
  return {_zoom, _position, _fittingType, _twoUpView, _mostVisiblePageNotifier.value()};
}

// Zoom and position

double PDFViewport::clampZoom(double zoom) const {
  // std::clamp would let a NaN through, so a zoom that is not finite keeps the current one.
  if (!std::isfinite(zoom)) return _zoom;
  return std::clamp(zoom, kMinZoom, kMaxZoom);
}

// Limits each axis on its own. A zoomed width of 1200 in a view of 800 allows x from 0 to 400; an
// axis that fits whole is pinned to 0.
Offset PDFViewport::clampPosition(Offset p) const {
  const Size zoomed = zoomedDocumentSize();
  const Size view = sizeExcludingScrollbars();
  const double x = zoomed.width <= view.width ? 0 : std::min(std::max(p.dx, 0.0), zoomed.width - view.width);
  const double y = zoomed.height <= view.height ? 0 : std::min(std::max(p.dy, 0.0), zoomed.height - view.height);
  return {x, y};
}

void PDFViewport::storeFittingPrefs() const {
  Prefs& preferences = prefs();
  if (!preferences.initialized()) return;
  preferences.setViewportFittingType(_fittingType);
  preferences.setViewportZoom(_zoom);
}

// Runs a change with _zooming set, so that setPosition inside it does not report a scroll of its
// own. Afterwards the fitting type is none, whatever the change was; a caller that wants another
// type must set it after this returns. If the change throws, the flag is cleared but the
// did-change hook and the stored preferences are skipped.
void PDFViewport::zoomStep(const std::function<void()>& change) {
  _zooming = true;
  onZoomWillChange();
  try {
    change();
  } catch (...) {
    _zooming = false;
    throw;
  }
  onZoomDidChange();
  _zooming = false;
  _fittingType = FittingType::none;
  storeFittingPrefs();
}

void PDFViewport::setZoom(double zoom) {
  zoomStep([&] {
    setZoomInternal(clampZoom(zoom));
    onChanged();
  });
}

void PDFViewport::setFittingType(FittingType type) {
  switch (type) {
    case FittingType::fitWidth: fitToWidth(); break;
    case FittingType::fitHeight: fitToHeight(); break;
    case FittingType::fitPage: fitToPage(); break;
    case FittingType::none: break;
  }
  // Must follow the fit, since zoomStep has just reset the type to none and stored that.
  _fittingType = type;
  if (prefs().initialized()) prefs().setViewportFittingType(type);
}

void PDFViewport::setPositionSilently(Offset position) {
  _position = position;
  if (_notifyPosition) bump(_positionVersion);
}

void PDFViewport::setPosition(Offset position) {
  const Offset clamped = clampPosition(position);
  // Scrolling further against an edge clamps to the same place and so notifies nobody.
  if (clamped == _position) return;
  setPositionSilently(clamped);
  if (!_zooming) {
    onScrollTo();
    onChanged();
  }
}

// Holds back only the position version; onScrollTo and the change count still run as in
// setPosition.
void PDFViewport::setPositionWithoutNotification(Offset position) {
  _notifyPosition = false;
  setPosition(position);
  _notifyPosition = true;
}

// Returns the target asked for, before clamping: from the top, a delta of -40 returns -40 while
// the position stays at 0.
Offset PDFViewport::scrollBy(Offset delta) {
  const Offset target = _position + delta;
  setPosition(target);
  return target;
}

void PDFViewport::scroll(ScrollDirection direction, ScrollIncrement increment) {
  scrollBy(scrollStep(direction, increment));
}

Offset PDFViewport::scrollStep(ScrollDirection direction, ScrollIncrement increment) {
  const double step = increment == ScrollIncrement::page ? kPageStep : kLineStep;
  switch (direction) {
    case ScrollDirection::down: return {0, step};
    case ScrollDirection::up: return {0, -step};
    case ScrollDirection::left: return {-step, 0};
    case ScrollDirection::right: return {step, 0};
  }
  return {};
}

// Keeps the document point at the view's top left corner in place: position 200 at zoom 2 is point
// 100, which at zoom 3 needs position 300. The zoom is taken as given; limiting it is the caller's
// part.
void PDFViewport::setZoomInternal(double zoom) {
  if (zoom == _zoom) return;
  const Offset p = _position / _zoom;
  _zoom = zoom;
  bump(_documentSizeVersion);
  setPosition(p * zoom);
}

// Moves the view so that the anchor, a document point, lies under the focal point again. The last
// line reduces to anchor * zoom - focal: anchor 100, focal 50 and a new zoom of 2 give position
// 150. The clamped zoom is used throughout, so the anchor also holds at the zoom limits.
void PDFViewport::setPinchZoomInternal(Offset focal, double factor) {
  _zoom = clampZoom(_zoom * factor);
  const Offset anchor = _pinchAnchor.value_or(Offset{});
  const Offset d = (focal + _position) / _zoom - anchor;
  bump(_documentSizeVersion);
  setPosition(_position - d * _zoom);
}

// Fitting

void PDFViewport::fitToPageInternal(bool scrollToTop) { fitToMostVisiblePage(true, scrollToTop); }

void PDFViewport::fitToHeightInternal(bool scrollToTop) { fitToMostVisiblePage(false, scrollToTop); }

void PDFViewport::fitToMostVisiblePage(bool byWidth, bool scrollToTop) {
  zoomStep([&] {
    // Chosen before the zoom changes, as the new zoom would show a different part of the document.
    const int m = computeMostVisiblePage();
    const auto& pages = _document.pages();
    // Leaves only the lambda: with no pages the zoom step still completes and resets the fitting
    // type.
    if (m < 0 || m >= static_cast<int>(pages.size())) return;
    const Rect page = pages[m]->rect;
    const Size size{byWidth ? _document.size().width : 0, page.height()};
    setZoomInternal(computeFittingZoom(_viewSize, size, true, byWidth));
    // Needs the zoom set just above, both for the page's top and for the clamping.
    if (scrollToTop) setPosition({0, page.top * _zoom});
    onChanged();
  });
}

void PDFViewport::fitToWidth() {
  zoomStep([&] {
    setZoomInternal(computeFittingZoom(_viewSize, _document.size(), false, true));
    onChanged();
  });
}

// Changes neither zoom nor position; the step itself sets the fitting type to none and stores it.
void PDFViewport::fitToNone() {
  zoomStep([&] { onChanged(); });
}

// Pages

int PDFViewport::getPageAtY(double y) const { return pageAtY(pageRects(), y); }

Rect PDFViewport::viewportDocumentRect() const {
  return Rect::fromLTWH(_position.dx / _zoom, _position.dy / _zoom, _viewSize.width / _zoom,
                        _viewSize.height / _zoom);
}

int PDFViewport::computeFirstVisiblePage() const { return getPageAtY(viewportDocumentRect().top); }

// With two pages side by side, the search by y can stop at the left one, which has an even index.
// The right one then counts as last if some of it really lies inside the rectangle.
int PDFViewport::getLastPageInViewport(const Rect& r) const {
  const int a = getPageAtY(r.bottom);
  const auto& pages = _document.pages();
  if (_twoUpView && a % 2 == 0 && a + 1 < static_cast<int>(pages.size())) {
    const Rect overlap = pages[a + 1]->rect.intersect(r);
    if (overlap.width() > 0 && overlap.height() > 0) return a + 1;
  }
  return a;
}

int PDFViewport::computeLastVisiblePage() const { return getLastPageInViewport(viewportDocumentRect()); }

int PDFViewport::computeMostVisiblePage() const { return mostVisiblePageIn(viewportDocumentRect()); }

// Compares the visible share of each page, not the visible area: a small page shown whole beats a
// large one shown by half. On a tie the lower index wins.
int PDFViewport::mostVisiblePageIn(const Rect& r) const {
  const int a = getPageAtY(r.top);
  const int b = getLastPageInViewport(r);
  if (a == b) return a;
  const auto& pages = _document.pages();
  int best = a;
  double bestRatio = 0;
  for (int i = a; i <= b && i < static_cast<int>(pages.size()); ++i) {
    const Rect page = pages[i]->rect;
    const double area = page.width() * page.height();
    if (area <= 0) continue;
    const double ratio = (std::min(page.right, r.right) - std::max(page.left, r.left)) *
                         (std::min(page.bottom, r.bottom) - std::max(page.top, r.top)) / area;
    if (ratio > bestRatio) {
      best = i;
      bestRatio = ratio;
    }
  }
  return best;
}

Rect PDFViewport::getPageInsetDimensions(int index) const {
  const Rect r = _document.pages().at(index)->rect;
  return {r.left + kShadowLeft, r.top + kShadowTop, r.right - kShadowRight, r.bottom - kShadowBottom};
}

// In view coordinates, without the shadow. For a 400 wide page in a 600 wide document at zoom 2,
// in a view of 1400 at position 0, left is (100 + 5) * 2 + 100 = 310.
Rect PDFViewport::getPageScreenRect(int index) const {
  const Rect q = getPageInsetDimensions(index);
  const double pageWidth = _document.pages().at(index)->rect.width();
  const double left = ((_document.size().width - pageWidth) / 2 + kShadowLeft) * _zoom + spaceOnTopLeft().dx - _position.dx;
  const double top = q.top * _zoom - _position.dy;
  return Rect::fromLTWH(left, top, q.width() * _zoom, q.height() * _zoom);
}

// An index out of range is moved to the nearest page. The result is not limited to the scroll
// range; setPosition does that.
Offset PDFViewport::convertPageOffsetToPosition(int index, Offset offset) const {
  const auto& pages = _document.pages();
  if (pages.empty()) return {0, 0};
  index = std::clamp(index, 0, static_cast<int>(pages.size()) - 1);
  const Rect r = pages[index]->rect;
  return {(r.left + offset.dx) * _zoom, (r.top + offset.dy) * _zoom};
}

// Navigation

void PDFViewport::goToPageAndXY(int index, double x, double y) {
  if (index < 0 || index >= static_cast<int>(_document.pages().size())) {
    logWarn("Invalid page index: " + std::to_string(index));
    return;
  }
  _mostVisiblePageNotifier.setValue(index);
  // The place being left is saved before the move, and a new jump ends the forward history.
  _backStack.push_back(_position);
  _forwardStack.clear();
  // The zoom stays the same, but going through the step means a jump also resets the fitting type.
  zoomStep([&] {
    setPosition(convertPageOffsetToPosition(index, {x, y}));
    onChanged();
  });
}

// Only the page and the offset are used; the zoom and fit values do not affect the view.
void PDFViewport::goToDestination(const std::optional<Destination>& destination) {
  if (!destination) return;
  goToPageAndXY(destination->page, destination->offset.dx, destination->offset.dy);
}

void PDFViewport::goToElement(const Rect& rect, const PDFPage& page) {
  const Rect inDocument = pageToDocumentRect(rect, page);
  const Rect visible = viewportDocumentRect();
  const auto inside = [&](Offset p) {
    return p.dx >= visible.left && p.dx < visible.right && p.dy >= visible.top && p.dy < visible.bottom;
  };
  // An element whose two opposite corners are in view is wholly visible, so nothing moves and no
  // history entry is made.
  if (inside(inDocument.topLeft()) && inside(inDocument.bottomRight())) return;
  const Offset c = rect.center();
  goToDestination(Destination{page.index(), {c.dx - page.width() / 2, c.dy - page.height() / 2}, 1, true});
}

void PDFViewport::goBack() { moveInHistory(_backStack, _forwardStack); }

void PDFViewport::goForward() { moveInHistory(_forwardStack, _backStack); }

// Going back and going forward are the same move with the stacks swapped: the current position
// goes onto one and the target comes off the other, so the opposite call can return.
void PDFViewport::moveInHistory(std::vector<Offset>& from, std::vector<Offset>& to) {
  if (from.empty()) return;
  to.push_back(_position);
  const Offset target = from.back();
  from.pop_back();
  setPosition(target);
  updateMostVisiblePage();
}

// Conversions

void PDFViewport::bindContext(ui::BuildContext& context) {
  // The first view to bind keeps the binding until it unbinds.
  if (_contextBound.value()) return;
  // Set before the notifier, so that a listener woken by it already finds the context.
  _context = &context;
  _contextBound.setValue(true);
}

void PDFViewport::unbindContext(ui::BuildContext& context) {
  // A view that never got the binding must not remove another's when it goes away.
  if (_context != &context) return;
  _context = nullptr;
  _contextBound.setValue(false);
}

ui::RenderBox* PDFViewport::boundBox() const {
  if (!_context) throw ui::StateError("the viewport is not bound to a view");
  auto* box = dynamic_cast<ui::RenderBox*>(_context->findRenderObject());
  if (!box) throw ui::StateError("the viewport's view has no render box");
  return box;
}

Offset PDFViewport::pageToDocument(Offset p, const PDFPage& page) const { return p + page.rect.topLeft(); }
Rect PDFViewport::pageToDocumentRect(const Rect& r, const PDFPage& page) const {
  return r.shift(page.rect.topLeft());
}
Offset PDFViewport::documentToPage(Offset p, const PDFPage& page) const { return p - page.rect.topLeft(); }

// Uses the frame's zoom and origin, not _zoom and _position, which may already be ahead of it. At
// zoom 2 and origin 100, a left edge of 80 lands at 60. Throws StateError before the first frame.
Rect PDFViewport::documentToViewportRect(const Rect& r) const {
  const ViewportFrame& f = frame();
  return Rect::fromLTWH(r.left * f.zoom - f.origin.dx, r.top * f.zoom - f.origin.dy, r.width() * f.zoom,
                        r.height() * f.zoom);
}

// The exact inverse: left 60 with origin 100 and zoom 2 gives 80 again.
Rect PDFViewport::viewportToDocumentRect(const Rect& r) const {
  const ViewportFrame& f = frame();
  return Rect::fromLTWH((r.left + f.origin.dx) / f.zoom, (r.top + f.origin.dy) / f.zoom, r.width() / f.zoom,
                        r.height() / f.zoom);
}

Offset PDFViewport::documentToViewport(Offset p) const {
  return documentToViewportRect(Rect::fromLTWH(p.dx, p.dy, 0, 0)).topLeft();
}
Offset PDFViewport::viewportToDocument(Offset p) const {
  return viewportToDocumentRect(Rect::fromLTWH(p.dx, p.dy, 0, 0)).topLeft();
}
Rect PDFViewport::pageToViewportRect(const Rect& r, const PDFPage& page) const {
  return documentToViewportRect(pageToDocumentRect(r, page));
}
double PDFViewport::viewportToDocumentHeight(double h) const { return h / frame().zoom; }
Offset PDFViewport::globalToViewport(Offset p) const { return boundBox()->globalToLocal(p); }
Offset PDFViewport::viewportToGlobal(Offset p) const { return boundBox()->localToGlobal(p); }
// Needs both a bound view and a first frame, and throws StateError if either is absent;
// documentToGlobal and pageToGlobal do too.
Offset PDFViewport::globalToDocument(Offset p) const { return viewportToDocument(globalToViewport(p)); }
Offset PDFViewport::documentToGlobal(Offset p) const { return viewportToGlobal(documentToViewport(p)); }
Offset PDFViewport::pageToGlobal(Offset p, const PDFPage& page) const {
  return documentToGlobal(pageToDocument(p, page));
}

}  // namespace vellora
