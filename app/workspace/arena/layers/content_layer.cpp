/*
 * Shows the editors that lie over a page in content mode: the paragraph editor of a text block
 * being edited, and the crop box with its handles for an image being cropped. It also turns taps
 * into editing: the text blocks of visible pages get a tap handler, and a second tap in a row on
 * the same block opens it with the cursor at the tapped point. Opening may have to wait for the
 * paragraph to initialise, so it runs as a coroutine that checks a shared flag before it touches
 * the state again.
 */
#include <map>
#include <memory>
#include <vector>

#include "app/controls/crop_box.h"
#include "app/pdf/content/content_image.h"
#include "app/pdf/content/content_text.h"
#include "app/pdf/draggable_area.h"
#include "app/pdf/editor.h"
#include "app/pdf/para/para.h"
#include "app/pdf/pdf_page.h"
#include "app/pdf/viewport.h"
#include "app/workspace/arena/draggable_area_widget.h"
#include "app/workspace/arena/layers/layer_parts.h"
#include "app/workspace/arena/layers/element_layers.h"
#include "app/workspace/arena/para/para_editing_view.h"
#include "toolkit/base/future.h"
#include "toolkit/widgets/basic.h"

namespace vellora {
namespace {

class ContentLayerState final : public ui::State<DocumentScrollViewContentLayer> {
  ui::Subscription _modeSubscription, _selectionSubscription, _frameSubscription;
  // Tap handlers stay on the text blocks when the layer goes, and a coroutine may still be waiting
  // then. Both hold a copy of this pointer, so they can learn that the state is gone without
  // reading the state.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  // The block tapped last: a second tap on it opens it for typing. Only compared, never followed.
  const ContentText* _lastTapped = nullptr;
  // One listener per content bucket of a page seen in view, ended with the layer.
  std::map<const Bucket*, ui::Subscription> _bucketListeners;

  Editor& editor() const { return *widget().props.editor; }

  void initState() override {
    // A change of mode or a new frame can bring in buckets not followed yet, so both callbacks
    // follow them before they rebuild.
    _modeSubscription = editor().modeNotifier().listen([this] {
      followVisibleBuckets();
      rebuild();
    });
    _selectionSubscription = editor().selectionVersion().listen([this] { rebuild(); });
    if (PDFViewport* viewport = editor().viewport()) _frameSubscription = viewport->frameNotifier().listen([this] {
      followVisibleBuckets();
      rebuild();
    });
    // Covers a layer created when the document is already in content mode, where no change of mode
    // would announce it.
    followVisibleBuckets();
  }

  void dispose() override {
    *_alive = false;
    _modeSubscription.cancel();
    _selectionSubscription.cancel();
    _frameSubscription.cancel();
    _bucketListeners.clear();
  }

  void rebuild() {
    if (mounted()) setState({});
  }

  // A page's text blocks answer taps from the moment the page lists them, not from the layer's
  // next build: the click that selects a block is its first tap even when no frame came between.
  void followVisibleBuckets() {
    PDFViewport* viewport = editor().viewport();
    if (!viewport || !editor().mode().isContent()) return;
    for (PDFPage* page : viewport->visiblePages()) {
      Bucket* bucket = page->contentBucket.get();
      if (!bucket) continue;
      if (!_bucketListeners.contains(bucket)) {
        // The blocks may change with each notification, so the handlers are installed again each
        // time, before the rebuild.
        _bucketListeners.emplace(bucket, bucket->listen([this, bucket] {
          installTapHandlers(*bucket);
          rebuild();
        }));
      }
      installTapHandlers(*bucket);
    }
  }

  // Assigns onTap rather than adding to it, so running this again and again leaves one handler on
  // a block. That is why the bucket listener, the frame callback and the build can all call it
  // freely.
  void installTapHandlers(Bucket& bucket) {
    for (PDFElement* element : bucket.elementsNow()) {
      if (auto* text = dynamic_cast<ContentText*>(element)) {
        text->onTap = [self = this, alive = _alive, text](Offset point) {
          ui::unawaited(handleTapOnPara(self, alive, text, point));
        };
      }
    }
  }

  // Static, with the state and the flag as parameters, because a coroutine keeps copies of its
  // parameters: the flag stays readable after the state is destroyed. Taps on A, B, B go like
  // this: the first remembers A, the second replaces it with B, the third finds B and opens it.
  static ui::Future<void> handleTapOnPara(ContentLayerState* self, std::shared_ptr<bool> alive, ContentText* block,
                                          Offset documentPoint) {
    if (!*alive) co_return;
    if (self->_lastTapped != block) {
      self->_lastTapped = block;
      co_return;
    }
    // The pair is complete, so the next tap counts as a first one again.
    self->_lastTapped = nullptr;
    if (!self->mounted()) co_return;
    Para& para = block->para();
    if (!para.inited()) {
      co_await para.init();
      // The layer may have been disposed of or unmounted during the wait. The flag is tested
      // first, since mounted() itself reads the state.
      if (!*alive || !self->mounted()) co_return;
    }
    self->editor().startEditSelectedElement();
    PDFViewport* viewport = self->editor().viewport();
    if (!viewport) co_return;
    // The paragraph measures from its own top left corner, so the point goes to view coordinates
    // and the block's corner is taken off. A tap at (340, 215) in a block whose corner is at (300,
    // 200) becomes (40, 15).
    const Offset local = viewport->documentToViewport(documentPoint) - block->viewportRect().topLeft();
    para.setSelection(ui::TextSelection::collapsed(para.getPositionForOffset(local).offset));
    self->rebuild();
  }

  ui::WidgetRef build(ui::BuildContext&) override {
    PDFViewport* viewport = editor().viewport();
    if (!viewport || !editor().mode().isContent() || !viewport->didReceiveFirstFrame()) return ui::SizedBox({});
    std::vector<ui::WidgetRef> children;
    for (PDFPage* page : viewport->visiblePages()) {
      Bucket* bucket = page->contentBucket.get();
      if (!bucket || !bucket->loaded()) continue;
      installTapHandlers(*bucket);
      for (PDFElement* element : bucket->elementsNow()) {
        if (auto* text = dynamic_cast<ContentText*>(element)) {
          if (text->isEditing())
            children.push_back(placed(text->viewportRect(), ui::make<ParaEditingView>(ParaEditingViewProps{.para = &text->para()}),
                                      ui::ValueKey("ParaEditingView-" + std::to_string(text->id()))));
        } else if (auto* image = dynamic_cast<ContentImage*>(element); image && image->isEditing()) {
          addCropViews(*image, children);
        }
      }
    }
    return ui::Stack({.fit = ui::StackFit::expand, .children = std::move(children)});
  }

  // The crop box goes in before the handles, so the handles lie above it in the stack and get the
  // pointer first. Outer and crop rectangles are grown by the same 1. The handle names serve as
  // keys, so they must differ within an image.
  void addCropViews(ContentImage& image, std::vector<ui::WidgetRef>& children) {
    const Rect outer = image.viewportRect().inflate(1);
    children.push_back(placed(outer, ui::make<CropBox>(CropBoxProps{.outer = outer, .crop = image.croppingScreenRect().inflate(1)}),
                              ui::ValueKey(std::string("CropBox"))));
    for (const auto& handle : image.cropHandles()) {
      // The session callback is kept beyond this call and follows this pointer, so the image must
      // outlive the handle's widget.
      ContentImage* owner = &image;
      children.push_back(placed(handle->screenRect(),
                                ui::make<DraggableAreaWidget>(DraggableAreaWidget::Props{
                                    .area = handle.get(),
                                    .editor = &editor(),
                                    .createSession = [owner](DraggableArea& area) { owner->createCropDragSession(area); },
                                    .hidden = true}),
                                ui::ValueKey("CropDraggableHandle-" + handle->name())));
    }
  }
};

}  // namespace

std::unique_ptr<ui::StateBase> DocumentScrollViewContentLayer::createState() const {
  return std::make_unique<ContentLayerState>();
}

}  // namespace vellora
