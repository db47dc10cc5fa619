/*
 * Takes the pointer for the whole document view and decides who handles it: the engine, through
 * the editor, or this layer, which selects, drags and inserts elements. Events enter a queue that
 * one coroutine drains in order, so a handler that waits holds back the events after it. A press
 * chooses the route, and the moves and the release that follow keep to it. The state also draws
 * the marks over the pages, namely the dashed move outline, the draggable areas, the insert
 * placeholder and the hover box, and rebuilds them on hover, selection and frame notifications.
 */
#include "app/workspace/arena/layers/root_layer.h"

#include <cmath>

#include "app/base/logger.h"
#include "app/pdf/drag_session.h"
#include "app/pdf/draggable_area.h"
#include "app/pdf/editor.h"
#include "app/pdf/insert_session.h"
#include "app/pdf/pdf_element.h"
#include "app/pdf/pdf_page.h"
#include "app/pdf/viewport.h"
#include "app/theme/theme_data.h"
#include "app/theme/theme_ex.h"
#include "app/workspace/arena/draggable_area_widget.h"
#include "app/workspace/arena/layers/layer_parts.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/rendering/clip.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace vellora {

// The key alone does not decide: the element must also lie in an annotation bucket. Presses on
// these kinds go to the engine, so that a drag across them can still select the text beneath.
bool isTextMarkup(const PDFElement& element) {
  const std::string& key = element.kind.key;
  return element.bucket.annotation && (key == "Highlight" || key == "Underline" || key == "StrikeOut");
}

namespace {

const char* const kLinkKey = "Link";

// The thin box around the element under the pointer; the pointer passes through it.
class HoverBox final : public ui::StatelessWidget {
public:
  explicit HoverBox(ui::Color color) : _color(color) {}
  ui::WidgetRef build(ui::BuildContext&) const override {
    return ui::IgnorePointer({.child = ui::DecoratedBox({.decoration = {.border = ui::Border::all(_color, 1)}})});
  }

private:
  ui::Color _color;
};

class RootLayerState final : public ui::State<DocumentScrollViewRootLayer>, public Logging {
  std::deque<ui::PointerEvent> _eventQueue;
  // False while a drain loop runs, which keeps it to one loop at a time.
  bool _idle = true;
  // Chosen at the press and kept until release or cancel, so the engine gets a gesture whole.
  bool _pressGoesToEngine = false;
  // The element under the current press, not owned. Null sends the gesture's events to
  // insertStep().
  PDFElement* _pressedElement = nullptr;
  // Kept to measure at the release how far the pointer moved.
  std::optional<ui::PointerEvent> _markupPress;
  ui::Subscription _hoverSubscription, _selectionSubscription, _frameSubscription;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

  Editor& editor() const { return *widget().props.editor; }
  PDFViewport& viewport() const { return *editor().viewport(); }

  void initState() override {
    const auto rebuild = [this] {
      if (mounted()) setState({});
    };
    _hoverSubscription = editor().hoveringElementNotifier().listen(rebuild);
    // The marks follow the selection and the view even where no parent rebuilds the layer.
    _selectionSubscription = editor().selectionVersion().listen(rebuild);
    if (PDFViewport* viewport = editor().viewport()) _frameSubscription = viewport->frameNotifier().listen(rebuild);
  }

  void dispose() override {
    *_alive = false;
    _eventQueue.clear();
    _hoverSubscription.cancel();
    _selectionSubscription.cancel();
    _frameSubscription.cancel();
  }

  // Queue and drain loop.

  void onPointerEvent(const ui::PointerEvent& event) {
    _eventQueue.push_back(event);
    // A loop already running looks at the queue again after each event, so it will find this one.
    if (_idle) ui::unawaited(process(this, _alive));
  }

  // Static, like the other coroutines here, so that the copied flag can be read after a wait
  // without touching a state that may be gone. The order is fixed: wait, test the flag, then use
  // self.
  static ui::Future<void> process(RootLayerState* self, std::shared_ptr<bool> alive) {
    self->_idle = false;
    co_await processInternal(self, alive);
    if (*alive) self->_idle = true;
  }

  static ui::Future<void> processInternal(RootLayerState* self, std::shared_ptr<bool> alive) {
    // Before the first frame no position can be placed on a page: the events wait for the next loop.
    PDFViewport* viewport = self->editor().viewport();
    if (!viewport || !viewport->didReceiveFirstFrame()) co_return;
    while (*alive && self->mounted() && !self->_eventQueue.empty()) {
      // Copied out and removed before handling, because during a wait new events are added and
      // dispose() may clear the queue.
      const ui::PointerEvent event = self->_eventQueue.front();
      self->_eventQueue.pop_front();
      // A failing event is logged and the loop goes on with the next. Without the catch the
      // exception would leave process() before it sets _idle again, and no later event would start
      // a loop.
      std::exception_ptr failure;
      try {
        if (!self->preHandlePointerEvent(event)) co_await handlePointerEventInternal(self, alive, event);
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure) Logger::captureException(failure, StackTrace::current());
    }
  }

  // Pre-handling: true when the event is consumed here.

  bool preHandlePointerEvent(const ui::PointerEvent& event) {
    Mode& mode = editor().mode();
    if (event.type == ui::PointerEventType::exit) {
      editor().setHoveringElement(nullptr);
      return true;
    }
    if (event.isHover()) {
      handleHoverEvent(event);
      // The hover box is kept up to date in any mode, but the engine hears of hovering just in the
      // states where a press off the elements can go to it too.
      if (mode.isNone() || (mode.isAnnotation() && !mode.activeType())) editor().handlePointerEvent(event);
      return true;
    }
    // Signals go straight to the engine, whichever way the current gesture is routed.
    if (event.isSignal()) {
      editor().handlePointerEvent(event);
      return true;
    }
    if (event.isDown()) {
      // A press never inherits the markup press of an earlier gesture.
      _markupPress.reset();
      hitTest(event.position);
    }
    if (!_pressGoesToEngine) return false;
    editor().handlePointerEvent(event);
    if (event.isUp() || event.isCancel()) {
      // The engine has had the last event, so the route is dropped. What to select is settled in a
      // coroutine of its own, which the queue does not wait for.
      _pressGoesToEngine = false;
      ui::unawaited(didFinishSendPointerEventsToServer(this, _alive, event));
    }
    return true;
  }

  void handleHoverEvent(const ui::PointerEvent& event) {
    PDFElement* found = editor().getElementAtViewportPosition(event.position);
    PDFElement* selected = editor().selectedElement();
    // Over the selected element the hovering element stays as it was. A point over nothing passes
    // null on and clears it.
    if (selected && found == selected) return;
    editor().setHoveringElement(found);
  }

  void hitTest(Offset position) { _pressGoesToEngine = !doHitTest(position); }

  // True keeps the gesture in this layer. Modes other than none and annotation keep it outright;
  // without a tool it depends on an element being under the pointer; with a tool the press stays
  // here to insert. In annotation mode with no tool and an empty spot, the second test finds
  // nothing and activeType() is null, so the result is false and the engine gets the gesture.
  bool doHitTest(Offset position) {
    Mode& mode = editor().mode();
    if (!mode.isNone() && !mode.isAnnotation()) return true;
    if ((mode.isNone() || !mode.activeType()) && editor().getElementAtViewportPosition(position)) return true;
    return mode.activeType() != nullptr;
  }

  // Null both without a selection and while the element has its areas switched off, so callers
  // need a single test.
  DraggableArea* selectedDraggableBody() {
    PDFElement* selected = editor().selectedElement();
    return selected && selected->draggableAreasEnabled() ? selected->draggableBody() : nullptr;
  }

  // Module handling of press, move, release and cancel.

  static ui::Future<void> handlePointerEventInternal(RootLayerState* self, std::shared_ptr<bool> alive,
                                                     ui::PointerEvent event) {
    Editor& editor = self->editor();
    // Read before select() below changes it; insertStep() needs to know whether anything was
    // selected before the press.
    PDFElement* previous = editor.selectedElement();
    const Offset documentPoint = self->viewport().globalToDocument(event.position);
    if (event.isDown()) {
      editor.requestFocus();
      (void)self->selectedDraggableBody();
      PDFElement* element = editor.getElementAtDocumentPosition(documentPoint);
      if (element && isTextMarkup(*element)) {
        // The gesture belongs to the engine; what is selected is decided at its release.
        self->_markupPress = event;
        // preHandlePointerEvent() kept this press back from the engine, so it is passed on here.
        // Setting the flag then sends the moves and the release the same way.
        editor.handlePointerEvent(event);
        self->_pressGoesToEngine = true;
        co_return;
      }
      // Must finish before the drag below, which takes its area from the selected element.
      co_await editor.select(element);
      if (!*alive) co_return;
      self->_pressedElement = element;
    }
    if (!self->_pressedElement) {
      co_await insertStep(self, alive, event, previous, documentPoint);
      co_return;
    }
    DraggableArea* body = self->selectedDraggableBody();
    // Just a body named "move" is dragged through this layer's own events. The session is created
    // at the press; later events ask the editor for the current one.
    if (body && body->name() == "move") {
      DragSession* session = nullptr;
      if (event.isDown()) {
        session = self->_pressedElement->createDragSession(*body).get();
      } else {
        session = editor.currentDragSession();
      }
      if (session) session->handlePointerEvent(event);
    }
    // Cleared after the session has had its last event.
    if (event.isUp() || event.isCancel()) self->_pressedElement = nullptr;
  }

  static ui::Future<void> insertStep(RootLayerState* self, std::shared_ptr<bool> alive, ui::PointerEvent event,
                                     PDFElement* previous, Offset documentPoint) {
    Editor& editor = self->editor();
    if (!event.isDown()) {
      if (!event.isMove() && !event.isUp() && !event.isCancel()) co_return;
      // A press that opened no session leaves nothing to push to, and the event is dropped.
      if (InsertSession* session = editor.currentInsertSession()) session->push(event);
      // The placeholder follows the pointer.
      if (self->mounted()) self->setState({});
      co_return;
    }
    PDFPage* page = editor.getPageAtDocumentPosition(documentPoint);
    if (!page) co_return;
    const bool insertOnRelease = previous == nullptr;
    co_await editor.select(nullptr);
    if (!*alive) co_return;
    // Read after the wait, as the mode and its tool may have changed meanwhile.
    const ElementType* tool = editor.mode().activeType();
    const auto& create = editor.elementRegistry().createInsertSession;
    // A session still finishing its end keeps its place, and no new one is made meanwhile.
    if (!tool || !create || !editor.acceptsNewInsertSession()) co_return;
    // A link goes to the annotation bucket whichever bucket is active on the page; other tools use
    // the active one.
    Bucket* bucket = tool->key == kLinkKey ? page->annotationBucket.get() : page->activeBucket();
    if (!bucket) co_return;
    std::shared_ptr<InsertSession> session = create(*bucket);
    // The kept session's own flag and events stay as they were.
    if (!session || !editor.openNewInsertSession(session)) co_return;
    // Set before the press is pushed, so the session knows it from its first event. It is true
    // just when nothing was selected before the press.
    session->insertOnClick = insertOnRelease;
    session->push(event);
  }

  // The release of a press that went to the engine: a click on a text markup selects it, a drag
  // over it selects text unless no text came of it.
  static ui::Future<void> didFinishSendPointerEventsToServer(RootLayerState* self, std::shared_ptr<bool> alive,
                                                             ui::PointerEvent event) {
    if (!event.isUp()) co_return;
    Editor& editor = self->editor();
    const Offset documentPoint = self->viewport().globalToDocument(event.position);
    PDFElement* element = editor.getElementAtDocumentPosition(documentPoint);
    if (!element || !isTextMarkup(*element)) co_return;
    const std::optional<ui::PointerEvent>& press = self->_markupPress;
    // The slop is measured on each axis separately, not as a distance: a shift of the full slop
    // both across and down still counts as a click. The press is read before the first wait, since
    // the next press resets it.
    if (press && std::abs(event.position.dx - press->position.dx) <= DocumentScrollViewRootLayer::kMarkupClickSlop &&
        std::abs(event.position.dy - press->position.dy) <= DocumentScrollViewRootLayer::kMarkupClickSlop) {
      co_await editor.select(element);
      // Drops the text selection that the engine may have made from the same click.
      if (*alive) editor.clearTextSelection();
      co_return;
    }
    const bool empty = co_await editor.isTextSelectionEmpty();
    if (!*alive || !empty || !self->mounted() || !editor.viewport()) co_return;
    // The element may have gone while the engine answered: look again.
    PDFElement* now = editor.getElementAtDocumentPosition(documentPoint);
    if (now && isTextMarkup(*now)) co_await editor.select(now);
  }

  // The view.

  ui::WidgetRef build(ui::BuildContext& context) override {
    PDFViewport* v = editor().viewport();
    if (!v) return ui::SizedBox({});
    const Size viewSize = v->viewSize();
    const auto forward = [this](const ui::PointerEvent& event) { onPointerEvent(event); };
    std::vector<ui::WidgetRef> children;
    // The pointer surface comes first, so it lies at the bottom and the draggable areas above it
    // are hit before it. It has to be opaque to hits, because its child is an empty box.
    children.push_back(placed(
        Rect::fromLTWH(0, 0, viewSize.width, viewSize.height),
        ui::MouseRegion({.onEnter = forward,
                         .onExit = forward,
                         .onHover = forward,
                         .cursor = ui::SystemMouseCursors::basic,
                         .child = ui::Listener({.onPointerDown = forward,
                                                .onPointerMove = forward,
                                                .onPointerUp = forward,
                                                .onPointerCancel = forward,
                                                .onPointerSignal = forward,
                                                .behavior = ui::HitTestBehavior::opaque,
                                                .child = ui::SizedBox({})})})));
    children.push_back(ui::PositionedFill(ui::CustomPaint(
        {.painter = std::make_shared<DashedOutlines>(outlinedMoveArea(), toggleableActiveColor(Theme::of(context)))})));
    // Marks on pages need a frame to place them.
    if (v->didReceiveFirstFrame()) {
      for (auto& area : buildDraggableAreas()) children.push_back(std::move(area));
      if (auto placeholder = insertSessionPlaceholder()) children.push_back(std::move(placeholder));
      if (auto box = hoveringBox(context)) children.push_back(std::move(box));
    }
    return ui::Stack({.fit = ui::StackFit::expand, .children = std::move(children)});
  }

  // The dashed outline of the selected element's move area, when it has one.
  std::vector<Rect> outlinedMoveArea() {
    if (!viewport().didReceiveFirstFrame()) return {};
    DraggableArea* body = selectedDraggableBody();
    // Bodies of other styles get no outline here.
    if (!body || body->style() != DraggableAreaStyle::dashedRectangleBox) return {};
    return {body->screenRect()};
  }

  std::vector<ui::WidgetRef> buildDraggableAreas() {
    std::vector<ui::WidgetRef> views;
    PDFElement* selected = editor().selectedElement();
    if (!selected || !selected->draggableAreasEnabled()) return views;
    std::vector<DraggableArea*> areas;
    // The body goes before the handles, so where they overlap a handle lies on top and takes the
    // press.
    if (DraggableArea* body = selected->draggableBody()) areas.push_back(body);
    for (const auto& handle : selected->handleAreas()) areas.push_back(handle.get());
    Editor* editor = &this->editor();
    for (DraggableArea* area : areas) {
      const std::string name = area->name();
      // The press finds the area again by name: the element may have made new areas since.
      auto createSession = [editor, name](DraggableArea&) {
        PDFElement* element = editor->selectedElement();
        if (!element) return;
        DraggableArea* body = element->draggableBody();
        // The body is tried first and the handles just while nothing is found. If the name is
        // gone, no session starts.
        DraggableArea* target = body && body->name() == name ? body : nullptr;
        for (const auto& handle : element->handleAreas())
          if (!target && handle->name() == name) target = handle.get();
        if (target) element->createDragSession(*target);
      };
      views.push_back(placed(area->screenRect(),
                             ui::make<DraggableAreaWidget>(DraggableAreaWidget::Props{
                                 .area = area, .editor = editor, .createSession = createSession, .hidden = false}),
                             ui::ValueKey("DraggableArea-" + name)));
    }
    return views;
  }

  ui::WidgetRef insertSessionPlaceholder() {
    InsertSession* session = editor().currentInsertSession();
    // No session, or a session with nothing to show, gives null, which build() leaves out.
    if (!session) return nullptr;
    ui::WidgetRef view = session->placeholder();
    if (!view) return nullptr;
    return placed(session->placeholderScreenRect(), std::move(view));
  }

  ui::WidgetRef hoveringBox(ui::BuildContext& context) {
    PDFElement* element = editor().hoveringElement();
    if (!element) return nullptr;
    // Grown after the mapping, so the gap of 4 is the same at any zoom: an element mapped to x 100
    // to 200 gets a box from 96 to 204.
    const Rect box = viewport().pageToViewportRect(element->rect(), element->page()).inflate(4);
    return placed(box, ui::make<HoverBox>(ThemeEx::of(context).textColor));
  }
};

}  // namespace

std::unique_ptr<ui::StateBase> DocumentScrollViewRootLayer::createState() const {
  return std::make_unique<RootLayerState>();
}

}  // namespace vellora
