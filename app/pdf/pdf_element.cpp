/*
 * Carries changes to page elements between their local properties and the engine, and keeps the
 * list of elements of one domain on a page. Setting an attribute stores it, can record an undo
 * step and sends an "/Update"; the engine's answer is merged back into the properties and the drag
 * areas follow. A bucket loads its elements on demand, owns them until it is destroyed, and
 * inserts, deletes or restores them in the engine. Replies and undo steps can arrive after an
 * element or bucket is gone, so they hold a shared flag that the destructor clears, and test it
 * first.
 */
#include "app/pdf/pdf_element.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/base/json_ex.h"
#include "app/pdf/document.h"
#include "app/pdf/drag_session.h"
#include "app/pdf/editor.h"
#include "app/pdf/pdf_page.h"
#include "app/pdf/viewport.h"

namespace vellora {
namespace {

const std::string kAnnotationDomain = "ANNOTATION";
const std::string kContentDomain = "CONTENT";

// Once per module instance, the first non-finite rect is worth a report.
bool reportedNaNRect = false;

bool rectIsFinite(const Rect& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

std::string failedReplyWarning(const ElementType& kind, const std::string& name, const NativeMessage& reply) {
  return "[" + kind.key + "] " + name + " 失败,跳过回复处理: " + reply.toString();
}

ui::Future<void> readyFuture() { return ui::Future<void>::value(); }

}  // namespace

const char* attributeName(Attribute attribute) {
  switch (attribute) {
    case Attribute::rect: return "rect";
    case Attribute::color: return "color";
    case Attribute::thickness: return "thickness";
    case Attribute::ending: return "ending";
    case Attribute::text: return "text";
  }
  return "";
}

ui::Json PropSource::get(const std::string& key) const {
  if (_map) {
    const ui::Json& value = (*_map)[key];
    if (!value.isNull()) return value;
  }
  if (_read) return _read(key);
  return nullptr;
}

ui::Json PropSource::set(const std::string& key, ui::Json value) {
  if (_map) {
    _map->set(key, value);
    return value;
  }
  return _write(key, std::move(value));
}

bool PropSource::has(const std::string& key) const {
  if (_map) return _map->contains(key);
  return _test && _test(key);
}

// The old value has to be read before setValueImpl overwrites it, because the undo entry and the
// invalid area are built from it. onChange runs before the listeners, so the element has handled
// the change by the time they hear of it.
void AttributeSet::setValue(Attribute attribute, ui::Json value) {
  const ui::Json oldValue = getValue(attribute);
  ui::Json changed = setValueImpl(attribute, value);
  if (onChange) onChange(attribute, oldValue, value, std::move(changed));
  notifyListeners();
}

std::optional<Rect> AttributeSet::rect() const {
  const ui::Json value = getValue(Attribute::rect);
  if (!value.isArray()) return std::nullopt;
  return JSONRect::fromJSON(value);
}

void AttributeSet::setRect(const Rect& rect) { setValue(Attribute::rect, JSONRect::toJSON(rect)); }

std::optional<double> AttributeSet::thickness() const { return jsonDouble(getValue(Attribute::thickness)); }

std::optional<ui::Color> AttributeSet::color() const {
  const ui::Json value = getValue(Attribute::color);
  if (!value.isInt()) return std::nullopt;
  // The value is cut to 32 bits, so a signed integer and its unsigned form give the same color:
  // -16777216 and 4278190080 both become 0xFF000000.
  return ui::Color(static_cast<std::uint32_t>(value.asInt()));
}

std::optional<EndingAttribute> AttributeSet::ending() const { return EndingAttribute::fromJson(getValue(Attribute::ending)); }

std::optional<TextAttribute> AttributeSet::text() const { return TextAttribute::fromJsonOrNone(getValue(Attribute::text)); }

// A reply without "_success" passes, while an "_error" key fails it even beside a true "_success".
// An empty reply passes too, so a caller that needs a real answer must also test isEmpty().
bool elementReplyFailed(const NativeMessage& reply) {
  return !reply["_success"].boolOr(true) || reply.map().contains("_error");
}

// Anything but a JSON object is replaced by an empty one, so later reads and writes by key have an
// object to work on; id() is then 0.
PDFElement::PDFElement(const ElementType& kind, Bucket& bucket, ui::Json properties)
    : kind(kind), bucket(bucket), properties(properties.isObject() ? std::move(properties) : ui::Json::object()) {}

PDFElement::~PDFElement() { *_alive = false; }

// Has to be called from the derived constructor or later: attributes() is pure virtual here, and
// the derived attribute set must exist first.
void PDFElement::connectAttributes() {
  attributes().onChange = [this](Attribute a, const ui::Json& oldValue, const ui::Json& newValue, ui::Json changed) {
    onAttributeSet(a, oldValue, newValue, std::move(changed));
  };
}

Rect PDFElement::rect() const {
  // attributes() is not const, hence the cast. A kind without a rect attribute, or with a value
  // that is not an array, falls back to the stored "rect" property.
  auto r = const_cast<PDFElement*>(this)->attributes().rect();
  return r ? *r : JSONRect::fromJSON(properties["rect"]);
}

PDFPage& PDFElement::page() const { return bucket.page; }

namespace {

PDFViewport* viewportOf(const PDFElement& element) { return element.page().document.editor().viewport(); }

// Without a viewport the page's own origin is added: a rect at (10, 20) on a page whose top left
// is (0, 800) lands at (10, 820).
Rect pageToDocumentRect(const PDFElement& element, const Rect& pageRect) {
  PDFViewport* viewport = viewportOf(element);
  return viewport ? viewport->pageToDocumentRect(pageRect, element.page()) : pageRect.shift(element.page().rect.topLeft());
}

}  // namespace

Rect PDFElement::documentRect() const { return pageToDocumentRect(*this, rect()); }

Rect PDFElement::pageToViewportRect(const Rect& pageRect) const {
  PDFViewport* viewport = viewportOf(*this);
  const Rect inDocument = pageToDocumentRect(*this, pageRect);
  if (!viewport || !viewport->didReceiveFirstFrame()) return inDocument;
  return viewport->documentToViewportRect(inDocument);
}

Rect PDFElement::globalRect() const {
  const Rect inView = viewportRect();
  PDFViewport* viewport = viewportOf(*this);
  if (!viewport) return inView;
  return Rect::fromOffsetSize(viewport->viewportToGlobal(inView.topLeft()), inView.size());
}

bool PDFElement::isVisible() const {
  PDFViewport* viewport = viewportOf(*this);
  if (!viewport) return false;
  const Rect shown = documentRect().intersect(viewport->viewportDocumentRect());
  // A rect that merely touches the edge of the view counts as hidden. With the view spanning 0 to
  // 100, an element from 90 to 120 overlaps by 10, one from 100 to 120 by 0.
  return shown.width() > 0 && shown.height() > 0;
}
ElementHost& PDFElement::host() const { return bucket.host; }
const std::string& PDFElement::domain() const { return bucket.domain(); }
bool PDFElement::isSelected() const { return host().selectedElement() == this; }
bool PDFElement::isEditing() const { return isSelected() && host().isEditingSelection(); }
bool PDFElement::isInserting() const { return host().isInsertingElement(*this); }
std::string PDFElement::className() const { return runtimeTypeName(typeid(*this)); }
std::string PDFElement::toString() const { return className() + "#" + std::to_string(id()); }

void PDFElement::resetNaNReportForTesting() { reportedNaNRect = false; }

void PDFElement::setRect(const Rect& r) {
  // The finite test comes first because NaN is unequal even to itself and would slip past the
  // equality test below into the engine request. The first such rect is reported, later ones are
  // dropped silently.
  if (!rectIsFinite(r)) {
    if (!reportedNaNRect) {
      reportedNaNRect = true;
      RectHasNaNError error(r);
      Logger::captureException(error, error.stackTrace());
    }
    return;
  }
  if (r == rect()) return;
  attributes().setRect(r);
}

void PDFElement::onAttributeSet(Attribute attribute, const ui::Json& oldValue, const ui::Json&, ui::Json changed) {
  if (recordsAttributeUndo()) {
    // The entry restores through setValue, so an undo also sends "/Update" and pushes an entry of
    // its own with the value it replaced.
    host().elementUndoManager().push("Change " + className(), [this, alive = _alive, attribute, oldValue](const std::string&) {
      if (*alive) attributes().setValue(attribute, oldValue);
      return readyFuture();
    });
  }
  // An open collection makes nested calls gather instead of send: an onAttributeChanged override
  // that calls updateAndCommit or addPendingChanges adds its properties here, and they go out in
  // the same request. On equal keys the gathered value wins.
  _pendingChanges = ui::Json::object();
  onAttributeChanged(attribute);
  if (!changed.isObject()) changed = ui::Json::object();
  for (const auto& [key, value] : _pendingChanges->asObject()) changed.set(key, value);
  // The collection must be closed before updateAndCommit below, which would otherwise merge into
  // it and send nothing.
  _pendingChanges.reset();
  Rect invalid = rect();
  // A rect change has to cover both the old and the new place. Moving horizontally from 10..20 to
  // 30..40 gives 10..40, and the margin of 2 makes it 8..42.
  if (attribute == Attribute::rect && oldValue.isArray()) invalid = JSONRect::fromJSON(oldValue).expandToInclude(invalid);
  invalid = invalid.inflate(2);
  ui::unawaited(updateAndCommit(std::move(changed), [invalid](ui::Json& request) {
    request.set("invalidRect", JSONRect::toJSON(invalid));
  }));
  notifyListeners();
}

void PDFElement::addPendingChanges(const ui::Json& props) {
  if (!_pendingChanges || !props.isObject()) return;
  for (const auto& [key, value] : props.asObject()) _pendingChanges->set(key, value);
}

ui::Future<void> PDFElement::updateAndCommit(ui::Json props, std::function<void(ui::Json&)> modifier) {
  if (deleted) {
    logError("Element was deleted!\n" + className() + "\n\n" + StackTrace::current().toString());
    return readyFuture();
  }
  if (id() == 0) {
    logWarn("[element] 元素没有有效 id,跳过 /Update: " + kind.key);
    return readyFuture();
  }
  // During an attribute change the properties join that change's request. The modifier is not run
  // here, since the outer call supplies its own.
  if (_pendingChanges) {
    addPendingChanges(props);
    return readyFuture();
  }
  if (!props.isObject()) props = ui::Json::object();
  ui::Json request = ui::Json::object({{"_name", "/Update"}, {"_handler", domain()}, {"pageId", page().pageId}, {"id", id()}});
  // An element still being inserted keeps its size as it is; otherwise a 3 by 20 rect goes out as
  // 8 by 20 with its top left unchanged. The raise applies to the request alone: the stored rect
  // follows when the engine answers with one.
  if (isInserting()) {
    request.set("isInserting", true);
  } else if (props.contains("rect")) {
    Rect r = JSONRect::fromJSON(props["rect"]);
    r = Rect::fromLTWH(r.left, r.top, std::max(r.width(), kMinimumSize), std::max(r.height(), kMinimumSize));
    props.set("rect", JSONRect::toJSON(r));
  }
  std::vector<std::string> changedKeys;
  for (const auto& [key, value] : props.asObject()) changedKeys.push_back(key);
  request.set("props", std::move(props));
  if (modifier) modifier(request);
  willCommitUpdate();
  return commit(this, _alive, std::move(request), std::move(changedKeys));
}

// Static, with the flag held by value in the coroutine, because the element may be destroyed while
// the reply is awaited; self must not be touched after the wait until the flag has been read. A
// failed reply leaves the local properties as they are.
ui::Future<void> PDFElement::commit(PDFElement* self, std::shared_ptr<bool> alive, ui::Json request,
                                    std::vector<std::string> changedKeys) {
  NativeMessage reply = co_await self->postMessage(std::move(request));
  if (!*alive) co_return;
  if (elementReplyFailed(reply)) {
    self->logWarn(failedReplyWarning(self->kind, "/Update", reply));
    co_return;
  }
  const ui::Json& data = reply["data"];
  if (!data.isObject()) co_return;
  const ui::Json& props = data["props"];
  // What the engine settled may differ from what was asked (a turn moves the rect): the marks of a
  // selected element follow only when told.
  bool settledOtherwise = false;
  if (props.isObject()) {
    for (const auto& [key, value] : props.asObject()) {
      if (std::find(changedKeys.begin(), changedKeys.end(), key) == changedKeys.end()) changedKeys.push_back(key);
      // The comparison has to come before updateLocal writes the reply into properties, after
      // which no difference would be left to find.
      if (std::as_const(self->properties)[key] != value) settledOtherwise = true;
    }
    self->updateLocal(props);
  }
  if (std::find(changedKeys.begin(), changedKeys.end(), "rect") != changedKeys.end()) self->buildDraggableAreas();
  self->onUpdateReply(data);
  if (settledOtherwise) self->notifyListeners();
}

ui::Future<NativeMessage> PDFElement::postMessage(ui::Json request) {
  return host().postElementRequest(std::move(request), kind.handler, &kind);
}

void PDFElement::updateLocal(const ui::Json& props) {
  if (!props.isObject()) return;
  for (const auto& [key, value] : props.asObject()) properties.set(key, value);
}

// Stores the rect directly instead of going through setRect, so it causes no undo entry, request
// or notification.
void PDFElement::onNativeRectUpdated(const Rect& r) {
  properties.set("rect", JSONRect::toJSON(r));
  buildDraggableAreas();
}

// Existing areas are moved, not remade, because a running drag session holds a pointer to its
// area. The body name "none" drops the body; a handle whose maker returns nothing is asked for
// again on the next call.
void PDFElement::buildDraggableAreas() {
  const DraggableAreaFactory* create = host().draggableAreaFactory();
  if (!create || !*create) return;
  const Rect r = rect();
  const std::string bodyName = draggableBodyName();
  if (bodyName == "none") {
    _bodyArea.reset();
  } else if (_bodyArea) {
    _bodyArea->setRect(r);
  } else {
    _bodyArea = makeDraggableArea(bodyName, r);
  }
  // A click on the body belongs to the element's selection, unless the element's area takes it.
  if (_bodyArea && !_bodyArea->onClick) _bodyArea->onClick = [](Offset) {};
  for (const std::string& name : draggableHandleNames()) {
    auto existing = std::find_if(_handleAreas.begin(), _handleAreas.end(),
                                 [&](const std::unique_ptr<DraggableArea>& area) { return area->name() == name; });
    if (existing != _handleAreas.end()) {
      (*existing)->setRect(r);
    } else if (auto area = makeDraggableArea(name, r)) {
      _handleAreas.push_back(std::move(area));
    }
  }
}

std::unique_ptr<DraggableArea> PDFElement::makeDraggableArea(const std::string& name, const Rect& r) {
  return (*host().draggableAreaFactory())(name, r, page(), itemPaddingForDragging());
}

void PDFElement::resetDraggableAreas() {
  _bodyArea.reset();
  _handleAreas.clear();
}

DraggableArea* PDFElement::draggableBody() {
  if (!_bodyArea) buildDraggableAreas();
  return _bodyArea.get();
}

void PDFElement::move(Direction direction) {
  switch (direction) {
    case Direction::left: onMoved({-1, 0}); break;
    case Direction::right: onMoved({1, 0}); break;
    case Direction::up: onMoved({0, -1}); break;
    case Direction::down: onMoved({0, 1}); break;
  }
}

std::shared_ptr<DragSession> PDFElement::createDragSession(DraggableArea& area) {
  // The element may go while its gesture runs (its page is dropped): then its steps do nothing.
  auto step = [this, alive = _alive](void (PDFElement::*run)(DragSession&)) {
    return [this, alive, run](DragSession& session) {
      if (*alive) (this->*run)(session);
    };
  };
  // The steps go through pointers to virtual methods, so a derived class's overrides of the three
  // drag hooks are the ones that run.
  return DragSession::create({.area = &area,
                              .onDragEnd = step(&PDFElement::onDragEnd),
                              .onDragStart = step(&PDFElement::onDragStart),
                              .onDragUpdate = step(&PDFElement::onDragUpdate),
                              .rect = rect(),
                              .keepAspectRatio = keepAspectRatio()});
}

void PDFElement::onDragUpdate(DragSession& session) { setRect(session.rect); }

void PDFElement::onDragEnd(DragSession& session) { recordDragUndo(session.startRect, session.areaName()); }

void PDFElement::recordDragUndo(const Rect& start, const std::string& areaName) {
  const Rect now = rect();
  if (now.left == start.left && now.top == start.top && now.width() == start.width() && now.height() == start.height()) return;
  const std::string label = std::string(areaName == "move" ? "Move " : "Resize ") + bucket.mode() + " " + kind.key;
  host().elementUndoManager().push(label, [this, alive = _alive, start](const std::string&) {
    if (*alive) setRect(start);
    return readyFuture();
  });
}

ui::Future<void> PDFElement::remove() {
  // Ending the edit waits on the host, so the element may be gone or already deleted afterwards;
  // both are checked before going on. Setting deleted ahead of the bucket's request makes a second
  // call stop here.
  if (isEditing()) {
    auto alive = _alive;
    co_await host().endEditSelectedElement();
    if (!*alive) co_return;
  }
  if (deleted) co_return;
  deleted = true;
  co_await bucket.remove(*this, true);
}

ui::Future<void> PDFElement::deleteNoUndo() {
  deleted = true;
  return bucket.remove(*this, false);
}

ui::Future<void> PDFElement::undelete() {
  if (!deleted) return readyFuture();
  deleted = false;
  return bucket.undelete(*this);
}

void PDFElement::handleInsertReply(const NativeMessage& reply) {
  if (elementReplyFailed(reply)) {
    logWarn(failedReplyWarning(kind, "/Insert", reply));
    return;
  }
  inserted = true;
  const ui::Json& data = reply["data"];
  // The merge matters for the id: id() reads it from properties, and "/Update", "/Delete" and
  // "/Undelete" are skipped while it is 0.
  if (data.isObject()) updateLocal(data["props"]);
  onDidInsert();
}

Bucket::Bucket(ElementHost& host, PDFPage& page, bool annotation, Decoder decoder)
    : host(host), page(page), annotation(annotation), _decoder(std::move(decoder)) {}

// Clearing the flag first stops pending coroutines and undo entries. The host is told while the
// elements still exist, since _owned is destroyed only after this body has run.
Bucket::~Bucket() {
  *_alive = false;
  host.onBucketDisposed(*this);
}

const std::string& Bucket::domain() const { return annotation ? kAnnotationDomain : kContentDomain; }

ui::Future<void> Bucket::load() {
  co_await ensureLoaded();
}

ui::Future<void> Bucket::loadImpl() { return loadElements(this, _alive); }

// Static for the same reason as PDFElement::commit: the bucket may be destroyed during the wait.
ui::Future<void> Bucket::loadElements(Bucket* self, std::shared_ptr<bool> alive) {
  ui::Json request = ui::Json::object({{"_name", "/Load"}, {"pageId", self->page.pageId}});
  NativeMessage reply = co_await self->host.postElementRequest(std::move(request), self->domain(), nullptr);
  if (!*alive) co_return;
  self->decodeLoadReply(reply);
}

void Bucket::decodeLoadReply(const NativeMessage& reply) {
  const ui::Json& data = reply["data"];
  if (data.isArray()) {
    for (const ui::Json& item : data.asArray()) decode(item);
  } else {
    const ui::Json& error = reply["_error"];
    logWarn("[bucket] /Load 未返回 data: " + (error.isNull() ? std::string("(无错误信息)") : error.stringOr(error.toDisplayString())));
  }
}

PDFElement* Bucket::decode(const ui::Json& item) {
  if (!item.isObject()) return nullptr;
  if (const ui::Json* error = item.find("_error")) ui::unawaited(Logger::captureErrorMessage(error->stringOr(error->toDisplayString())));
  std::unique_ptr<PDFElement> element;
  // One item the decoder cannot read must not end the load of the others.
  try {
    element = _decoder ? _decoder(*this, item) : nullptr;
  } catch (const std::exception& e) {
    logWarn(std::string("[bucket] 解不出这个元素,跳过: ") + e.what() + " " + item.toDisplayString());
    return nullptr;
  }
  if (!element) return nullptr;
  // The raw pointer is taken before ownership moves to _owned, on which the plain pointers in
  // _list rely. changed() runs once per decoded item, so a load of three elements notifies three
  // times.
  PDFElement* raw = element.get();
  _owned.push_back(std::move(element));
  _list.push_back(raw);
  changed();
  return raw;
}

void Bucket::changed() {
  host.onBucketChanged(page, annotation);
  notifyListeners();
}

std::ptrdiff_t Bucket::indexOf(const PDFElement& element) const {
  auto it = std::find(_list.begin(), _list.end(), &element);
  return it == _list.end() ? -1 : it - _list.begin();
}

std::vector<PDFElement*> Bucket::elementsNow() const { return _list; }

ui::Future<std::vector<PDFElement*>> Bucket::elements() {
  auto alive = _alive;
  co_await load();
  if (!*alive) co_return std::vector<PDFElement*>{};
  co_return _list;
}

// Ownership is taken before the first wait, and _owned keeps an element until the bucket goes, so
// the undo entry can hold a plain reference guarded by the bucket's flag.
ui::Future<bool> Bucket::insert(std::unique_ptr<PDFElement> owned) {
  auto alive = _alive;
  PDFElement& element = *owned;
  _owned.push_back(std::move(owned));
  ui::unawaited(host.clearElementSelection());
  host.elementUndoManager().push("Insert " + element.kind.label, [&element, alive](const std::string&) -> ui::Future<void> {
    if (!*alive) return readyFuture();
    // The flag is set here because Bucket::remove leaves it alone, and a later undelete() returns
    // at once unless it is set.
    element.deleted = true;
    return element.bucket.remove(element, true);
  });
  co_await element.willInsert();
  if (!*alive) co_return false;
  // Loading first keeps the engine's existing elements ahead of the new one in _list. The element
  // is then listed before the engine has answered, and taken out again if the insert fails.
  co_await load();
  if (!*alive) co_return false;
  _list.push_back(&element);
  changed();
  ui::Json request = ui::Json::object({{"_name", "/Insert"}, {"pageId", page.pageId}, {"props", element.properties}});
  NativeMessage reply = co_await host.postElementRequest(std::move(request), domain(), &element.kind);
  if (!*alive) co_return false;
  element.handleInsertReply(reply);
  if (elementReplyFailed(reply)) {
    logWarn("[bucket] /Insert 失败,丢掉本地元素: " + element.kind.key + " " + reply.toString());
    // The position is looked up afresh because the list may have changed during the wait. The
    // element stays in _owned, since the undo entry still refers to it.
    if (auto i = indexOf(element); i >= 0) _list.erase(_list.begin() + i);
    changed();
    co_return false;
  }
  co_return true;
}

ui::Future<void> Bucket::remove(PDFElement& element, bool canUndo) {
  auto alive = _alive;
  if (host.selectedElement() == &element) ui::unawaited(host.clearElementSelection());
  if (canUndo) {
    host.elementUndoManager().push("Delete " + element.kind.label, [&element, alive](const std::string&) -> ui::Future<void> {
      if (!*alive) return readyFuture();
      return element.undelete();
    });
  }
  // The load has to finish first, so that the index is looked up in the complete list.
  co_await load();
  if (!*alive) co_return;
  const auto index = indexOf(element);
  if (index < 0) {
    logWarn("[bucket] 这个元素已经删过了,跳过 /Delete: " + element.kind.key + " #" + std::to_string(element.id()));
    co_return;
  }
  _list.erase(_list.begin() + index);
  changed();
  if (element.id() <= 0) {
    logWarn("[bucket] 元素没有有效 id,跳过 /Delete: " + element.kind.key);
    co_return;
  }
  ui::Json request = ui::Json::object({{"_name", "/Delete"}, {"pageId", page.pageId}, {"id", element.id()}});
  NativeMessage reply = co_await host.postElementRequest(std::move(request), domain(), &element.kind);
  if (!*alive) co_return;
  if (elementReplyFailed(reply)) logWarn("[bucket] /Delete 失败: " + reply.toString());
}

ui::Future<void> Bucket::undelete(PDFElement& element) {
  auto alive = _alive;
  if (indexOf(element) >= 0) {
    logWarn("[bucket] 这个元素已经在列表里了,跳过 /Undelete: " + element.kind.key + " #" + std::to_string(element.id()));
    co_return;
  }
  if (element.id() == 0) {
    logWarn("[bucket] 元素没有有效 id,跳过 /Undelete: " + element.kind.key);
    co_return;
  }
  ui::Json request = ui::Json::object({{"_name", "/Undelete"},
                                       {"pageId", page.pageId},
                                       {"id", element.id()},
                                       {"invalidRect", JSONRect::toJSON(element.rect().inflate(2))}});
  NativeMessage reply = co_await host.postElementRequest(std::move(request), domain(), &element.kind);
  if (!*alive) co_return;
  // An empty reply passes elementReplyFailed and is tested separately: the element returns to the
  // list only after the engine has really answered.
  if (elementReplyFailed(reply) || reply.isEmpty()) {
    logWarn("[bucket] /Undelete 失败: " + reply.toString());
    co_return;
  }
  _list.push_back(&element);
  changed();
}

ui::Future<PDFElement*> Bucket::didFinishPasting(std::int64_t id) {
  auto alive = _alive;
  co_await load();
  if (!*alive) co_return nullptr;
  ui::Json request = ui::Json::object({{"_name", "/Load"}, {"pageId", page.pageId}, {"id", id}});
  NativeMessage reply = co_await host.postElementRequest(std::move(request), domain(), nullptr);
  if (!*alive) co_return nullptr;
  const ui::Json& data = reply["data"];
  // Exactly one item is expected for the id; none or several count as not found. decode adds it to
  // the list, or returns null when the decoder cannot read it.
  if (data.isArray() && data.size() == 1) co_return decode(data[0]);
  logWarn("[bucket] 粘贴后加载不到那个元素(id: " + std::to_string(id) + "): " + reply.toString());
  co_return nullptr;
}

void Bucket::selectNext() {
  if (_list.empty()) return;
  std::size_t next = 0;
  // With no selection, or one from another bucket, next stays 0 and the first element is chosen.
  // With three elements, index 2 leads to 3, which wraps to 0.
  if (PDFElement* selected = host.selectedElement()) {
    if (auto i = indexOf(*selected); i >= 0) next = static_cast<std::size_t>(i) + 1;
  }
  if (next >= _list.size()) next = 0;
  host.selectElement(_list[next]);
}

// Among overlapping hits the smallest area wins, so a 10 by 10 element inside a 100 by 100 one can
// still be picked; on equal areas the one earlier in the list stays.
PDFElement* Bucket::getElementAtPointNow(Offset pagePoint) const {
  PDFElement* best = nullptr;
  double bestArea = 0;
  for (PDFElement* element : _list) {
    if (!element->hitTest(pagePoint)) continue;
    const Rect r = element->rect();
    const double area = r.width() * r.height();
    if (!best || area < bestArea) {
      best = element;
      bestArea = area;
    }
  }
  if (!best || !annotation) return best;
  // These tests look at the winner alone: a Popup, or a Link outside content mode, gives null, and
  // no larger element beneath it is tried.
  if (best->kind.key == "Popup") return nullptr;
  if (best->kind.key == "Link" && !host.contentModeIsCurrent()) return nullptr;
  return best;
}

}  // namespace vellora
