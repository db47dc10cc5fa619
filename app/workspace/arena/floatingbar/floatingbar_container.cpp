#include <optional>

#include "app/controls/measure_size.h"
#include "app/pdf/editor.h"
#include "app/pdf/face_manager.h"
#include "app/pdf/viewport.h"
#include "app/theme/my_theme_manager.h"
#include "app/theme/theme_data.h"
#include "app/theme/theme_ex.h"
#include "app/workspace/arena/arena_slots.h"
#include "app/workspace/arena/floatingbar/floatingbar.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/overlay.h"
#include "toolkit/widgets/pointer_widgets.h"
#include "toolkit/widgets/surface.h"

namespace vellora {

namespace {

// Shows the selected element's bar: measured off screen first, so that it can be placed by its
// width, then moved along with every frame of the view without measuring again.
class FloatingbarContainerState final : public FloatingbarContainerStateBase {
public:
  PDFElement* shownElement() const override { return _shownElement; }
  double contentWidth() const override { return _contentWidth; }

protected:
  Editor& editor() const { return *widget().props.editor; }

  void initState() override {
    _selectionSubscription = editor().selectionVersion().listen([this] { onSelectedElementChanged(); });
    listenToFrames();
    // The text bar is empty until the fonts are known: their arrival measures it again.
    _faceSubscription = faceManager().listen([this] { remeasure(); });
    // An arena built anew (the tab shown again) over a selection shows its bar as well.
    if (editor().selectedElement()) {
      ui::WidgetsBinding::of(context()).addPostFrameCallback([this, alive = _alive](ui::Duration) {
        if (*alive && mounted() && !_shownElement) onSelectedElementChanged();
      });
    }
  }

  void dispose() override {
    *_alive = false;
    _selectionSubscription.cancel();
    _frameSubscription.cancel();
    _faceSubscription.cancel();
    _sourceSubscription.cancel();
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    listenToFrames();
    std::vector<ui::WidgetRef> children;
    PDFElement* element = _shownElement;
    // The element may be gone since: only the editor's current selection is looked at.
    if (element && element == editor().selectedElement() && _contentWidth > Floatingbar::kMinimumWidth) {
      if (ui::WidgetRef content = buildContent(*element)) {
        const Rect bounds = _floatingbar->computeBounds(context, *element, _contentWidth);
        children.push_back(ui::Positioned({.left = bounds.left,
                                           .top = bounds.top,
                                           .width = bounds.width(),
                                           .height = bounds.height(),
                                           .child = std::move(content)}));
      }
    }
    return ui::Stack({.children = std::move(children)});
  }

private:
  void listenToFrames() {
    if (_listeningToFrames || !editor().viewport()) return;
    _listeningToFrames = true;
    _frameSubscription = editor().viewport()->frameNotifier().listen([this] {
      if (mounted()) setState({});
    });
  }

  // The bar for the element in its frame, or none for a kind without one.
  ui::WidgetRef buildContent(PDFElement& element) {
    _floatingbar = floatingbarFor(element, editor());
    if (!_floatingbar) return nullptr;
    auto theme = std::make_shared<const ThemeData>(MyThemeManager::overlay());
    const MyOverlayTheme* overlay = theme->extension<MyOverlayTheme>();
    Editor* e = &editor();
    const auto pointer = [e](const ui::PointerEvent&) { e->cursor("Pointer"); };
    return ui::MouseRegion(
        {.onEnter = pointer,
         .onHover = pointer,
         .child = ui::make<Theme>(theme, ui::Surface({.color = overlay->backgroundColor,
                                                      .elevation = 10,
                                                      .shadowColor = ui::Colors::black,
                                                      .borderRadius = ui::BorderRadius::circular(8),
                                                      .child = ui::Padding({.padding = _floatingbar->padding(),
                                                                            .child = _floatingbar})}))});
  }

  void remeasure() {
    if (_shownElement && mounted()) ui::unawaited(measure(this, _alive));
  }

  void onSelectedElementChanged() {
    _sourceSubscription.cancel();
    PDFElement* selected = editor().selectedElement();
    if (selected != _shownElement) _contentWidth = 0;
    _shownElement = selected;
    if (selected) {
      ui::unawaited(measure(this, _alive));
    } else if (mounted()) {
      setState({});
    }
  }

  static ui::Future<void> measure(FloatingbarContainerState* self, std::shared_ptr<bool> alive) {
    PDFElement* element = self->_shownElement;
    if (!element || !self->mounted()) co_return;
    const std::int64_t generation = ++self->_generation;
    ui::WidgetRef view = self->buildContent(*element);
    if (!view) {
      self->_contentWidth = 0;
      self->setState({});
      co_return;
    }
    std::optional<ui::Size> size;
    try {
      size = co_await measureSize(ui::Overlay::of(self->context(), true), view);
    } catch (const MeasureCancelled&) {
    }
    // A later selection measures for itself.
    if (!size || !*alive || generation != self->_generation || !self->mounted()) co_return;
    self->_contentWidth = size->width;
    // A bar measured too narrow to show waits for what may widen it.
    self->_sourceSubscription.cancel();
    if (self->_contentWidth <= Floatingbar::kMinimumWidth && self->_floatingbar) {
      if (ui::ChangeNotifier* source = self->_floatingbar->remeasureSource())
        self->_sourceSubscription = source->listen([self] { self->remeasure(); });
    }
    self->setState({});
  }

  PDFElement* _shownElement = nullptr;
  double _contentWidth = 0;
  std::shared_ptr<const Floatingbar> _floatingbar;
  std::int64_t _generation = 0;
  ui::Subscription _selectionSubscription;
  ui::Subscription _frameSubscription;
  ui::Subscription _faceSubscription;
  ui::Subscription _sourceSubscription;
  bool _listeningToFrames = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<ui::StateBase> FloatingbarContainer::createState() const {
  return std::make_unique<FloatingbarContainerState>();
}

}  // namespace vellora
