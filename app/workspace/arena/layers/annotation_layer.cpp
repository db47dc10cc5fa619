/*
 * Draws what annotations need above the page image: dashed outlines around the lines of a selected
 * text markup, and a live text field over each free text on a visible page. The state keeps no
 * copy of the document; a build reads the editor, its viewport and the pages' annotation buckets
 * afresh. The subscriptions to load phase, mode, selection and frames do nothing but ask for such
 * a rebuild, which is how the fields and outlines follow scrolling and zoom.
 */
#include <map>
#include <vector>

#include "app/pdf/annotation/annotation_text.h"
#include "app/pdf/annotation/annotation_text_markup.h"
#include "app/pdf/editor.h"
#include "app/pdf/pdf_page.h"
#include "app/pdf/viewport.h"
#include "app/theme/theme_data.h"
#include "app/workspace/arena/layers/element_layers.h"
#include "app/workspace/arena/layers/layer_parts.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/basic.h"

namespace vellora {
namespace {

// A free text's own field on its page. Only the selected free text takes the pointer, so a press on
// any other reaches the root layer, which selects it.
class AnnTextView final : public ui::StatelessWidget {
public:
  AnnTextView(Editor* editor, AnnotationText* annotation, ui::Key key)
      : StatelessWidget(std::move(key)), _editor(editor), _annotation(annotation) {}
  ui::WidgetRef build(ui::BuildContext&) const override {
    AnnotationText* annotation = _annotation;
    Editor* editor = _editor;
    // Listening to the annotation itself lets its field rebuild on a change without a pass through
    // the whole layer. A change of selection does not come this way; it reaches the field through
    // the layer's own rebuild.
    return ui::AnimatedBuilder({.animation = annotation, .builder = [annotation, editor](ui::BuildContext&, const ui::WidgetRef&) {
                                  return ui::IgnorePointer({.ignoring = editor->selectedElement() != annotation,
                                                            .child = annotation->buildTextField()});
                                }});
  }

private:
  Editor* _editor;
  AnnotationText* _annotation;
};

class AnnotationLayerState final : public ui::State<DocumentScrollViewAnnotationLayer> {
  ui::Subscription _phaseSubscription, _modeSubscription, _selectionSubscription, _frameSubscription;
  // One listener per bucket that was still loading when seen: it rebuilds the layer when the bucket
  // loads and on every later change of its annotations. Ended with the layer.
  std::map<const Bucket*, ui::Subscription> _bucketListeners;

  Editor& editor() const { return *widget().props.editor; }

  void initState() override {
    _phaseSubscription = editor().loadPhase().listen([this] { rebuild(); });
    _modeSubscription = editor().modeNotifier().listen([this] { rebuild(); });
    _selectionSubscription = editor().selectionVersion().listen([this] { rebuild(); });
    if (PDFViewport* viewport = editor().viewport()) _frameSubscription = viewport->frameNotifier().listen([this] { rebuild(); });
  }

  // The callbacks capture this, so they must be ended before the state goes.
  void dispose() override {
    _phaseSubscription.cancel();
    _modeSubscription.cancel();
    _selectionSubscription.cancel();
    _frameSubscription.cancel();
    _bucketListeners.clear();
  }

  void rebuild() {
    if (mounted()) setState({});
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    PDFViewport* viewport = editor().viewport();
    const EditorLoadPhase phase = editor().phase();
    // The load must have ended, well or badly, and a frame must have arrived, because page
    // rectangles have no place in the view before that. In content mode the layer stays empty and
    // the content layer takes over.
    if (!viewport || (phase != EditorLoadPhase::success && phase != EditorLoadPhase::failed) ||
        editor().mode().isContent() || !viewport->didReceiveFirstFrame())
      return ui::SizedBox({});
    std::vector<ui::WidgetRef> children;
    std::vector<Rect> outlines;
    if (auto* markup = dynamic_cast<AnnotationTextMarkup*>(editor().selectedElement())) {
      // Each line of the markup is mapped from page to view first and grown by 2 after that, so
      // the margin stays the same at any zoom. A line mapped to x 100 to 300 and y 50 to 70 gets
      // an outline from 98 to 302 and 48 to 72.
      for (const Rect& line : markup->textRects()) outlines.push_back(viewport->pageToViewportRect(line, markup->page()).inflate(2));
    }
    // The painter is added even with no outlines, which keeps it the first child on each build,
    // below the text fields.
    children.push_back(ui::PositionedFill(
        ui::CustomPaint({.painter = std::make_shared<DashedOutlines>(std::move(outlines), toggleableActiveColor(Theme::of(context)))})));
    for (PDFPage* page : viewport->visiblePages()) {
      Bucket* bucket = page->annotationBucket.get();
      if (!bucket) continue;
      if (!bucket->loaded()) {
        if (!_bucketListeners.contains(bucket)) _bucketListeners.emplace(bucket, bucket->listen([this] { rebuild(); }));
        continue;
      }
      for (PDFElement* element : bucket->elementsNow()) {
        auto* text = dynamic_cast<AnnotationText*>(element);
        if (!text) continue;
        const Rect box = text->viewportRect();
        // No height is given, so the field's content decides it. The key carries the annotation's
        // id, so a field keeps its widget state when free texts before it in the list come or go.
        children.push_back(ui::Positioned({.left = box.left,
                                           .top = box.top,
                                           .width = box.width() + AnnotationText::kFieldExtraWidth,
                                           .child = ui::make<AnnTextView>(&editor(), text, ui::Key{}),
                                           .key = ui::ValueKey("FreeText-" + std::to_string(text->id()))}));
      }
    }
    return ui::Stack({.fit = ui::StackFit::expand, .children = std::move(children)});
  }
};

}  // namespace

std::unique_ptr<ui::StateBase> DocumentScrollViewAnnotationLayer::createState() const {
  return std::make_unique<AnnotationLayerState>();
}

}  // namespace vellora
