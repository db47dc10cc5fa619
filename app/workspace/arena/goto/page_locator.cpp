/*
 * Lets the user pick a spot in the document from a second view of it and answers that spot as a
 * Destination. PageLocatorState owns a PDFViewerController; the PDFViewer below it creates a
 * frontend editor from the main one and attaches it to the controller while it is in the tree. A
 * layer above the view catches the pointer: a release starts a short delay, then the point is
 * mapped to a page and the dialog closes with the result. The page field sends numbers to the view
 * through the controller, and the view's most visible page comes back by callback.
 */
#include "app/workspace/arena/goto/page_locator.h"

#include <algorithm>
#include <any>

#include "app/controls/my_dialog.h"
#include "app/pdf/document.h"
#include "app/pdf/document_scroll_view.h"
#include "app/pdf/editor.h"
#include "app/pdf/pdf_page.h"
#include "app/window/application_window.h"
#include "app/workspace/arena/goto/goto_page_dialog.h"
#include "toolkit/base/event_loop.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/services/mouse_cursor.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/divider.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/ink_well.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/overlay.h"
#include "toolkit/widgets/pointer_widgets.h"
#include "toolkit/widgets/routes.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_field.h"

namespace vellora {

const ui::Key PageLocator::viewerKey = ui::ValueKey(std::string("PageLocator.viewer"));
const ui::Key PageLocator::fieldKey = ui::ValueKey(std::string("PageLocator.field"));
const ui::Key PageLocator::closeKey = ui::ValueKey(std::string("PageLocator.close"));

// Controller

PDFViewerController::PDFViewerController(Editor& backend, std::optional<Destination> initial,
                                         std::function<void(int)> onMostVisiblePage)
    : _backend(backend), _initial(std::move(initial)), _onMostVisiblePage(std::move(onMostVisiblePage)) {}

// Takes an index from zero. Without an attached editor, or before it has a viewport, the call does
// nothing; scroll behaves the same.
void PDFViewerController::goTo(int pageIndex) {
  if (PDFViewport* viewport = _editor ? _editor->viewport() : nullptr) viewport->goToPage(pageIndex);
}

void PDFViewerController::scroll(ScrollDirection direction, ScrollIncrement increment) {
  if (PDFViewport* viewport = _editor ? _editor->viewport() : nullptr) viewport->scroll(direction, increment);
}

// Events that arrive before the viewer has attached its editor, or after it has detached it, are
// dropped.
void PDFViewerController::handlePointerEvent(const ui::PointerEvent& event) {
  if (!_editor) return;
  _editor->handlePointerEvent(event);
  // The editor leaves the up and down part of the wheel to the document view's scrollable, which
  // lies under the picking layer and never sees the wheel.
  if (event.isSignal() && event.scrollDelta.dy != 0) {
    // Only the vertical part is added here, since the sideways part is the editor's and would
    // otherwise count twice.
    if (PDFViewport* viewport = _editor->viewport()) viewport->scrollBy({0, event.scrollDelta.dy});
  }
}

// Maps a point in three steps, from window to document to page, and gives none if any of them has
// no answer.
std::optional<Destination> PDFViewerController::getDestination(Offset windowPoint) const {
  PDFViewport* viewport = _editor ? _editor->viewport() : nullptr;
  // Points are not mapped before the view's first frame, so a very early click picks nothing.
  if (!viewport || !viewport->didReceiveFirstFrame()) return std::nullopt;
  const Offset documentPoint = viewport->globalToDocument(windowPoint);
  PDFPage* page = _editor->getPageAtDocumentPosition(documentPoint);
  // The nearest page is not enough: a point between or beside pages picks nothing.
  if (!page || !page->rect.contains(documentPoint)) return std::nullopt;
  // The offset is relative to the page, so it does not depend on how this view is scrolled. Zoom
  // and fit are fixed values, not those of the picking view.
  return Destination{.page = page->index(), .offset = viewport->documentToPage(documentPoint, *page), .zoom = 1.0, .fit = true};
}

// Starts the second view where the main one stands, or at the wanted destination. Without a main
// viewport it starts at zoom 1.0 and the origin.
ViewportState pdfViewerInitialState(Editor& backend, const std::optional<Destination>& initial) {
  PDFViewport* main = backend.viewport();
  const double zoom = main ? main->zoom() : 1.0;
  Offset position = main ? main->position() : Offset{};
  const auto& pages = backend.document().pages();
  // A destination needs the main viewport to convert it and at least one page: with no pages the
  // upper bound of the clamp would be -1, below its lower bound, which std::clamp does not allow.
  if (initial && main && !pages.empty()) {
    // A destination may name a page the document does not have: with 10 pages, page 12 becomes
    // index 9 and a negative one becomes 0.
    const int index = std::clamp(initial->page, 0, static_cast<int>(pages.size()) - 1);
    // The viewport's position is in view units: the document point at the main zoom.
    position = main->pageToDocument(initial->offset, *pages[index]) * zoom;
  }
  return {.zoom = zoom, .position = position, .fit = FittingType::fitWidth, .twoUpView = false, .mostVisiblePage = 0};
}

// Viewer

class PDFViewerState final : public ui::State<PDFViewer> {
  // Owned by this state, while the controller is only given a plain pointer. From dispose on the
  // pointer here is empty, because the editor has been moved away.
  std::unique_ptr<Editor> _editor;
  ui::Subscription _phaseSubscription, _mostVisibleSubscription;

  // The controller belongs to the locator's state and must outlive this viewer, which still calls
  // it in dispose.
  PDFViewerController& controller() const { return *widget().props.controller; }

  void initState() override {
    // The main editor serves as the backend; the frontend made here has its own viewport, so
    // scrolling the picker leaves the main view where it is.
    _editor = controller().backendEditor().createFrontend();
    controller().attach(_editor.get());
    // Subscribed before load is started, so that no change of phase during loading is missed.
    _phaseSubscription = _editor->loadPhase().listen([this] { onLoadPhase(); });
    ui::unawaited(_editor->load(pdfViewerInitialState(controller().backendEditor(), controller().initialDestination())));
  }

  void onLoadPhase() {
    // Called on each change of phase, and waits for the one where loading has succeeded and a
    // viewport exists.
    if (!_editor->success() || !_editor->viewport()) return;
    // The work below must be done once, so the phase is no longer followed after this.
    _phaseSubscription.cancel();
    PDFViewport& viewport = *_editor->viewport();
    // The callback keeps a reference to the viewport, so this subscription has to end before the
    // editor is let go, as dispose does.
    _mostVisibleSubscription = viewport.mostVisiblePageNotifier().listen(
        [this, &viewport] { controller().mostVisiblePageChanged(static_cast<int>(viewport.mostVisiblePage())); });
    // Replaces the empty box of the first builds with the document view.
    if (mounted()) setState({});
  }

  // The order matters: first the callbacks are stopped, then the controller forgets the editor,
  // and only then is the editor handed over to be closed. Otherwise the controller could be left
  // pointing to an editor that is going away.
  void dispose() override {
    _phaseSubscription.cancel();
    _mostVisibleSubscription.cancel();
    controller().attach(nullptr);
    // The close is not waited for; the editor stays until its connection has ended.
    ui::unawaited(closeAndRelease(std::move(_editor)));
    State::dispose();
  }

  // The parameter owns the editor, so it is destroyed when the coroutine ends, after close has
  // finished. Being static, it does not need the state, which may be gone by then.
  static ui::Future<void> closeAndRelease(std::unique_ptr<Editor> editor) { co_await editor->close(); }

  ui::WidgetRef build(ui::BuildContext&) override {
    // Fills the available space until loading succeeds, since the scroll view is built only for a
    // loaded editor.
    if (!_editor->success()) return ui::SizedBox({.width = ui::kInfinity, .height = ui::kInfinity});
    return ui::make<DocumentScrollView>(DocumentScrollView::Props{.editor = _editor.get()});
  }
};

std::unique_ptr<ui::StateBase> PDFViewer::createState() const { return std::make_unique<PDFViewerState>(); }

// Locator

namespace {

constexpr ui::Color kRippleColor = ui::Color::fromARGB(170, 41, 121, 255);

// Joins the view, the page field and the pick. The controller made here is passed down by pointer,
// and the viewer calls back into this state through it.
class PageLocatorState final : public ui::State<PageLocator> {
  ui::TextEditingController _controller;
  std::unique_ptr<PDFViewerController> _viewerController;
  // Set only while a pick is waiting for its delay to pass.
  std::optional<ui::TimerId> _pickTimer;
  // Never set back: after the first release the locator is on its way to closing.
  bool _picked = false;

  void initState() override {
    const PageLocatorProps& p = widget().props;
    PDFViewport* main = p.editor->viewport();
    // A given destination takes precedence over the page shown in the main view, and without a
    // viewport the first page is used. Index 4 is shown as 5.
    const std::int64_t shown = p.destination ? p.destination->page : (main ? main->mostVisiblePage() : 0);
    _controller.setText(std::to_string(shown + 1));
    // Keeps the field in step as the view scrolls; the index from the view counts from zero, the
    // text from one.
    _viewerController = std::make_unique<PDFViewerController>(*p.editor, p.destination, [this](int index) {
      if (mounted()) _controller.setText(std::to_string(index + 1));
    });
  }

  void dispose() override {
    // The timer's callback captures this state, so it must not fire after dispose.
    if (_pickTimer) ui::EventLoop::require().cancelTimer(*_pickTimer);
    State::dispose();
  }

  // An empty result means that nothing was picked, which is what the close button passes.
  void close(std::any result = {}) {
    if (!mounted()) return;
    // Only the locator itself goes: never a route that came above it or took its place.
    ui::ModalRoute* route = ui::ModalRoute::maybeOf(context());
    if (route && route->isCurrent()) ui::Navigator::pop(context(), std::move(result));
  }

  // Sorts the events of the picking layer. Down and up are not passed to the view, so a click
  // there only picks, while moves, cancels and the wheel go on to it.
  void _handlePointerEvent(const ui::PointerEvent& event) {
    using T = ui::PointerEventType;
    switch (event.type) {
      case T::down: return;
      case T::up: return _onPressed(event.position);
      case T::move:
      case T::cancel:
      case T::scroll: return _viewerController->handlePointerEvent(event);
      default: return;
    }
  }

  void _onPressed(Offset position) {
    // The first release decides; a later one within the delay changes nothing.
    if (_picked) return;
    _picked = true;
    // Only the window point is kept. It is mapped when the delay has passed, against the view as
    // it is scrolled at that moment.
    _pickTimer = ui::EventLoop::require().addTimer(PageLocator::kPickDelay, [this, position] {
      // Cleared first, because close may lead to dispose, which must not cancel a timer that has
      // already fired.
      _pickTimer.reset();
      const std::optional<Destination> destination = _viewerController->getDestination(position);
      // The dialog closes even when the point lies on no page, and the caller then gets none.
      close(destination ? std::any(*destination) : std::any());
    });
  }

  // Arrow keys scroll the view by a line, or by a page with Control held. Releases and other keys
  // are ignored, so they stay available to the rest of the tree.
  ui::KeyEventResult onKey(const ui::KeyEvent& event) {
    if (event.isUp()) return ui::KeyEventResult::ignored;
    const bool down = event.logicalKey == ui::LogicalKeyboardKey::arrowDown;
    if (!down && event.logicalKey != ui::LogicalKeyboardKey::arrowUp) return ui::KeyEventResult::ignored;
    const ui::HardwareKeyboard* keyboard = ui::HardwareKeyboard::maybeOf();
    // Without a keyboard object Control counts as not pressed, and the arrows scroll by lines.
    const bool byPage = keyboard && keyboard->isControlPressed();
    _viewerController->scroll(down ? ScrollDirection::down : ScrollDirection::up,
                              byPage ? ScrollIncrement::page : ScrollIncrement::line);
    return ui::KeyEventResult::handled;
  }

  void submit() {
    // Typing 3 goes to index 2. The locator stays open, since moving the view is only a step
    // towards the pick; text that is no number changes nothing.
    if (const std::optional<int> number = parsePageNumber(_controller.text())) _viewerController->goTo(*number - 1);
  }

  ui::WidgetRef viewer() {
    // One handler serves all five callbacks; _handlePointerEvent tells the events apart by their
    // type.
    const auto forward = [this](const ui::PointerEvent& event) { _handlePointerEvent(event); };
    // Opaque hit testing makes the whole area catch events, including places where the layer draws
    // nothing. The tap handler of the ink well is empty on purpose: the ink well gives the ripple,
    // while the pick itself runs on the listener's up event.
    ui::WidgetRef picking = ui::Listener(
        {.onPointerDown = forward,
         .onPointerMove = forward,
         .onPointerUp = forward,
         .onPointerCancel = forward,
         .onPointerSignal = forward,
         .behavior = ui::HitTestBehavior::opaque,
         .child = ui::MouseRegion({.cursor = ui::SystemMouseCursors::precise,
                                   .child = ui::make<ui::InkWell>(ui::InkWellProps{.onTap = [] {},
                                                         .canRequestFocus = false,
                                                         .cursor = ui::SystemMouseCursors::precise,
                                                         .hoverColor = ui::Colors::transparent,
                                                         .focusColor = ui::Colors::transparent,
                                                         .highlightColor = ui::Colors::transparent,
                                                         .splashColor = kRippleColor,
                                                         .child = ui::SizedBox({.width = ui::kInfinity,
                                                                                .height = ui::kInfinity})})}),
         .key = PageLocator::viewerKey});
    // The picking layer comes last and so lies on top of the view, which gets its pointer input
    // only through the controller.
    return ui::Stack({.fit = ui::StackFit::expand,
                      .children = {ui::ClipRect({.child = ui::make<PDFViewer>(PDFViewerProps{.controller = _viewerController.get()})}),
                                   picking}});
  }

  ui::WidgetRef pageField() {
    // Counted in the main editor's document, so the number is there even while the second view is
    // still loading.
    const int count = static_cast<int>(widget().props.editor->document().pages().size());
    ui::WidgetRef field = ui::Focus(
        {.onFocusChange =
             [this](bool focused) {
               // Selects the whole number on gaining focus, so that typing replaces it instead of
               // adding digits to it.
               if (focused) _controller.setSelection({0, static_cast<int>(_controller.value().text.size())});
             },
         .debugLabel = "PageLocatorTextFieldFocus",
         .child = ui::SizedBox({.width = 40,
                                .child = ui::TextField({.controller = &_controller,
                                                        .textAlign = ui::TextAlign::center,
                                                        .padding = ui::EdgeInsets::symmetric(2, 6),
                                                        .onSubmitted = [this](const std::string&) { submit(); },
                                                        .key = PageLocator::fieldKey})})});
    return ui::SizedBox(
        {.width = 120,
         .height = 36,
         .child = ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::center,
                           .children = {field, ui::VerticalDivider({.extent = 16, .thickness = 1}),
                                        ui::Text(std::to_string(count))}})});
  }

  ui::WidgetRef build(ui::BuildContext&) override {
    ui::WidgetRef column = ui::SizedBox(
        {.width = PageLocator::kColumnWidth,
         .child = ui::Column({.children = {ui::Padding({.padding = ui::EdgeInsets::all(8),
                                                        .child = ui::Align({.alignment = ui::Alignment::topRight(),
                                                                            .child = dialogCloseButton([this] { close(); },
                                                                                                       PageLocator::closeKey)})}),
                                           ui::Spacer(), pageField(), ui::Spacer(), ui::SizedBox({.height = 100})}})});
    // The focus starts on this frame and not in the page field, so the arrow keys scroll the view
    // as soon as the dialog opens.
    return ui::Focus({.autofocus = true,
                      .onKeyEvent = [this](ui::FocusNode&, const ui::KeyEvent& event) { return onKey(event); },
                      .debugLabel = "PageLocatorFocus",
                      .child = ui::Row({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                        .children = {ui::Expanded({.child = viewer()}), column}})});
  }
};

}  // namespace

std::unique_ptr<ui::StateBase> PageLocator::createState() const { return std::make_unique<PageLocatorState>(); }

// Takes 65 percent of the window, with a floor on each side: 1600 by 1000 gives 1040 by 650, while
// 1000 by 700 would give 650 by 455 and is raised to 800 by 600. For small windows the result can
// therefore exceed the window.
ui::Size pageLocatorSize(ui::Size window) {
  return {std::max(0.65 * window.width, 800.0), std::max(0.65 * window.height, 600.0)};
}

ui::Future<std::optional<Destination>> showPageLocatorDialog(Editor& editor, std::optional<Destination> destination,
                                                             const ui::BuildContext& context) {
  // The cast is there because sizeOf takes a context that is not const. The size is worked out
  // once, when the dialog is opened.
  const ui::Size size = pageLocatorSize(ui::MediaQuery::sizeOf(const_cast<ui::BuildContext&>(context)));
  return destinationOf(
      showMyDialog(ui::make<PageLocator>(PageLocatorProps{.editor = &editor, .destination = std::move(destination)}),
                   context, {.canAutoFocus = false, .height = size.height, .width = size.width}));
}

ui::Future<std::optional<Destination>> showPageLocatorDialog(Editor& editor, std::optional<Destination> destination) {
  // The overlay's context can be used only once the window is ready; before that the caller gets a
  // finished future holding none, the same answer as for a dialog closed without a pick.
  if (!win().isContextReady()) return ui::Future<std::optional<Destination>>::value(std::nullopt);
  return showPageLocatorDialog(editor, std::move(destination), win().overlay().context());
}

}  // namespace vellora
