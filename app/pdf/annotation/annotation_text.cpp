/*
 * Keeps a free-text box, its text field and the engine's annotation in step. The constructor loads
 * text, rect and look from the properties into the controller, which holds the working state from
 * then on. Its changes come back through onControllerChanged, which marks the box modified, refits
 * the height and copies the rect to the element. Drags go the same way, by setting the
 * controller's rect. Text and look reach the engine in submit, which runs when the box is
 * unselected or pasted text is finished and does nothing without a change.
 */
#include "app/pdf/annotation/annotation_text.h"

#include <algorithm>
#include <utility>

#include "app/base/json_ex.h"
#include "app/base/string_ex.h"
#include "app/base/text_editing_history.h"
#include "app/pdf/annotation/annotation_prefs.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/annotation/free_text_style.h"
#include "app/pdf/compound_attribute.h"
#include "app/pdf/document.h"
#include "app/pdf/drag_session.h"
#include "app/pdf/editor.h"
#include "app/pdf/face_manager.h"
#include "app/pdf/pdf_page.h"
#include "app/pdf/viewport.h"
#include "toolkit/painting/text_painter.h"
#include "toolkit/services/logical_keys.h"
#include "toolkit/services/text_editing.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/editable_text.h"

namespace vellora {

// --- Text storage ---

void AnnotationTextStorage::setColor(ui::Color color) { _owner.controller().setColor(color); }
void AnnotationTextStorage::setFontSize(double fontSize) { _owner.controller().setFontSize(fontSize); }
void AnnotationTextStorage::setFontFamily(const std::string& faceName) { _owner.controller().setFontFamily(faceName); }
ui::TextAlign AnnotationTextStorage::align() const { return _owner.controller().align(); }
void AnnotationTextStorage::setAlign(ui::TextAlign align) { _owner.controller().setAlign(align); }
ui::FocusNode& AnnotationTextStorage::focusNode() { return _owner.focusNode(); }

// Asks the trait for a replacement of the box's single face and takes the first one offered; an
// empty answer leaves the font unchanged.
void AnnotationTextStorage::setFaceTrait(const FaceTrait& trait, bool on) {
  FacePtr face = faceManager().findFace(_owner.controller().fontFamily());
  const std::map<std::string, std::string> map = trait.remap({face}, on);
  if (map.empty()) return;
  _owner.controller().setFontFamily(map.begin()->second);
}

std::vector<PDFTextStyle> AnnotationTextStorage::selectedStyles() const {
  const AdvancedTextEditingController& c = _owner.controller();
  return {PDFTextStyle{faceManager().findFace(c.fontFamily()), c.fontSize(), c.color(), false}};
}

// --- The annotation ---

AnnotationText::AnnotationText(const ElementType& kind, Bucket& bucket, ui::Json properties)
    : Annotation(kind, bucket, std::move(properties)),
      _focusNode(ui::FocusNodeOptions{.debugLabel = "<free text>",
                                      .onKeyEvent = [this](ui::FocusNode&, const ui::KeyEvent& event) {
                                        return onKeyEvent(event);
                                      }}) {
  // The parameter of the same name has been moved from by now, so the member is read through this.
  const std::optional<free_text::Style> loaded = free_text::loadStyle(this->properties);
  const free_text::Style style = loaded.value_or(free_text::Style{});
  AdditionalTextEditingValue value{.rect = Annotation::rect(),
                                   .align = free_text::alignmentOf(std::as_const(this->properties)["Q"]),
                                   .fontFamily = style.family.value_or(kDefaultFamily),
                                   .fontSize = style.size.value_or(kDefaultFontSize),
                                   .color = style.color.value_or(ui::Color(kDefaultColor))};
  // The callback uses _controller, which is null until this assignment is done, so it must not run
  // from within the controller's constructor.
  _controller = std::make_unique<AdvancedTextEditingController>(value, [this] { onControllerChanged(); },
                                                                contents().value_or(""));
}

AnnotationText::~AnnotationText() = default;

ui::Json AnnotationText::buildDefaultProps() {
  AnnotationPrefs& prefs = annotationPrefs();
  const ElementType& kind = AnnotationTypes::text();
  const ui::Json color = prefs.getValue(kind, "C");
  const TextAttribute text = TextAttribute::fromJsonOrNone(prefs.getValue(kind, "@textMetrics"))
                                 .value_or(TextAttribute{kDefaultFamily, kDefaultFontSize, ui::TextAlign::start});
  const ui::Color fill(static_cast<std::uint32_t>(color.isInt() ? color.asInt() : kDefaultColor));
  const std::string face = text.face.empty() ? kDefaultFamily : text.face;
  return ui::Json::object({{"DS", free_text::defaultStyle(face, text.fontSize, fill)},
                           {"Q", free_text::alignmentCode(text.align)}});
}

double AnnotationText::zoom() const {
  PDFViewport* viewport = page().document.editor().viewport();
  return viewport ? viewport->zoom() : 1;
}

// Points to page units to viewport units: 14 points at zoom 1.5 are 14 * 4/3 * 1.5 = 28.
double AnnotationText::fontSizeZoomed() const { return _controller->fontSize() * kPointsToPage * zoom(); }

// The field, the measurement and the glyph metrics share this style; a difference between them
// would put the engine's glyphs elsewhere than the field's.
ui::TextStyle AnnotationText::style() const {
  return ui::TextStyle{.fontFamily = _controller->fontFamily(),
                       .fontSize = fontSizeZoomed(),
                       .color = _controller->color(),
                       .height = 1.0};
}

Rect AnnotationText::textFieldContainerRect() const {
  const Rect r = viewportRect();
  return Rect::fromLTRB(r.left, r.top, r.right + kFieldExtraWidth, r.bottom);
}

namespace {

ui::TextPainter layOut(const std::string& text, const ui::TextStyle& style, ui::TextAlign align, double width) {
  ui::TextPainter painter(ui::TextPainter::Props{.text = ui::TextSpan{.text = text, .style = style}, .textAlign = align});
  // Equal minimum and maximum widths make the layout as wide as the field, so centred and
  // end-aligned lines fall where the field shows them.
  painter.layout(width, width);
  return painter;
}

}  // namespace

Size AnnotationText::measureTextFieldSize() const {
  const double width = textFieldContainerRect().width();
  ui::TextPainter painter = layOut(_controller->text(), style(), _controller->align(), width);
  return Size{width, painter.height() + kInsetTop + kInsetBottom};
}

ui::WidgetRef AnnotationText::buildTextField(bool offscreen) {
  AdvancedTextEditingController* controller = _controller.get();
  ui::WidgetRef field = ui::Padding(
      {.padding = ui::EdgeInsets::fromLTRB(0, kInsetTop, 0, kInsetBottom),
       .child = ui::EditableText({.controller = controller,
                                  .focusNode = offscreen ? nullptr : &_focusNode,
                                  .style = style(),
                                  .textAlign = _controller->align(),
                                  .maxLines = std::nullopt})});
  if (offscreen) return field;
  return buildAdvancedTextEditingHitoryWidget(std::move(field), controller, [controller](const ui::TextEditingValue& value) {
    controller->setValue(value);
  });
}

ui::Json AnnotationText::paragraphMetrics() {
  const std::u16string text = _controller->value().text;
  // Viewport units per point: zoom 1.5 gives 2, so a glyph box 30 from the left is 15 points in.
  const double e = zoom() * kPointsToPage;
  const ui::TextPainter painter = layOut(_controller->text(), style(), _controller->align(), textFieldContainerRect().width());
  const std::vector<ui::LineMetrics> lines = painter.computeLineMetrics();
  // Where the field draws a glyph: its box's top edge plus the top inset; in points above the
  // box's bottom edge, where the engine's appearance has its origin.
  const double boxHeight = rect().height() / kPointsToPage;
  ui::Json unicodes = ui::Json::array(), rects = ui::Json::array();
  for (int d = 0; d < static_cast<int>(text.size()); ++d) {
    const ui::LineMetrics* line = nullptr;
    for (const ui::LineMetrics& l : lines) {
      if (d >= l.startIndex && d < l.endIndex) {
        line = &l;
        break;
      }
    }
    // A character outside the lines or without a box is left out of both arrays, which keeps
    // unicodes and rects paired by index.
    if (!line) continue;
    const std::vector<ui::TextBox> boxes = painter.getBoxesForSelection(d, d + 1);
    if (boxes.empty()) continue;
    const ui::TextBox& box = boxes.front();
    // The second number is the baseline's height: in a box 30 points high with e = 2 and a
    // baseline at 16, it is 30 - (4 + 16) / 2 = 20.
    rects.push_back(ui::Json::array({box.left / e, boxHeight - (kInsetTop + line->baseline) / e, (box.right - box.left) / e,
                                     (box.bottom - box.top) / e}));
    unicodes.push_back(static_cast<std::int64_t>(text[static_cast<std::size_t>(d)]));
  }
  return ui::Json::object({{"unicodes", unicodes},
                           {"rects", rects},
                           {"faceName", _controller->fontFamily()},
                           {"fontSize", _controller->fontSize()},
                           {"color", static_cast<std::int64_t>(_controller->color().value)}});
}

ui::Future<void> AnnotationText::submit() {
  if (deleted || !_modified) return ui::Future<void>::value();
  // Cleared before the commit starts, so a change made while it runs marks the box again and goes
  // out with the next submit.
  _modified = false;
  const AdvancedTextEditingController& c = *_controller;
  const std::string text = c.text();
  ui::Json changes = ui::Json::object();
  changes.set("Contents", text);
  changes.set("DA", free_text::defaultAppearance(c.fontFamily(), c.fontSize(), c.color()));
  changes.set("DS", free_text::defaultStyle(c.fontFamily(), c.fontSize(), c.color()));
  changes.set("RC", free_text::richText(c.fontFamily(), c.fontSize(), c.color(), text));
  changes.set("Q", free_text::alignmentCode(c.align()));
  changes.set("@paragraph", paragraphMetrics());
  return updateAndCommit(std::move(changes));
}

void AnnotationText::onControllerChanged() {
  _modified = true;
  // A move keeps the width, so wrapping and height stand and the measuring is skipped. Otherwise
  // the viewport height goes back to page units: 56 at zoom 2 becomes 28.
  if (!_controller->isMoving) {
    _controller->setLayoutHeight(measureTextFieldSize().height / zoom());
  }
  PDFElement::setRect(_controller->rect());
  notifyListeners();
}

// History is off while the box is resized, so the fitting is no undo step of its own. A box from
// 100 to 140 whose text measures 28 with insets at zoom 1 becomes 106 to 134.
void AnnotationText::initRectForNewAnnotation() {
  if (deleted) return;
  _controller->suspendHistory = true;
  const Rect r = rect();
  const double centre = r.center().dy;
  const double h = measureTextFieldSize().height / zoom();
  const Rect sized = Rect::fromLTRB(r.left, centre - h / 2, r.right, centre + h / 2);
  _controller->setRect(sized);
  PDFElement::setRect(sized);
  _controller->suspendHistory = false;
}

void AnnotationText::finishInsertingText() {
  if (deleted) return;
  initRectForNewAnnotation();
  // submit skips an unmodified box, so the flag is raised by hand for text that was not typed.
  _modified = true;
  ui::unawaited(submit());
}

void AnnotationText::onStartEdit() {
  _focusNode.setCanRequestFocus(true);
  _focusNode.requestFocus();
}

ui::Future<void> AnnotationText::onEndEdit() {
  _focusNode.unfocus();
  // A box holding nothing but white space is removed as if empty. Text that stays is sent by
  // onUnselected, not here.
  if (!deleted && trimmed(_controller->text()).empty()) return remove();
  return ui::Future<void>::value();
}

void AnnotationText::onUnselected() {
  _focusNode.unfocus();
  ui::unawaited(submit());
}

// Steps of the drag stay out of the field's history. Only a move sets isMoving; pulling a side
// changes the wrapping, so the height must be measured on the way.
void AnnotationText::onDragStart(DragSession& session) {
  _controller->suspendHistory = true;
  if (session.areaName() == "move") _controller->isMoving = true;
}

void AnnotationText::onDragUpdate(DragSession& session) { applyRectDelta(session.areaName(), session.rect); }

void AnnotationText::onDragEnd(DragSession& session) {
  _controller->suspendHistory = false;
  // This last change goes into the field's history, so undo in the field puts the box back.
  if (session.dragged()) applyRectDelta(session.areaName(), session.rect);
  // Cleared last, so the closing move above is still applied without measuring.
  _controller->isMoving = false;
}

// proposed is the whole target rect, not a difference. A side handle takes one edge from it: a box
// from 10 to 110 with its right edge pulled to 150 becomes 10 to 150, with top and bottom as they
// were. Other names change nothing.
void AnnotationText::applyRectDelta(const std::string& name, const Rect& proposed) {
  const Rect now = _controller->rect();
  if (name == "move") {
    _controller->setRect(proposed);
  } else if (name == "left") {
    _controller->setRect(Rect::fromLTRB(proposed.left, now.top, now.right, now.bottom));
  } else if (name == "right") {
    _controller->setRect(Rect::fromLTRB(now.left, now.top, proposed.right, now.bottom));
  }
}

bool AnnotationText::handleUndo() {
  if (!_controller->canUndo()) return false;
  _controller->undo();
  return true;
}

bool AnnotationText::handleRedo() {
  if (!_controller->canUndo()) return false;
  _controller->redo();
  return true;
}

ui::Future<void> AnnotationText::onWillInsertByUser(Offset start, Offset current) {
  std::shared_ptr<bool> alive = aliveFlag();
  AnnotationPrefs& prefs = annotationPrefs();
  std::unique_ptr<AttributeSet> defaults = prefs.getAttributes(kind);
  const ui::Json props = co_await getDefaultPropsForNewPara(page().document.editor(), *defaults);
  // The element may be gone once the defaults arrive; the flag was copied before the wait so that
  // it outlives the element.
  if (!*alive) co_return;
  updateLocal(props);
  // Applied second, so the user's rect wins over one in the defaults.
  updateLocal(ui::Json::object({{"rect", JSONRect::toJSON(Rect::fromPoints(start, current))}}));
}

ui::KeyEventResult AnnotationText::onKeyEvent(const ui::KeyEvent& event) {
  // Other keys, and the release of Escape, are passed on as ignored.
  if (!event.isDown() || event.logicalKey != ui::LogicalKeyboardKey::escape) return ui::KeyEventResult::ignored;
  host().selectElement(nullptr);
  return ui::KeyEventResult::handled;
}

}  // namespace vellora
