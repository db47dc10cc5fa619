// The viewport's exchange with the engine: what it asks the engine to render ("viewport",
// "/DidChangeView", "stopScrolling", "setTwoUpView", "/Paint.Invalidate"), the frames and
// scroll requests it takes back, the timers that settle position, visible pages and size, and the
// pinch and resize input of the document view.
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "app/base/app_context.h"
#include "app/base/string_ex.h"
#include "app/pdf/document.h"
#include "app/pdf/pdf_channel.h"
#include "app/pdf/viewport.h"

namespace vellora {
namespace {

std::string clockText(bool utc) {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  if (utc) {
    gmtime_r(&now, &parts);
  } else {
    localtime_r(&now, &parts);
  }
  char text[32];
  std::strftime(text, sizeof text, "%H:%M:%S", &parts);
  return text;
}

std::string pointText(std::optional<Offset> p) {
  if (!p) return "null";
  return "Offset(" + formatDouble(p->dx) + ", " + formatDouble(p->dy) + ")";
}

// Tells a missing or non-numeric value from a real 0, which doubleOr(0) cannot do. The "/Frame"
// branch needs this to reject an incomplete frame.
std::optional<double> numberOf(const ui::Json& message, std::string_view key) {
  const ui::Json& value = message[key];
  if (!value.isNumber()) return std::nullopt;
  return value.asDouble();
}

// Opt-in: VELLORA_LOG_VIEW=1 logs where each frame shows the document.
bool logsShownView() {
  // The environment is read at the first call only; setting the variable later in the run has no
  // effect.
  static const bool enabled = [] {
    const char* value = std::getenv("VELLORA_LOG_VIEW");
    return value != nullptr && std::string_view(value) == "1";
  }();
  return enabled;
}

}  // namespace

void PDFViewport::send(ui::Json message) { ui::unawaited(_channel.send(std::move(message))); }

// Emptying the optional matters as much as the cancel: a set id means "timer pending" to the code
// that schedules, and each timer callback clears its own id for the same reason.
void PDFViewport::cancelTimer(std::optional<ui::TimerId>& timer) {
  if (!timer) return;
  ui::EventLoop::require().cancelTimer(*timer);
  timer.reset();
}

void PDFViewport::onZoomWillChange() {
  logDebug("--> _onZoomWillChange");
  cancelTimer(_positionSyncTimer);
  send(ui::Json::object({{"_name", "stopScrolling"}}));
  // Only phase 1, as set by onZoomStart, sends from here. Other pinch phases, and a zoom without a
  // pinch (phase 0), leave the message to onZoomDidChange.
  if (_pinchPhase == 1) sendViewportMessage();
}

void PDFViewport::onZoomDidChange() {
  logDebug("--> _onZoomDidChange() with phase: " + std::to_string(_pinchPhase));
  sendViewportMessage();
}

// Outside a pinch the centre and vector are unset and go out as zeros, with pinchPhase 0.
ui::Json PDFViewport::viewportMessage() const {
  const Offset center = _pinchCenter.value_or(Offset{});
  const Offset vector = _pinchVector.value_or(Offset{});
  return ui::Json::object({{"_name", "viewport"},
                           {"userInitiated", true},
                           {"zoom", _zoom},
                           {"layoutOptions", ui::Json::object({{"defaultPageOrientation", 0},
                                                               {"twoUpViewEnabled", _twoUpView}})},
                           {"xOffset", _position.dx},
                           {"yOffset", _position.dy},
                           {"pinchPhase", _pinchPhase},
                           {"pinchX", center.dx},
                           {"pinchY", center.dy},
                           {"pinchVectorX", vector.dx},
                           {"pinchVectorY", vector.dy}});
}

ui::Json PDFViewport::didChangeViewMessage() const {
  return ui::Json::object({{"_name", "/DidChangeView"},
                           {"target", ""},
                           {"zoom", _zoom},
                           {"pixelRatio", _pixelRatio},
                           {"width", _viewSize.width},
                           {"height", _viewSize.height},
                           {"x", _position.dx},
                           {"y", _position.dy}});
}

// The way out for zoom and pinch changes. A single NaN or infinite value drops the whole message,
// so the engine keeps its last finite view; the error is logged once per app context, since a bad
// value would tend to repeat with each input event.
void PDFViewport::sendViewportMessage() {
  const Offset center = _pinchCenter.value_or(Offset{});
  const Offset vector = _pinchVector.value_or(Offset{});
  for (double value : {_zoom, _position.dx, _position.dy, center.dx, center.dy, vector.dx, vector.dy}) {
    if (std::isfinite(value)) continue;
    AppContext* state = currentAppContext();
    if (state && !state->nonFiniteViewportLogged) {
      state->nonFiniteViewportLogged = true;
      Logger::error("[viewport] non-finite viewport: zoom=" + formatDouble(_zoom) + " position=" +
                    pointText(_position) + " pinch=" + pointText(_pinchCenter) + "/" + pointText(_pinchVector));
    }
    return;
  }
  ui::Json viewport = viewportMessage();
  // During doResize the viewport travels inside "/DidChangeView", so the engine gets the new size
  // and the zoom fitted to it in one message.
  if (_inSizeChange) {
    ui::Json message = didChangeViewMessage();
    message.set("viewport", std::move(viewport));
    send(std::move(message));
  } else {
    send(std::move(viewport));
  }
}

// Scrolling sends position and size without the pinch data. The sync timer starts over with each
// scroll, so the position is taken back from the engine only after scrolling pauses for
// kPositionSyncDelay.
void PDFViewport::onScrollTo() {
  cancelTimer(_positionSyncTimer);
  send(didChangeViewMessage());
  startPositionSyncTimer();
}

void PDFViewport::startPositionSyncTimer() {
  cancelTimer(_positionSyncTimer);
  _positionSyncTimer = ui::EventLoop::require().addTimer(kPositionSyncDelay, [this, alive = _alive] {
    // The callback holds its own copy of the _alive pointer, so the flag can be read even when the
    // viewport is gone. Nothing of this may be touched before the test.
    if (!*alive) return;
    _positionSyncTimer.reset();
    onPositionSync();
  });
}

void PDFViewport::onPositionSync() {
  // Before the first frame there is nothing to adopt, and the timer is not started again here.
  if (!didReceiveFirstFrame()) return;
  // A frame that came before the last change of view was sent shows an older place: taking its
  // position would move the view back. A slow engine's frame is waited for.
  if (const auto sent = _channel.getSendTime(); sent && *sent > _lastFrameTime) {
    startPositionSyncTimer();
    return;
  }
  const ViewportFrame f = frame();
  // Our position counts from the start of the empty space, the frame's origin from the document's
  // corner. With origin.dy 300 and space.dy 20 the position is 320; with -20 and 20 it is 0.
  // setFrame's log uses the same sum.
  setPositionSilently(f.origin + f.space);
  _zoom = f.zoom;
}

void PDFViewport::invalidate() { send(ui::Json::object({{"_name", "/Paint.Invalidate"}})); }

void PDFViewport::onPagesChanged() {
  // Versions 0 and 1 return early; from version 2 on, a change of page dimensions raises the
  // document size version and asks for a repaint.
  if (_document.dimensionsVersion().value() <= 1) return;
  bump(_documentSizeVersion);
  invalidate();
}

// Returns whether the message was taken. A "goToPage" without an integer page is still taken,
// though nothing moves, whereas a "/Frame" lacking one of its numbers or its "extra" object
// returns false and leaves the current frame in place.
bool PDFViewport::handleMessage(const ui::Json& message) {
  const std::string name = message["_name"].stringOr("");
  if (name == "goToPage") {
    const ui::Json& page = message["page"];
    if (page.isInt()) goToPage(static_cast<int>(page.asInt()));
    return true;
  }
  if (name == "setScrollPosition") {
    setPosition({message["x"].doubleOr(0), message["y"].doubleOr(0)});
    return true;
  }
  if (name == "scrollBy") {
    scrollBy({message["x"].doubleOr(0), message["y"].doubleOr(0)});
    return true;
  }
  if (name == "/Frame") {
    const auto ratio = numberOf(message, "pixelRatio");
    const auto zoom = numberOf(message, "zoom");
    const auto x = numberOf(message, "x");
    const auto y = numberOf(message, "y");
    const ui::Json& extra = message["extra"];
    if (!ratio || !zoom || !x || !y || !extra.isObject()) return false;
    setFrame({*zoom, {*x, *y}, {extra["spaceLeft"].doubleOr(0), extra["spaceTop"].doubleOr(0)}});
    return true;
  }
  return false;
}

void PDFViewport::setFrame(ViewportFrame frame) {
  _frameNotifier.setValue(frame);
  const ui::Duration now = ui::EventLoop::require().now();
  ui::Duration since = _lastFrameTime;
  // The wait is measured from the later of the last frame and the last send. With a frame at 100
  // ms, a send at 140 and this frame at 165, the log says 25 ms. This has to be worked out before
  // _lastFrameTime is overwritten below.
  if (auto sent = _channel.getSendTime()) since = std::max(since, *sent);
  logDebug("[" + clockText(true) + "] FRAME: " + frame.toString() + ", takes: " +
           std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count()) + " ms");
  // onPositionSync compares this with the send time to decide whether the frame is recent enough
  // to adopt.
  _lastFrameTime = now;
  if (logsShownView()) {
    // What the frame shows, for a program test that follows the view from outside.
    const Offset shown = frame.origin + frame.space;
    // Dividing by zoom turns view pixels into document units: at zoom 2, y 600 and height 800
    // become 300 and 400.
    const Rect area = Rect::fromLTWH(shown.dx / frame.zoom, shown.dy / frame.zoom, _viewSize.width / frame.zoom,
                                     _viewSize.height / frame.zoom);
    logWarn("[view] y=" + formatDouble(shown.dy) + " page=" + std::to_string(mostVisiblePageIn(area)) +
            " zoom=" + formatDouble(frame.zoom) + " height=" + formatDouble(_viewSize.height));
  }
  updateVisiblePages();
}

void PDFViewport::updateVisiblePages() {
  // A frame with no counted change since the last pass costs no page search. The count is cleared
  // first, so changes made from here on are left for the next frame.
  if (_changeCount == 0) return;
  _changeCount = 0;
  const int first = computeFirstVisiblePage();
  const int last = computeLastVisiblePage();
  if (first != _firstVisiblePage || last != _lastVisiblePage) {
    _firstVisiblePage = first;
    _lastVisiblePage = last;
    bump(_visiblePagesVersion);
  }
  // Scheduled even if the first and last page stayed the same, because the most visible page can
  // change within the same range.
  scheduleMostVisiblePageTimer();
}

// Limits how often the page is computed without postponing it: calls during a pending timer only
// set a flag, which leads to one more run afterwards. Five calls in one delay thus give two runs,
// and the last one sees the final view.
void PDFViewport::scheduleMostVisiblePageTimer() {
  if (_mostVisibleTimer) {
    _mostVisibleAgain = true;
    return;
  }
  _mostVisibleTimer = ui::EventLoop::require().addTimer(kMostVisibleDelay, [this, alive = _alive] {
    if (!*alive) return;
    // Must be cleared before the schedule call below, which would otherwise take the timer as
    // pending and only set the flag.
    _mostVisibleTimer.reset();
    updateMostVisiblePage();
    if (_mostVisibleAgain) {
      _mostVisibleAgain = false;
      scheduleMostVisiblePageTimer();
    }
  });
}

void PDFViewport::updateMostVisiblePage() {
  const int page = computeMostVisiblePage();
  if (page == _mostVisiblePageNotifier.value()) return;
  logDebug("[" + std::to_string(_logSequence++) + "]][" + clockText(false) +
           "] mostVisiblePage changed: " + std::to_string(page));
  _mostVisiblePageNotifier.setValue(page);
}

void PDFViewport::setTwoUpView(bool enabled) {
  if (enabled == _twoUpView) return;
  _twoUpView = enabled;
  sendTwoUpView();
}

// Sends the mode first, then a viewport message that repeats it in its layoutOptions. doResize
// calls this as well, for a mode chosen before the first size was known.
void PDFViewport::sendTwoUpView() {
  send(ui::Json::object({{"_name", "setTwoUpView"}, {"enableTwoUpView", _twoUpView}}));
  sendViewportMessage();
}

// Resize

void PDFViewport::resize(Size size, double pixelRatio) {
  if (size == _viewSize && pixelRatio == _pixelRatio) {
    // A pending size from within the debounce would otherwise replace the one that holds again.
    cancelTimer(_resizeTimer);
    logDebug("[resize] NotChanged, Size(" + formatDouble(size.width) + ", " + formatDouble(size.height) + ")/" +
             formatDouble(pixelRatio));
    return;
  }
  // The first size is applied at once, since no fitting has been done yet; later sizes wait until
  // kResizeDelay passes without a new one.
  if (_awaitingFirstSize) {
    doResize(size, pixelRatio);
    return;
  }
  cancelTimer(_resizeTimer);
  _resizeTimer = ui::EventLoop::require().addTimer(kResizeDelay, [this, alive = _alive, size, pixelRatio] {
    if (!*alive) return;
    _resizeTimer.reset();
    doResize(size, pixelRatio);
  });
}

void PDFViewport::doResize(Size size, double pixelRatio) {
  _viewSize = size;
  _pixelRatio = pixelRatio;
  // Makes the messages sent while fitting carry the new size. The flag must fall on an exception
  // too, or later zooms would keep going out as size changes.
  _inSizeChange = true;
  try {
    switch (_fittingType) {
      case FittingType::fitPage: fitToPageInternal(false); break;
      case FittingType::fitWidth: fitToWidth(); break;
      case FittingType::fitHeight: fitToHeightInternal(false); break;
      case FittingType::none: fitToNone(); break;
    }
  } catch (...) {
    _inSizeChange = false;
    throw;
  }
  _inSizeChange = false;
  // Reads _awaitingFirstSize before the next line clears it, so this runs for the first size only.
  if (_awaitingFirstSize && _twoUpView) sendTwoUpView();
  _awaitingFirstSize = false;
  // Listeners of the size version run in a later turn of the event loop, after this call has
  // finished.
  ui::EventLoop::require().post([this, alive = _alive] {
    if (*alive) bump(_sizeVersion);
  });
}

// Pinch

bool PDFViewport::validScale(double scale) {
  // Also repairs the stored scale, which onZoomUpdate and onZoomEnd divide by; so call this before
  // either division.
  if (!std::isfinite(_lastPinchScale) || _lastPinchScale <= 0) _lastPinchScale = 1;
  return std::isfinite(scale) && scale > 0;
}

void PDFViewport::onZoomStart(Offset focal) {
  _pinchPhase = 1;
  _lastPinchScale = 1;
  // The document point under the fingers: focal 100 and position 300 at zoom 2 give 200.
  _pinchAnchor = (focal + _position) / _zoom;
  // If the document is no wider than the view, the anchor is taken again once zooming makes it
  // wider.
  _captureAnchor = zoomedDocumentSize().width <= _viewSize.width;
  _pinchStart = focal;
}

void PDFViewport::onZoomUpdate(Offset focal, double scale) {
  if (!validScale(scale)) return;
  zoomStep([&] {
    _pinchPhase = scale > 1 ? 3 : 2;
    if (_pinchStart) _pinchVector = focal - *_pinchStart;
    // scale is the total since the pinch began, while the zoom needs the step: from 1.2 to 1.5 the
    // factor is 1.25.
    const double factor = scale / _lastPinchScale;
    if (_document.size().width * clampZoom(_zoom * factor) <= _viewSize.width) {
      _pinchCenter = Offset{_viewSize.width / 2, _viewSize.height / 2};
    } else {
      _pinchCenter = focal;
      if (_captureAnchor) {
        // Still uses the zoom and position from before this step, so it has to come before
        // setPinchZoomInternal.
        _pinchAnchor = (focal + _position) / _zoom;
        _captureAnchor = false;
      }
    }
    setPinchZoomInternal(focal, factor);
    onChanged();
    _lastPinchScale = scale;
  });
}

void PDFViewport::onZoomEnd(Offset focal, double scale) {
  // An unusable final scale falls back to the last one, giving factor 1: the pinch ends without a
  // jump.
  if (!validScale(scale)) scale = _lastPinchScale;
  zoomStep([&] {
    _pinchPhase = 4;
    _pinchCenter = focal;
    setPinchZoomInternal(focal, scale / _lastPinchScale);
    onChanged();
  });
  // Cleared only after zoomStep, as messages built during it read these fields.
  _pinchPhase = 0;
  _pinchVector.reset();
  _pinchCenter.reset();
  _pinchStart.reset();
  startPositionSyncTimer();
}

}  // namespace vellora
