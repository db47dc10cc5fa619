/*
 * Connects a text block's frame with the paragraph that holds its text. Selection, editing, engine
 * replies and drag events are passed on to the paragraph, and its change notices come back out as
 * the element's own. Coroutines that use the element after a wait hold its alive flag, as it may
 * be destroyed meanwhile.
 */
#include "app/pdf/content/content_text.h"

#include "app/pdf/annotation/annotation_prefs.h"
#include "app/pdf/content/content_types.h"
#include "app/pdf/document.h"
#include "app/pdf/drag_session.h"
#include "app/pdf/editor.h"
#include "app/pdf/para/para.h"
#include "app/pdf/pdf_page.h"
#include "toolkit/services/text_editing.h"

namespace vellora {

ContentText::ContentText(Bucket& bucket, ui::Json properties)
    : ContentElement(ContentTypes::text(), bucket, std::move(properties)), _para(std::make_unique<Para>(*this)) {
  _para->addListener(this, [this] { notifyListeners(); });
}

// Runs before the members are destroyed, so the paragraph is still there to drop the listener that
// captured this element.
ContentText::~ContentText() { _para->removeListener(this); }

ui::Future<void> ContentText::willInsert() {
  std::shared_ptr<bool> alive = aliveFlag();
  ContentPrefs& prefs = contentPrefs();
  co_await prefs.ensureLoaded();
  if (!*alive) co_return;
  // Defaults can be read once the preferences have loaded; the flag is tested again after the
  // engine has answered.
  std::unique_ptr<AttributeSet> defaults = prefs.getAttributes(kind);
  const ui::Json props = co_await getDefaultPropsForNewPara(page().document.editor(), *defaults);
  if (*alive) updateLocal(props);
}

void ContentText::onSelected() { ui::unawaited(_para->init()); }

void ContentText::onStartEdit() { ui::unawaited(_para->onStartEdit()); }

ui::Future<void> ContentText::onEndEdit() { return _para->onEndEdit(); }

void ContentText::onUpdateReply(const ui::Json& data) { _para->handleReply(data); }

bool ContentText::hitTest(Offset pagePoint) const { return !_para->disabled && rect().contains(pagePoint); }

void ContentText::onDragStart(DragSession&) {
  // Set before the resize starts, so that recordsAttributeUndo() is already false when the first
  // frame change arrives.
  _dragging = true;
  ui::unawaited(_para->startResize());
}

void ContentText::onDragUpdate(DragSession& session) { setRect(session.rect); }

void ContentText::onDragEnd(DragSession&) {
  _dragging = false;
  ui::unawaited(_para->endResize());
}

std::unique_ptr<DraggableArea> ContentText::makeDraggableArea(const std::string& name, const Rect& rect) {
  std::unique_ptr<DraggableArea> area = ContentElement::makeDraggableArea(name, rect);
  if (area && name == draggableBodyName()) {
    // The handlers are looked up at the time of the click, so a view may set or clear them after
    // the area was made.
    area->onDoubleClick = [this](Offset point) {
      if (onDoubleClick) onDoubleClick(point);
    };
    area->onClick = [this](Offset point) {
      if (onTap) onTap(point);
    };
  }
  return area;
}

ui::Future<std::string> ContentText::copy() {
  std::shared_ptr<bool> alive = aliveFlag();
  // The paragraph is initialised first, since copying may be asked of a block that was never
  // selected. A block destroyed during the wait yields an empty string.
  co_await _para->init();
  if (!*alive) co_return std::string();
  co_return ui::toUtf8(_para->value().text);
}

std::string ContentText::logText() const {
  return "[Para][" + std::to_string(id()) + "][" + (_para->inited() ? "I" : "-") + "][" + (_para->disabled ? "D" : "-") +
         "][" + std::to_string(_para->value().text.size()) + "] " + rectToString(rect());
}

}  // namespace vellora
