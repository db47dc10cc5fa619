/*
 * Builds the tab's scroll view with its layers and caches the result. An engine frame only asks
 * for a build, which hands back the cached reference, while a mode or selection change, a new
 * widget or changed dependencies empty the cache first. Subscriptions start in initState and end
 * in dispose, and tab switches are passed on to the editor.
 */
#include "app/workspace/arena/editor_widget.h"

#include "app/pdf/document_scroll_view.h"
#include "app/pdf/viewport.h"
#include "app/workspace/arena/layers/element_layers.h"
#include "app/workspace/arena/layers/root_layer.h"

namespace vellora {
namespace {

class PDFEditingWidgetState final : public WorkspaceBoundState<EditorWidget> {
  ui::Subscription _frameSubscription, _modeSubscription, _selectionSubscription;
  // The document view and its layers follow the engine's frames themselves: a new frame gives
  // them the same view again, so scrolling does not lay the whole view out anew at every frame.
  ui::WidgetRef _view;

  void initState() override {
    WorkspaceBoundState::initState();
    // Clearing the cache is what makes the change visible: with setState alone, build would return
    // the old view.
    const auto rebuild = [this] {
      if (!mounted()) return;
      _view = nullptr;
      setState({});
    };
    // The viewport is looked up once, here. If there is none, no frame subscription is made, but
    // mode and selection changes still rebuild.
    if (PDFViewport* viewport = editor().viewport()) {
      _frameSubscription = viewport->frameNotifier().listen([this] {
        if (mounted()) setState({});
      });
    }
    _modeSubscription = editor().modeNotifier().listen(rebuild);
    _selectionSubscription = editor().selectionVersion().listen(rebuild);
  }

  void didUpdateWidget(const EditorWidget& oldWidget) override {
    // Cleared before the base class runs, so a build that follows cannot reuse the view made for
    // the old widget.
    _view = nullptr;
    WorkspaceBoundState::didUpdateWidget(oldWidget);
  }

  void didChangeDependencies() override {
    _view = nullptr;
    WorkspaceBoundState::didChangeDependencies();
  }

  void dispose() override {
    // The listeners capture this state, so they are cancelled before the base class tears it down.
    _frameSubscription.cancel();
    _modeSubscription.cancel();
    _selectionSubscription.cancel();
    WorkspaceBoundState::dispose();
  }

  void onTabSelected() override {
    editor().requestFocus();
    ui::unawaited(editor().switchToForeground());
  }

  void onTabUnselected() override { ui::unawaited(editor().switchToBackground()); }

  ui::WidgetRef build(ui::BuildContext&) override {
    if (!_view) _view = doBuild();
    return _view;
  }

  ui::WidgetRef doBuild() {
    Editor* e = &editor();
    // The constant keys let the layers of a fresh view be matched with those of the view it
    // replaces.
    return ui::make<DocumentScrollView>(DocumentScrollView::Props{
        .editor = e,
        .layers = {ui::make<DocumentScrollViewRootLayer>(
                       DocumentScrollViewRootLayer::Props{.editor = e, .key = ui::ValueKey("RootLayer")}),
                   ui::make<DocumentScrollViewAnnotationLayer>(
                       DocumentLayerProps{.editor = e, .key = ui::ValueKey("AnnotationLayer")}),
                   ui::make<DocumentScrollViewContentLayer>(
                       DocumentLayerProps{.editor = e, .key = ui::ValueKey("ContentLayer")}),
                   ui::make<DocumentScrollViewIndicatorLayer>(
                       DocumentLayerProps{.editor = e, .key = ui::ValueKey("IndicatorLayer")})}});
  }
};

}  // namespace

std::unique_ptr<ui::StateBase> EditorWidget::createState() const { return std::make_unique<PDFEditingWidgetState>(); }

}  // namespace vellora
