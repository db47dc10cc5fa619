/*
 * Shows a loaded document and keeps two vertical offsets in step: the toolkit's scroll position
 * and the editor's viewport. A user's scroll goes from the controller to the viewport in
 * onScrollPositionChanged, and the viewport's own moves come back through followViewport, with a
 * flag that stops the second from being taken for the first. Layout resizes the viewport and
 * derives the scroll range from the zoomed document. Trackpad events zoom or pan the viewport
 * directly, and keys arrive as intents that act on the selected element, the editor or the scroll
 * position.
 */
#include "app/pdf/document_scroll_view.h"

#include <memory>

#include "app/menu/intents.h"
#include "app/base/logger.h"
#include "app/base/string_ex.h"
#include "app/pdf/editor.h"
#include "app/pdf/pdf_element.h"
#include "app/pdf/viewport.h"
#include "toolkit/engine/texture_view.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/widgets/actions.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/default_intents.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/layout_builder.h"
#include "toolkit/widgets/pointer_widgets.h"
#include "toolkit/widgets/scroll_view.h"
#include "toolkit/widgets/shortcuts.h"

namespace vellora {
namespace {

// The scrollable's viewport: its content fills the view unshifted (the engine draws the scrolled
// document), and the scroll range is the zoomed document's height beyond the view.
class RenderDocumentViewport : public ui::RenderBox {
public:
  void set(ui::ScrollPosition* position, double contentHeight) {
    // Without this comparison every rebuild would force a new layout, even when neither the
    // position nor the height had changed.
    if (position == _position && contentHeight == _contentHeight) return;
    _position = position;
    _contentHeight = contentHeight;
    markNeedsLayout();
  }

  void paint(ui::PaintingContext& context, ui::Offset offset) override {
    context.pushClipRect(offset, ui::Rect::fromOffsetSize({}, size()),
                         [this](ui::PaintingContext& c, ui::Offset o) { paintChildren(c, o); });
  }

protected:
  void performLayout() override {
    setSize(constraints().biggest());
    // Children get the view's own size and not the document's height: the scrolled length exists
    // only as the range reported below.
    for (std::size_t i = 0; i < childCount(); ++i) boxAt(i)->layout(ui::BoxConstraints::tight(size()));
    // The range runs from 0 to the part of the document that does not fit. A document 2000 high in
    // a view 800 high can scroll by 1200; one 500 high gives -300, which is raised to 0, so it
    // does not scroll.
    if (_position) _position->applyDimensions(size().height, 0, std::max(0.0, _contentHeight - size().height));
  }
  // Must give the same size as performLayout for the same constraints.
  ui::Size computeDryLayout(const ui::BoxConstraints& c) const override { return c.biggest(); }

private:
  // Not owned: the scrollable hands it to its viewport builder. Null until the first set, which
  // performLayout allows for.
  ui::ScrollPosition* _position = nullptr;
  double _contentHeight = 0;
};

struct DocumentViewportProps {
  ui::ScrollPosition* position = nullptr;
  double contentHeight = 0;
  ui::WidgetRef child;
  ui::Key key;
};
class DocumentViewportWidget final : public ui::RenderWidget<RenderDocumentViewport, DocumentViewportProps> {
public:
  using RenderWidget::RenderWidget;

protected:
  void configure(RenderDocumentViewport& r, ui::BuildContext&) const override {
    r.set(props.position, props.contentHeight);
  }
};

ScrollDirection axisDirection(ui::TraversalDirection direction) {
  switch (direction) {
    case ui::TraversalDirection::up: return ScrollDirection::up;
    case ui::TraversalDirection::down: return ScrollDirection::down;
    case ui::TraversalDirection::left: return ScrollDirection::left;
    case ui::TraversalDirection::right: return ScrollDirection::right;
  }
  // Reached only by a value outside the four cases; it gives the function a result on every path.
  return ScrollDirection::down;
}

PDFElement::Direction elementDirection(ui::TraversalDirection direction) {
  switch (direction) {
    case ui::TraversalDirection::up: return PDFElement::Direction::up;
    case ui::TraversalDirection::down: return PDFElement::Direction::down;
    case ui::TraversalDirection::left: return PDFElement::Direction::left;
    case ui::TraversalDirection::right: return PDFElement::Direction::right;
  }
  return PDFElement::Direction::down;
}

class DocumentScrollViewState : public ui::State<DocumentScrollView>, public Logging {
  static constexpr ui::Duration kKeyScrollDuration = std::chrono::milliseconds(150);
  // Null until the first build after a successful load, so methods that can run earlier test it.
  std::unique_ptr<ui::ScrollController> _scrollController;
  ui::Subscription _phaseSubscription;
  ui::Subscription _positionVersionSubscription;
  ui::Subscription _documentSizeSubscription;
  // Set by a scroll update that does not come from followViewport and cleared when scrolling ends.
  // While it is set, trackpad pan-zoom events pan sideways instead of zooming.
  bool _scrollGestureActive = false;
  // The latest scale and focal point are kept because the end of a pinch reports these and not the
  // values of its own event.
  double _pinchScale = 1;
  ui::Offset _pinchFocalPoint;
  // Set while the view moves its own scroll position to the viewport's, so that the move is not
  // taken for the user's.
  bool _followingViewport = false;
  // The context this view bound itself, or null when the viewport was already bound. Dispose
  // releases only this one, so a binding made elsewhere is left alone.
  ui::BuildContext* _boundContext = nullptr;

  Editor& editor() const { return *widget().props.editor; }
  // Dereferences without a check, so call it only when the editor has a viewport. Dispose can run
  // at any stage of loading and tests for one first.
  PDFViewport& viewport() const { return *editor().viewport(); }

  void initState() override {
    _phaseSubscription = editor().loadPhase().listen([this] {
      // A phase change only asks for a rebuild; build then decides by success() whether the
      // document can be shown.
      if (mounted()) setState({});
    });
  }

  void dispose() override {
    // The callbacks capture this state, so they are dropped before the controller they use is
    // destroyed.
    _phaseSubscription = ui::Subscription();
    _positionVersionSubscription = ui::Subscription();
    _documentSizeSubscription = ui::Subscription();
    if (_scrollController) {
      _scrollController->removeListener(this);
      _scrollController.reset();
    }
    // The viewport outlives this view: a later view binds again.
    if (_boundContext && editor().viewport()) viewport().unbindContext(*_boundContext);
  }

  void ensureScrollController() {
    // Called from each build, but it does its work once: after that the controller exists and the
    // listeners must not be added again.
    if (_scrollController || !editor().success()) return;
    // Starts at the viewport's present offset, so a new view on a document that is already
    // scrolled does not open at the top.
    _scrollController = std::make_unique<ui::ScrollController>(viewport().position().dy);
    _scrollController->addListener(this, [this] { onScrollPositionChanged(); });
    _positionVersionSubscription = viewport().positionVersion().listen([this] { onViewportPositionChanged(); });
    // The scroll range is the zoomed document's height: a zoom, a refit after a resize or new
    // pages change it, and a range left behind would stop the wheel and the keys short.
    _documentSizeSubscription = viewport().documentSizeVersion().listen([this] {
      // The rebuild leads to layout(), which reads the zoomed size again and passes it down as the
      // new content height.
      if (mounted()) setState({});
    });
  }

  void onScrollPositionChanged() {
    if (_followingViewport || !_scrollController || !_scrollController->hasClients()) return;
    // The scrollable knows one axis, so the horizontal position is kept as it is. A notification
    // here would come back through followViewport, which ends a running glide, and a key's scroll
    // would stop at its first step.
    viewport().setPositionWithoutNotification({viewport().position().dx, _scrollController->offset()});
  }

  void onViewportPositionChanged() {
    if (!_scrollController) return;
    followViewport();
  }

  void followViewport() {
    // With no scrollable attached there is nothing to move yet; the callback that layout() leaves
    // for the end of the frame catches up.
    if (!_scrollController || !_scrollController->hasClients()) return;
    ui::ScrollPosition& position = _scrollController->position();
    // The flag covers both calls on the position, since the stopping jump and the move can each
    // report a scroll. The jump goes to the offset the position already has, so it ends the
    // animation without moving the view.
    _followingViewport = true;
    // A jump of the viewport ends a key's glide rather than being overtaken by it.
    if (position.animating()) position.jumpTo(position.pixels());
    position.setPixels(viewport().position().dy);
    _followingViewport = false;
  }

  ui::WidgetRef build(ui::BuildContext&) override {
    // An empty box stands in until the load succeeds; the phase listener brings the build that
    // replaces it.
    if (!editor().success()) return ui::SizedBox({});
    ensureScrollController();
    logWarn("build: _DocumentScrollViewState");
    // The nesting order matters: a key pressed in the focus scope travels up to the shortcuts,
    // which turn it into an intent, and the intent looks for its handler in the actions above
    // them.
    ui::WidgetRef view = ui::Actions({.actions = editorActions(),
                                      .child = ui::Shortcuts({.shortcuts = ui::defaultShortcuts(),
                                                              .child = ui::FocusScope({.node = &editor().focusScope(),
                                                                                       .autofocus = true,
                                                                                       .child = scrollListener()})})});
    // The view lays itself out again as it scrolls: its own boundary keeps that repaint from
    // reaching the window around it.
    return ui::RepaintBoundary({.child = std::move(view)});
  }

  ui::WidgetRef scrollListener() {
    // Returning true ends a notification's way up, and false lets it travel on. The scroll kinds
    // tested here all stop at this view; another kind would pass.
    return ui::make<ui::NotificationListener<ui::ScrollNotification>>(ui::NotificationListenerProps<ui::ScrollNotification>{
        .onNotification = [this](const ui::ScrollNotification& n) {
          // The document's ends are no edge for the views around it.
          if (dynamic_cast<const ui::OverscrollNotification*>(&n)) return true;
          if (dynamic_cast<const ui::ScrollUpdateNotification*>(&n)) {
            // A move made by followViewport is no gesture; counting it would turn the rest of a
            // pinch into panning.
            if (!_followingViewport) _scrollGestureActive = true;
            return true;
          }
          if (dynamic_cast<const ui::ScrollEndNotification*>(&n)) {
            _scrollGestureActive = false;
            return true;
          }
          return dynamic_cast<const ui::ScrollStartNotification*>(&n) != nullptr ||
                 dynamic_cast<const ui::ScrollMetricsNotification*>(&n) != nullptr;
        },
        .child = ui::LayoutBuilder({.builder = [this](ui::BuildContext& context, const ui::BoxConstraints& c) {
          return layout(context, c.maxWidth, c.maxHeight);
        }})});
  }

  // Runs during layout because the viewport needs the size the view really gets. Keep the order:
  // the context is bound before the resize, and the zoomed size is read after it, since a refit
  // can change the zoom and with it the scroll range.
  ui::WidgetRef layout(ui::BuildContext& context, double width, double height) {
    PDFViewport& v = viewport();
    if (!v.contextBound().value()) {
      v.bindContext(context);
      _boundContext = &context;
    }
    v.resize({width, height}, ui::WidgetsBinding::of(context).configuration().devicePixelRatio);
    // A refit during this layout may move the viewport before the scrollable below is attached.
    ui::WidgetsBinding::of(context).addPostFrameCallback([this, self = keepAlive()](ui::Duration) {
      // The captured self keeps this state alive until the frame has ended, and mounted() covers a
      // view removed in between. Equal offsets are left alone, because followViewport would end a
      // key's glide even with nothing to correct.
      if (mounted() && _scrollController && _scrollController->hasClients() &&
          _scrollController->offset() != viewport().position().dy) {
        followViewport();
      }
    });
    logDebug("------ _DocumentScrollViewState.build( " + formatDouble(width) + " x " + formatDouble(height) +
             " ) ------");
    editor().syncBrightness();
    // The texture comes first so that the layers are painted above it, in the order given: a later
    // layer lies over an earlier one.
    std::vector<ui::WidgetRef> stack{
        ui::PositionedFill(ui::Texture({.textureId = editor().connectionId(), .registry = widget().props.textures}))};
    for (const auto& layer : widget().props.layers) stack.push_back(layer);
    const double contentHeight = v.zoomedDocumentSize().height;
    ui::WidgetRef content = ui::Stack({.fit = ui::StackFit::expand, .children = std::move(stack)});
    // The builder copies the content and its height, since it can run after this method has
    // returned.
    ui::WidgetRef scrollable = ui::make<ui::Scrollable>(ui::ScrollableProps{
        .axis = ui::Axis::vertical,
        .controller = _scrollController.get(),
        .viewportBuilder = [content, contentHeight](ui::BuildContext&, ui::ScrollPosition& position, ui::Size) {
          return ui::make<DocumentViewportWidget>(
              DocumentViewportProps{.position = &position, .contentHeight = contentHeight, .child = content});
        }});
    ui::WidgetRef pinches = ui::Listener({.onPointerPanZoomStart = [this](const ui::PointerEvent& e) { onPanZoomStart(e); },
                                          .onPointerPanZoomUpdate = [this](const ui::PointerEvent& e) { onPanZoomUpdate(e); },
                                          .onPointerPanZoomEnd = [this](const ui::PointerEvent& e) { onPanZoomEnd(e); },
                                          .child = scrollable});
    ui::WidgetRef menus = ui::GestureDetector({.onSecondaryTapDown = [](const ui::TapDownDetails&) {},
                                               .onSecondaryTapUp =
                                                   [this](const ui::TapUpDetails& details) {
                                                     // The menu opens on the release, at that event's
                                                     // window position, and the handler does not wait for
                                                     // it to finish.
                                                     ui::unawaited(editor().showContextMenu(details.globalPosition));
                                                   },
                                               .child = pinches});
    return ui::make<ui::Scrollbar>(ui::ScrollbarProps{.child = menus});
  }

  void onPanZoomStart(const ui::PointerEvent& event) {
    // While a scroll is under way no zoom begins, so the update and end handlers make the same
    // test before they touch the zoom.
    if (_scrollGestureActive) return;
    _pinchFocalPoint = viewport().globalToViewport(event.position);
    _pinchScale = 1;
    viewport().onZoomStart(_pinchFocalPoint);
  }

  void onPanZoomUpdate(const ui::PointerEvent& event) {
    PDFViewport& v = viewport();
    if (_scrollGestureActive) {
      // The vertical part already reaches the viewport through the scrollable and would count
      // twice here. From position (100, 400) a pan of (-30, 20) leads to (130, 400).
      v.setPosition({v.position().dx - event.panDelta.dx, v.position().dy});
      return;
    }
    _pinchFocalPoint = v.globalToViewport(event.position);
    _pinchScale = event.scale;
    v.onZoomUpdate(_pinchFocalPoint, _pinchScale);
    // Zooming around a focal point can move the viewport, so the scroll offset is brought along at
    // once.
    followViewport();
  }

  void onPanZoomEnd(const ui::PointerEvent&) {
    if (_scrollGestureActive) return;
    viewport().onZoomEnd(_pinchFocalPoint, _pinchScale);
    followViewport();
  }

  // A key's step glides the view; a press while it glides goes on from where that glide ends,
  // so every press travels the same distance.
  void scrollByKey(ScrollDirection direction, ScrollIncrement increment) {
    const Offset step = PDFViewport::scrollStep(direction, increment);
    // The scrollable is vertical, so a sideways step goes straight to the viewport without a
    // glide. So does a step that comes before the scrollable is attached.
    if (step.dy == 0 || !_scrollController || !_scrollController->hasClients()) {
      viewport().scroll(direction, increment);
      return;
    }
    ui::unawaited(_scrollController->position().animateBy(step.dy, kKeyScrollDuration, ui::Curves::easeOut));
  }

  // Handlers ask for the selected element when they are invoked and not when the map is built, so
  // they act on the selection of that moment. Editor operations that return a future are started
  // and not awaited.
  ui::ActionMap editorActions() {
    ui::ActionMap map;
    // The arrows move the selected element by a unit, else scroll by a line.
    map.insert(ui::actionFor<ui::DirectionalFocusIntent>(
        std::make_shared<ui::CallbackAction<ui::DirectionalFocusIntent>>([this](const ui::DirectionalFocusIntent& i) {
          if (PDFElement* selected = editor().selectedElement()) {
            selected->move(elementDirection(i.direction));
          } else {
            scrollByKey(axisDirection(i.direction), ScrollIncrement::line);
          }
          return std::any();
        })));
    map.insert(ui::actionFor<ui::ScrollIntent>(
        std::make_shared<ui::CallbackAction<ui::ScrollIntent>>([this](const ui::ScrollIntent& i) {
          // Any type other than a page scrolls by a line.
          scrollByKey(axisDirection(i.direction),
                      i.type == ui::ScrollIncrementType::page ? ScrollIncrement::page : ScrollIncrement::line);
          return std::any();
        })));
    map.insert(ui::actionFor<ui::ActivateIntent>(
        std::make_shared<ui::CallbackAction<ui::ActivateIntent>>([this](const ui::ActivateIntent&) {
          // Unlike the down arrow, this scrolls even while an element is selected.
          scrollByKey(ScrollDirection::down, ScrollIncrement::line);
          return std::any();
        })));
    // Tab walks through the selected element's bucket; without a selection it does nothing.
    map.insert(ui::actionFor<ui::NextFocusIntent>(
        std::make_shared<ui::CallbackAction<ui::NextFocusIntent>>([this](const ui::NextFocusIntent&) {
          if (PDFElement* selected = editor().selectedElement()) selected->bucket.selectNext();
          return std::any();
        })));
    // Escape deselects and puts the tool down.
    map.insert(ui::actionFor<ui::DismissIntent>(
        std::make_shared<ui::CallbackAction<ui::DismissIntent>>([this](const ui::DismissIntent&) {
          ui::unawaited(editor().select(nullptr));
          // Does not wait for the deselection started above to complete.
          editor().mode().setActiveType(nullptr);
          return std::any();
        })));
    map.insert(ui::actionFor<DeleteIntent>(std::make_shared<ui::CallbackAction<DeleteIntent>>([this](const DeleteIntent&) {
      if (PDFElement* selected = editor().selectedElement()) ui::unawaited(selected->remove());
      return std::any();
    })));
    // Wraps an editor operation as a handler. The generic parameter lets one wrapper serve
    // different intent types, and the inner closure copies the operation and this, so it stays
    // valid after this method returns.
    const auto run = [this](auto operation) {
      return [this, operation](const auto&) {
        operation(editor());
        return std::any();
      };
    };
    map.insert(ui::actionFor<CopyIntent>(std::make_shared<ui::CallbackAction<CopyIntent>>(
        run([](Editor& e) { ui::unawaited(e.copy()); }))));
    map.insert(ui::actionFor<CutIntent>(std::make_shared<ui::CallbackAction<CutIntent>>(
        run([](Editor& e) { ui::unawaited(e.cut()); }))));
    map.insert(ui::actionFor<PasteIntent>(std::make_shared<ui::CallbackAction<PasteIntent>>(
        run([](Editor& e) { ui::unawaited(e.paste()); }))));
    map.insert(ui::actionFor<SelectAllIntent>(
        std::make_shared<ui::CallbackAction<SelectAllIntent>>(run([](Editor& e) { e.selectAll(); }))));
    map.insert(ui::actionFor<UndoIntent>(std::make_shared<ui::CallbackAction<UndoIntent>>(
        run([](Editor& e) { ui::unawaited(e.undo()); }))));
    map.insert(ui::actionFor<RedoIntent>(std::make_shared<ui::CallbackAction<RedoIntent>>(
        run([](Editor& e) { ui::unawaited(e.redo()); }))));
    return map;
  }
};

}  // namespace

std::unique_ptr<ui::StateBase> DocumentScrollView::createState() const {
  return std::make_unique<DocumentScrollViewState>();
}

}  // namespace vellora
