// The module's knowledge of one document's view: zoom, fitting, two-up flag, scroll position, view
// size, the engine's latest frame, the visible pages and a history of positions. It converts
// between page, document, viewport and window coordinates, and keeps the engine in step
// (viewport_sync.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/base/geometry.h"
#include "app/base/logger.h"
#include "app/prefs/fitting_type.h"
#include "app/pdf/viewport_state.h"
#include "toolkit/base/change_notifier.h"
#include "toolkit/base/event_loop.h"
#include "toolkit/base/subscription.h"

namespace ui {
class Element;
using BuildContext = Element;
class RenderBox;
}  // namespace ui

namespace vellora {

class Document;
class PDFChannel;
class PDFPage;

enum class PDFViewportPositionListenType { position, mostVisiblePage };
enum class ScrollDirection { up, down, left, right };
enum class ScrollIncrement { line, page };

struct ScrollbarVisibility {
  bool horizontal = false;
  bool vertical = false;
};

// Where a jump goes: a page index and a point on it.
struct Destination {
  int page = 0;
  Offset offset;
  double zoom = 1;
  bool fit = false;
};

// The page whose band (from the bottom of the page before it to its own bottom) holds `y`; 0 with
// no pages or a negative y, the last page below the document.
int pageAtY(const std::vector<Rect>& pageRects, double y);

// The zoom that fits `size` into `view` by width, height or both (the smaller); 0 when neither.
double computeFittingZoom(Size view, Size size, bool byHeight, bool byWidth);

class PDFViewport : public Logging {
public:
  static constexpr double kMinZoom = 0.25;
  static constexpr double kMaxZoom = 10;
  static constexpr std::chrono::milliseconds kPositionSyncDelay{2000};
  static constexpr std::chrono::milliseconds kMostVisibleDelay{500};
  static constexpr std::chrono::milliseconds kResizeDelay{50};

  PDFViewport(PDFChannel& channel, Document& document, const ViewportState& initial);
  ~PDFViewport() override;
  PDFViewport(const PDFViewport&) = delete;
  PDFViewport& operator=(const PDFViewport&) = delete;

  double zoom() const { return _zoom; }
  FittingType fittingType() const { return _fittingType; }
  bool twoUpView() const { return _twoUpView; }
  Offset position() const { return _position; }
  // The latest frame; throws StateError before the first one.
  const ViewportFrame& frame() const;
  bool didReceiveFirstFrame() const { return _frameNotifier.value().has_value(); }
  std::int64_t mostVisiblePage() const { return _mostVisiblePageNotifier.value(); }
  Offset documentPosition() const { return _position / _zoom; }
  Size zoomedDocumentSize() const;
  Size viewSize() const { return _viewSize; }
  double pixelRatio() const { return _pixelRatio; }
  Size sizeExcludingScrollbars() const { return _viewSize; }
  Offset spaceOnTopLeft() const;
  ScrollbarVisibility documentNeedsScrollbars(double zoom) const;
  Rect globalRect() const;
  // The part of the document the view shows, in document coordinates.
  Rect viewportDocumentRect() const;
  std::vector<PDFPage*> visiblePages() const;
  int firstVisiblePage() const { return _firstVisiblePage; }
  int lastVisiblePage() const { return _lastVisiblePage; }
  bool canGoBack() const { return !_backStack.empty(); }
  bool canGoForward() const { return !_forwardStack.empty(); }
  ViewportState state() const;
  bool zooming() const { return _zooming; }
  int pinchPhase() const { return _pinchPhase; }
  std::int64_t changeCount() const { return _changeCount; }

  void setZoom(double zoom);
  void setFittingType(FittingType type);
  void setTwoUpView(bool enabled);
  void setPosition(Offset position);
  void setPositionWithoutNotification(Offset position);
  Offset scrollBy(Offset delta);
  void scroll(ScrollDirection direction, ScrollIncrement increment);
  // How far one `scroll` goes.
  static Offset scrollStep(ScrollDirection direction, ScrollIncrement increment);
  void fitToPage() { fitToPageInternal(true); }
  void fitToHeight() { fitToHeightInternal(true); }
  void fitToWidth();
  void goToPage(int index) { goToPageAndXY(index, 0, 0); }
  void goToPageAndXY(int index, double x, double y);
  void goToDestination(const std::optional<Destination>& destination);
  // The element's rectangle in page coordinates, and its page.
  void goToElement(const Rect& rect, const PDFPage& page);
  void goBack();
  void goForward();

  int getPageAtY(double y) const;
  int computeFirstVisiblePage() const;
  int computeLastVisiblePage() const;
  int computeMostVisiblePage() const;
  Rect getPageInsetDimensions(int index) const;
  Rect getPageScreenRect(int index) const;
  Offset convertPageOffsetToPosition(int index, Offset offset) const;

  // Window conversions go through the render box of the bound view (the document scroll view).
  void bindContext(ui::BuildContext& context);
  // The view goes away: a later view may bind again.
  void unbindContext(ui::BuildContext& context);
  ui::ValueNotifier<bool>& contextBound() { return _contextBound; }
  // The bound view's context; none while no view is bound.
  ui::BuildContext* context() const { return _context; }

  Offset pageToDocument(Offset p, const PDFPage& page) const;
  Rect pageToDocumentRect(const Rect& r, const PDFPage& page) const;
  Offset documentToPage(Offset p, const PDFPage& page) const;
  Rect documentToViewportRect(const Rect& r) const;
  Rect viewportToDocumentRect(const Rect& r) const;
  Offset documentToViewport(Offset p) const;
  Offset viewportToDocument(Offset p) const;
  Rect pageToViewportRect(const Rect& r, const PDFPage& page) const;
  double viewportToDocumentHeight(double h) const;
  Offset globalToViewport(Offset p) const;
  Offset viewportToGlobal(Offset p) const;
  Offset globalToDocument(Offset p) const;
  Offset documentToGlobal(Offset p) const;
  Offset pageToGlobal(Offset p, const PDFPage& page) const;

  // Engine synchronisation (viewport_sync.cpp).
  bool handleMessage(const ui::Json& message);
  void invalidate();
  void resize(Size size, double pixelRatio);
  void onZoomStart(Offset focal);
  void onZoomUpdate(Offset focal, double scale);
  void onZoomEnd(Offset focal, double scale);

  ui::ValueNotifier<std::int64_t>& sizeVersion() { return _sizeVersion; }
  ui::ValueNotifier<std::int64_t>& documentSizeVersion() { return _documentSizeVersion; }
  ui::ValueNotifier<std::int64_t>& positionVersion() { return _positionVersion; }
  ui::ValueNotifier<std::optional<ViewportFrame>>& frameNotifier() { return _frameNotifier; }
  ui::ValueNotifier<std::int64_t>& visiblePagesVersion() { return _visiblePagesVersion; }
  ui::ValueNotifier<std::int64_t>& mostVisiblePageNotifier() { return _mostVisiblePageNotifier; }

private:

  void zoomStep(const std::function<void()>& change);
  void onChanged() { ++_changeCount; }
  double clampZoom(double zoom) const;
  Offset clampPosition(Offset position) const;
  void setZoomInternal(double zoom);
  void setPinchZoomInternal(Offset focal, double factor);
  void fitToPageInternal(bool scrollToTop);
  void fitToHeightInternal(bool scrollToTop);
  void fitToNone();
  // The most visible page's height (and the document's width) into the view.
  void fitToMostVisiblePage(bool byWidth, bool scrollToTop);
  void moveInHistory(std::vector<Offset>& from, std::vector<Offset>& to);
  int mostVisiblePageIn(const Rect& documentRect) const;
  int getLastPageInViewport(const Rect& r) const;
  std::vector<Rect> pageRects() const;
  ui::RenderBox* boundBox() const;
  void storeFittingPrefs() const;
  // Stores without clamping or telling the engine.
  void setPositionSilently(Offset position);
  void bump(ui::ValueNotifier<std::int64_t>& version) { version.setValue(version.value() + 1); }

  // viewport_sync.cpp
  void onZoomWillChange();
  void onZoomDidChange();
  ui::Json viewportMessage() const;
  void sendViewportMessage();
  void onScrollTo();
  ui::Json didChangeViewMessage() const;
  void startPositionSyncTimer();
  void cancelTimer(std::optional<ui::TimerId>& timer);
  void onPositionSync();
  void onPagesChanged();
  void setFrame(ViewportFrame frame);
  void updateVisiblePages();
  void scheduleMostVisiblePageTimer();
  void updateMostVisiblePage();
  void doResize(Size size, double pixelRatio);
  void sendTwoUpView();
  void send(ui::Json message);
  bool validScale(double scale);

  PDFChannel& _channel;
  Document& _document;
  double _zoom;
  FittingType _fittingType;
  bool _twoUpView;
  double _lastPinchScale = 1;
  bool _zooming = false;
  int _pinchPhase = 0;
  std::optional<Offset> _pinchVector, _pinchCenter, _pinchStart, _pinchAnchor;
  bool _captureAnchor = false;
  std::optional<ui::TimerId> _positionSyncTimer;
  bool _awaitingFirstSize = true;
  bool _inSizeChange = false;
  Size _viewSize;
  double _pixelRatio = 1;
  std::optional<ui::TimerId> _resizeTimer;
  ui::ValueNotifier<std::int64_t> _sizeVersion{0}, _documentSizeVersion{0}, _positionVersion{0};
  Offset _position;
  bool _notifyPosition = true;
  ui::Duration _lastFrameTime{};
  ui::ValueNotifier<std::optional<ViewportFrame>> _frameNotifier{std::nullopt};
  std::int64_t _changeCount = 0;
  int _firstVisiblePage = -1, _lastVisiblePage = -1;
  ui::ValueNotifier<std::int64_t> _visiblePagesVersion{0};
  ui::ValueNotifier<std::int64_t> _mostVisiblePageNotifier;
  bool _mostVisibleAgain = false;
  std::optional<ui::TimerId> _mostVisibleTimer;
  std::int64_t _logSequence = 0;
  std::vector<Offset> _backStack, _forwardStack;
  ui::BuildContext* _context = nullptr;
  ui::ValueNotifier<bool> _contextBound{false};
  ui::Subscription _pagesSubscription;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace vellora
