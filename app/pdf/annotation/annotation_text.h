// The free-text annotation: a box of plain text typed straight into a text field on the page. The
// field's controller holds the text, the box and its look, and the field's own undo history; the
// engine hears only of the box while the user types, and of the text, its look in the three PDF
// forms and where every glyph stands when the box is left, so its appearance is the field's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/base/advanced_text_editing_controller.h"
#include "app/pdf/annotation/annotation.h"
#include "app/pdf/para/para.h"
#include "toolkit/painting/text_style.h"
#include "toolkit/widgets/focus_manager.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

class AnnotationText;

// What the text bar changes of a free text.
class AnnotationTextStorage : public TextStorage {
public:
  explicit AnnotationTextStorage(AnnotationText& owner) : _owner(owner) {}
  void setColor(ui::Color color) override;
  void setFontSize(double fontSize) override;
  void setFontFamily(const std::string& faceName) override;
  ui::TextAlign align() const override;
  void setAlign(ui::TextAlign align) override;
  // Switches the face of the box to its bold or italic sibling, when the family has one.
  void setFaceTrait(const FaceTrait& trait, bool on) override;
  std::vector<PDFTextStyle> selectedStyles() const override;
  ui::FocusNode& focusNode() override;
  bool inited() const override { return true; }

private:
  AnnotationText& _owner;
};

class AnnotationText : public Annotation {
public:
  static constexpr double kInsetTop = 4, kInsetBottom = 4;
  // The field is this much wider than the box, so a caret at the right edge stays inside it.
  static constexpr double kFieldExtraWidth = 8;
  static constexpr double kPointsToPage = 4.0 / 3.0;
  static constexpr const char* kDefaultFamily = "Helvetica";
  static constexpr double kDefaultFontSize = 14;
  static constexpr std::uint32_t kDefaultColor = 0xFFF44336;

  AnnotationText(const ElementType& kind, Bucket& bucket, ui::Json properties);
  ~AnnotationText() override;

  // The props a new free text starts with, from the kind's defaults: {"DS", "Q"}.
  static ui::Json buildDefaultProps();

  AdvancedTextEditingController& controller() { return *_controller; }
  const AdvancedTextEditingController& controller() const { return *_controller; }
  TextStorage& textStorage() { return _storage; }
  ui::FocusNode& focusNode() { return _focusNode; }
  bool modified() const { return _modified; }

  // The field that edits the box; offscreen: without focus and history, only to be measured.
  ui::WidgetRef buildTextField(bool offscreen = false);
  // The box in viewport units, wider on the right by kFieldExtraWidth.
  Rect textFieldContainerRect() const;
  ui::TextStyle style() const;
  double fontSizeZoomed() const;
  double zoom() const;
  // The field's size for the current text and width, in viewport units.
  Size measureTextFieldSize() const;

  // The engine's description of the laid-out glyphs: {"unicodes", "rects" (points from the box's
  // bottom-left), "faceName", "fontSize", "color"}.
  ui::Json paragraphMetrics();
  // Sends the text and its look when it changed since the last submit.
  ui::Future<void> submit();
  // Sizes a new box to its text, keeping its vertical centre.
  void initRectForNewAnnotation();
  // A box made from pasted text: sized and submitted at once.
  void finishInsertingText();

  bool recordsAttributeUndo() const override { return false; }
  void onStartEdit() override;
  ui::Future<void> onEndEdit() override;
  void onUnselected() override;
  std::vector<std::string> draggableHandleNames() const override { return {"left", "right"}; }
  void onDragStart(DragSession& session) override;
  void onDragUpdate(DragSession& session) override;
  void onDragEnd(DragSession& session) override;
  // The field's history first, when it holds more than one state.
  bool handleUndo() override;
  bool handleRedo() override;

protected:
  ui::Future<void> onWillInsertByUser(Offset start, Offset current) override;

private:
  void onControllerChanged();
  void applyRectDelta(const std::string& name, const Rect& proposed);
  ui::KeyEventResult onKeyEvent(const ui::KeyEvent& event);

  ui::FocusNode _focusNode;
  std::unique_ptr<AdvancedTextEditingController> _controller;
  AnnotationTextStorage _storage{*this};
  bool _modified = false;
};

}  // namespace vellora
