/*
 * Computes where bars and note panels go, runs the button that opens a popup panel, and chooses
 * the bar for an element. Placement converts the element's global box into the container's
 * coordinates and feeds it, with the gap and measured width, to one of two plain geometry
 * functions. The popup button's handler is a coroutine that can outlast its state, so a shared
 * flag tells it and the timer whether the state still exists.
 */
#include "app/workspace/arena/floatingbar/floatingbar.h"

#include <algorithm>

#include "app/controls/my_button.h"
#include "app/controls/my_popup.h"
#include "app/pdf/annotation/annotation.h"
#include "app/pdf/annotation/annotation_link.h"
#include "app/pdf/annotation/annotation_note.h"
#include "app/pdf/annotation/annotation_text.h"
#include "app/pdf/content/content_image.h"
#include "app/pdf/content/content_text.h"
#include "app/pdf/para/para.h"
#include "app/pdf/pdf_element.h"
#include "app/theme/svg_icon.h"
#include "app/theme/theme_data.h"
#include "toolkit/rendering/render_box.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/element.h"

namespace vellora {

namespace {

// A bar keeps this far from the container's sides.
constexpr double kSideMargin = 8;
// The room a bar needs above or below its element before it goes there.
constexpr double kRoomNeeded = 114;
// Taken off the space above an element before it is compared with kRoomNeeded, so a bar goes above
// only when the element starts more than 154 below the container's top.
constexpr double kTopBand = 40;
// Far outside every container.
constexpr double kOutOfSight = -1000;

}  // namespace

// Tries above, then below, then across the element's middle. In an 800 by 600 container with gap
// 20 and width 200, an element from (300, 200) to (400, 240) has 160 left above it, so the bar's
// top is 200 - 38 - 20 = 142 and its left is 350 - 100 = 250.
Rect floatingbarBounds(ui::Size container, const Rect& element, double gap, double width) {
  const double height = Floatingbar::kHeight;
  const Rect c = Rect::fromLTWH(0, 0, container.width, container.height);
  if (!c.overlaps(element)) return Rect::fromLTWH(kOutOfSight, kOutOfSight, width, height);
  double top;
  if (element.top - c.top - kTopBand > kRoomNeeded) {
    top = element.top - height - gap;
  } else if (c.bottom - element.bottom > kRoomNeeded) {
    top = element.bottom + gap;
  } else {
    // Reached by tall elements: one from 100 to 520 in a container 600 high leaves 60 above and 80
    // below, so the bar is centred on it at 310 - 19 = 291.
    top = element.center().dy - height / 2;
  }
  // The right bound wins over the left one in a container narrower than the bar.
  double left = std::max(element.center().dx - width / 2, kSideMargin);
  left = std::min(left, container.width - width - kSideMargin);
  return Rect::fromLTWH(left, top, width, height);
}

Rect notePanelBounds(ui::Size container, const Rect& element, bool elementVisible, double gap, double width) {
  const double height = AnnotationNoteFloatingbar::kHeight;
  if (!elementVisible) return Rect::fromLTWH(kOutOfSight, kOutOfSight, width, height);
  const double spaceLeft = element.left;
  const double spaceRight = container.width - element.right;
  double left;
  // A side needs 1.2 times the panel's width, 384 for a width of 320, which leaves 64 for the gap
  // and some margin. In a container 1000 wide, a note from 700 to 724 with gap 20 has its panel on
  // the left at 700 - 20 - 320 = 360. Equal spaces choose the right.
  if (std::max(spaceLeft, spaceRight) < 1.2 * width) {
    left = element.center().dx - width / 2;
  } else if (spaceLeft <= spaceRight) {
    left = element.right + gap;
  } else {
    left = element.left - gap - width;
  }
  double top = std::max(element.center().dy - height / 2, 48.0);
  // The bottom limit is applied last and wins: in a container 400 high the top becomes 400 - 360 -
  // 8 = 32, although the line before asked for at least 48.
  top = std::min(top, container.height - height - kSideMargin);
  return Rect::fromLTWH(left, top, width, height);
}

ui::Size Floatingbar::containerSize(const ui::BuildContext& context) {
  auto* box = dynamic_cast<ui::RenderBox*>(context.findRenderObject());
  // Before layout there is no size to read, so the result is an empty size.
  return box && box->hasSize() ? box->size() : ui::Size{};
}

Rect Floatingbar::elementBox(const ui::BuildContext& context, const PDFElement& element) {
  const Rect global = element.globalRect();
  auto* box = dynamic_cast<ui::RenderBox*>(context.findRenderObject());
  // Only the corner is converted. Width and height are carried over as they are, which holds as
  // long as nothing scales between global and container coordinates.
  const Offset topLeft = box && box->attached() ? box->globalToLocal(global.topLeft()) : global.topLeft();
  return Rect::fromLTWH(topLeft.dx, topLeft.dy, global.width(), global.height());
}

double Floatingbar::gapFor(const PDFElement& element) { return element.itemPaddingForDragging() + 16; }

Rect Floatingbar::computeBounds(const ui::BuildContext& context, const PDFElement& element, double width) const {
  return floatingbarBounds(containerSize(context), elementBox(context, element), gapFor(element), width);
}

Rect AnnotationNoteFloatingbar::computeBounds(const ui::BuildContext& context, const PDFElement& element,
                                              double width) const {
  // Visibility comes from the element itself here, where the plain bars test for overlap with the
  // container.
  return notePanelBounds(containerSize(context), elementBox(context, element), element.isVisible(), gapFor(element),
                         width);
}

// The dialog button.

std::unique_ptr<ui::StateBase> FloatingbarDialogButton::createState() const {
  return std::make_unique<FloatingbarDialogButtonState>();
}

void FloatingbarDialogButtonState::dispose() {
  *_alive = false;
  // The pending automatic opening is dropped along with the state. The flag cleared above also
  // stops a handler still waiting on its popup.
  if (_timer) ui::EventLoop::require().cancelTimer(*_timer);
  _timer.reset();
}

// Static, with its own share of the flag, because the state may be destroyed while this waits.
// After each co_await the flag has to be read before self is touched.
ui::Future<void> FloatingbarDialogButtonState::onPressed(FloatingbarDialogButtonState* self, std::shared_ptr<bool> alive) {
  self->_open = true;
  self->setState({});
  // These references are used only up to the first wait, after which the widget may have been
  // replaced.
  const FloatingbarDialogButtonProps& p = self->widget().props;
  const ui::BuildContext& anchor = p.anchor ? *p.anchor : self->context();
  std::optional<Rect> capture;
  if (auto* box = dynamic_cast<ui::RenderBox*>(anchor.findRenderObject()); box && box->hasSize())
    capture = Rect::fromOffsetSize(box->localToGlobal({}), box->size());
  ui::WidgetBuilder child = p.child;
  ui::Future<void> closed = MyPopup::popup(std::move(child), anchor, p.name, capture);
  co_await closed;
  if (!*alive) co_return;
  // The button stays selected and disabled for another 300 ms, so a press in that time opens no
  // second popup.
  co_await ui::delay(FloatingbarDialogButton::kCloseDelay);
  if (!*alive || !self->mounted()) co_return;
  self->_open = false;
  self->setState({});
}

ui::WidgetRef FloatingbarDialogButtonState::build(ui::BuildContext& context) {
  const FloatingbarDialogButtonProps& p = widget().props;
  // The mark is used up only when openOnFirstBuild is set, so later builds do not schedule a
  // second opening.
  if (p.openOnFirstBuild && _firstBuild) {
    _firstBuild = false;
    _timer = ui::EventLoop::require().addTimer(FloatingbarDialogButton::kAutoOpenDelay, [this, alive = _alive] {
      if (!*alive) return;
      // The timer has fired, so its id is forgotten and dispose will not cancel it.
      _timer.reset();
      // A press during the 100 ms delay may already have opened the popup.
      if (mounted() && !_open) ui::unawaited(onPressed(this, alive));
    });
  }
  const ThemeData& theme = Theme::of(context);
  return ui::make<MyIconButton>(MyIconButtonProps{
      .icon = SimpleSVGIcon(p.icon, p.iconSize, _open ? std::optional(toggleableActiveColor(theme)) : std::nullopt),
      .padding = ui::EdgeInsets::all(8),
      .onPressed = _open ? std::function<void()>() : [this, alive = _alive] { ui::unawaited(onPressed(this, alive)); },
      .tooltip = p.tooltip,
      .key = ui::ValueKey("floatingbar_button/" + p.name)});
}

// The choice of bar.

std::shared_ptr<const Floatingbar> floatingbarFor(PDFElement& element, Editor& editor) {
  PDFElement* e = &element;
  const auto remove = [e] { ui::unawaited(e->remove()); };
  // The order matters: the general Annotation test comes after text, link and note, as it would
  // otherwise claim any of them derived from Annotation.
  if (auto* text = dynamic_cast<AnnotationText*>(&element))
    return std::make_shared<TextEditingFloatingbar>(element, text->textStorage(), remove);
  if (auto* block = dynamic_cast<ContentText*>(&element))
    return std::make_shared<TextEditingFloatingbar>(element, block->para(), remove);
  if (auto* link = dynamic_cast<AnnotationLink*>(&element)) return std::make_shared<LinkActionbar>(*link, editor);
  if (auto* note = dynamic_cast<AnnotationNote*>(&element)) return std::make_shared<AnnotationNoteFloatingbar>(*note, editor);
  if (auto* annotation = dynamic_cast<Annotation*>(&element))
    return std::make_shared<AnnotationFloatingbar>(*annotation, editor);
  if (auto* image = dynamic_cast<ContentImage*>(&element)) {
    // Cropping is checked only at this moment, so the caller has to ask again when it starts or
    // ends.
    if (image->isCropping()) return std::make_shared<ImageCropFloatingbar>(*image);
    return std::make_shared<ImageFloatingbar>(*image);
  }
  return nullptr;
}

}  // namespace vellora
