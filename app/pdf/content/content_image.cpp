/*
 * Keeps an image's two rectangles in step: the whole picture, held by the base class, and the
 * visible part, held as fractions of it. Frame changes, crops and engine replies pass through
 * setVisibleRect() and visibleRect(), while rect() reports the visible part to the rest of the
 * editor. A crop starts with startCrop(), narrows a pending rectangle as the handles are dragged,
 * and ends in submitCrop() or cancelCrop(). Export and transparency questions go straight to the
 * engine as messages carrying the element's id and page.
 */
#include "app/pdf/content/content_image.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/base/json_ex.h"
#include "app/base/temp_path.h"
#include "app/pdf/content/content_types.h"
#include "app/pdf/document.h"
#include "app/pdf/drag_session.h"
#include "app/pdf/editor.h"
#include "app/pdf/pdf_page.h"

namespace vellora {
namespace {

const char* const kCropHandleNames[] = {"none", "topLeft", "topRight", "bottomLeft", "bottomRight"};

bool hasArea(const Rect& r) { return r.width() > 0 && r.height() > 0; }

bool isFinite(const Rect& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

}  // namespace

// Properties are read back through the member, because the parameter of the same name has already
// been moved into the base.
ContentImage::ContentImage(Bucket& bucket, ui::Json properties)
    : ContentElement(ContentTypes::image(), bucket, std::move(properties)),
      _rotation(static_cast<int>(std::as_const(this->properties)["degrees"].intOr(0))) {
  const ui::Json& crop = std::as_const(this->properties)["cropRegion"];
  if (crop.isArray()) setVisibleRect(JSONRect::fromJSON(crop));
}

// Example: with the whole image spanning x 100 to 300 and the visible part starting at 150, the
// stored left is 50 / 200 = 0.25. An image without width or height keeps its earlier fraction,
// which avoids a division by zero.
void ContentImage::setVisibleRect(const Rect& visible) {
  const Rect whole = ContentElement::rect();
  const double w = whole.width(), h = whole.height();
  if (!(w > 0 && h > 0)) return;
  _visibleFraction = Rect::fromLTRB((visible.left - whole.left) / w, (visible.top - whole.top) / h,
                                    (visible.right - whole.left) / w, (visible.bottom - whole.top) / h);
}

std::optional<Rect> ContentImage::visibleRect() const {
  if (!_visibleFraction) return std::nullopt;
  const Rect whole = ContentElement::rect();
  const Rect& f = *_visibleFraction;
  return Rect::fromLTRB(whole.left + f.left * whole.width(), whole.top + f.top * whole.height(),
                        whole.left + f.right * whole.width(), whole.top + f.bottom * whole.height());
}

Rect ContentImage::rect() const { return visibleRect().value_or(ContentElement::rect()); }

void ContentImage::setRect(const Rect& target) {
  const std::optional<Rect> visible = visibleRect();
  if (!visible) {
    ContentElement::setRect(target);
    return;
  }
  // A non-finite target would spoil the stored frame, and an equal one would cause a needless
  // change.
  if (!isFinite(target) || target == *visible) return;
  Matrix transform;
  // The transform taking the visible part to the target is applied to the whole image, so the
  // fractions stay valid. Example on one axis: whole 0 to 200, visible 50 to 100, target 100 to
  // 200 doubles the scale; the whole becomes 0 to 400, and its part from 0.25 to 0.5 is again 100
  // to 200.
  transform.matchRects(target, *visible);
  attributes().setRect(transform.transformRect(ContentElement::rect()));
}

ui::Json ContentImage::request(const char* name) const {
  return ui::Json::object({{"_name", name}, {"id", id()}, {"pageId", page().pageId}});
}

ui::Future<bool> ContentImage::exportTo(const std::string& filePath) {
  ui::Json message = request("/Export");
  message.set("filePath", filePath);
  message.set("saveAsBMP", false);
  const NativeMessage reply = co_await postMessage(std::move(message));
  co_return !elementReplyFailed(reply);
}

ui::Future<bool> ContentImage::hasAlphaChannel() {
  ui::Json message = request("/HasAlphaChannel");
  const NativeMessage reply = co_await postMessage(std::move(message));
  co_return !elementReplyFailed(reply) && reply["alpha"] == ui::Json(true);
}

ui::Future<std::string> ContentImage::copy() {
  const std::string path = generateUniqueTemporaryPath();
  const bool exported = co_await exportTo(path);
  co_return exported ? path : std::string();
}

ui::Future<void> ContentImage::replace(const std::string& filePath) {
  return updateAndCommit(ui::Json::object({{"filePath", filePath}}));
}

ui::Future<void> ContentImage::rotate(int degrees) {
  // The engine takes the absolute angle, so the running total is sent: two calls with 90 send 90
  // and then 180.
  _rotation += degrees;
  return updateAndCommit(ui::Json::object({{"degrees", _rotation}}));
}

void ContentImage::startCrop() {
  _pendingCrop = rect();
  page().document.editor().startEditSelectedElement();
  notifyListeners();
}

Rect ContentImage::croppingRect() const {
  if (_pendingCrop) return *_pendingCrop;
  return rect();
}

Rect ContentImage::croppingScreenRect() const { return pageToViewportRect(croppingRect()); }

void ContentImage::setCroppingRect(const Rect& r) {
  const Rect visible = rect();
  if (!isFinite(r) || !hasArea(r)) return;
  // The limit is the visible part, not the previous pending rectangle, so a handle dragged inwards
  // can go back out as far as the crop's starting frame. An empty intersection leaves the pending
  // rectangle as it was.
  const Rect next = visible.intersect(r);
  if (!hasArea(next)) return;
  _pendingCrop = next;
  notifyListeners();
}

// Existing handles are moved rather than rebuilt, since a running drag session holds a pointer to
// its handle.
const std::vector<std::unique_ptr<DraggableArea>>& ContentImage::cropHandles() {
  const Rect pending = croppingRect();
  for (const char* name : kCropHandleNames) {
    auto existing = std::find_if(_cropHandles.begin(), _cropHandles.end(),
                                 [&](const std::unique_ptr<DraggableArea>& area) { return area->name() == name; });
    if (existing != _cropHandles.end()) {
      (*existing)->setRect(pending);
    } else {
      _cropHandles.push_back(DraggableArea::create(name, pending, page(), 0, kCropHandleRadius));
    }
  }
  return _cropHandles;
}

std::shared_ptr<DragSession> ContentImage::createCropDragSession(DraggableArea& handle) {
  // The session can outlive the image, so the shared flag is tested before the image is touched.
  auto follow = [this, alive = aliveFlag()](DragSession& session) {
    if (*alive) setCroppingRect(session.rect);
  };
  return DragSession::create({.area = &handle, .onDragEnd = follow, .onDragUpdate = follow, .rect = croppingRect()});
}

void ContentImage::cancelCrop() {
  _pendingCrop.reset();
  ui::unawaited(page().document.editor().endEditSelectedElement());
  notifyListeners();
}

ui::Future<void> ContentImage::submitCrop() {
  // The fraction must be stored before the pending rectangle is cleared; rect() then yields the
  // new crop, which is what gets sent as "cropRegion".
  if (_pendingCrop) setVisibleRect(*_pendingCrop);
  _pendingCrop.reset();
  ui::unawaited(page().document.editor().endEditSelectedElement());
  const Rect visible = rect();
  ui::Future<void> committed = updateAndCommit(ui::Json::object({{"cropRegion", JSONRect::toJSON(visible)}}));
  buildDraggableAreas();
  notifyListeners();
  return committed;
}

void ContentImage::onUpdateReply(const ui::Json& data) {
  // The engine moves the visible part along when it turns the image.
  const ui::Json& crop = data["props"]["cropRegion"];
  // While a crop is pending the visible part stays fixed, because setCroppingRect() uses it as its
  // limit.
  if (crop.isArray() && !_pendingCrop) setVisibleRect(JSONRect::fromJSON(crop));
}

std::string ContentImage::logText() const { return "[Para][" + std::to_string(id()) + "] " + rectToString(rect()); }

}  // namespace vellora
