// The render object under the in-place editor of a text block. The engine paints the glyphs into
// the page; this box lies exactly over the block and paints only what editing adds on top: the
// selection and the caret. It anchors the selection handles (leader layers on the two links),
// reports the caret's rectangle, turns pointer positions and keyboard commands into selections,
// and turns deletion and clipboard commands into new editing values for its owner. All geometry
// comes from the paragraph (ParaTextPainter), in view pixels from the block's top-left corner.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/workspace/arena/para/para_text_painter.h"
#include "toolkit/base/change_notifier.h"
#include "toolkit/base/future.h"
#include "toolkit/painting/color.h"
#include "toolkit/rendering/layer_link.h"
#include "toolkit/rendering/render_box.h"
#include "toolkit/services/logical_keys.h"

namespace vellora {

enum class ParaSelectionCause { tap, doubleTap, longPress, forcePress, drag, keyboard, toolbar };

class ParaRenderEditable;

// The editable-text state that owns the object: it applies every new value to the paragraph and
// pushes the applied selection back through `setSelection`.
class ParaEditingOwner {
public:
  virtual ~ParaEditingOwner() = default;
  // The paragraph's value as it stands now.
  virtual const ui::TextEditingValue& currentValue() const = 0;
  virtual void userUpdateTextEditingValue(const ui::TextEditingValue& value, ParaSelectionCause cause) = 0;
};

// Where a selection handle stands: below the caret, or below a selection's first or last box.
struct ParaSelectionPoint {
  ui::Offset point;
  std::optional<ui::TextDirection> direction;
  bool operator==(const ParaSelectionPoint&) const = default;
};

// One shape the object painted, as a recording for tests and diagnostics.
struct ParaPaintedShape {
  enum class Kind { selection, caret };
  Kind kind;
  ui::Rect rect;
  ui::Color color;
  std::optional<double> radius;
  bool operator==(const ParaPaintedShape&) const = default;
};

// What the object tells accessibility services (there is no accessibility tree yet to hand it to).
struct ParaSemantics {
  enum class Action { setSelection, moveCursorForwardByCharacter, moveCursorBackwardByCharacter,
                      moveCursorForwardByWord, moveCursorBackwardByWord };
  std::u16string value;
  bool multiline = true, obscured = false, readOnly = false, focused = false;
  std::optional<ui::TextSelection> selection;
  std::set<Action> actions;
};

struct ParaRenderEditableConfig {
  using SelectionChanged = std::function<void(const ParaSelection&, ParaRenderEditable&, ParaSelectionCause)>;
  using CaretChanged = std::function<void(const ui::Rect&)>;

  ParaSelection selection = ParaSelection::collapsed(0);
  ui::Color cursorColor = ui::Color(0xFF000000u);
  ui::Color selectionColor = ui::Color(0x66338FFFu);
  std::shared_ptr<ui::ValueNotifier<bool>> showCursor;
  bool hasFocus = false;
  std::optional<double> cursorRadius;
  std::optional<ui::Offset> cursorOffset;
  double devicePixelRatio = 1;
  std::shared_ptr<ui::LayerLink> startHandleLayerLink, endHandleLayerLink;
  ParaEditingOwner* owner = nullptr;
  SelectionChanged onSelectionChanged;
  CaretChanged onCaretChanged;
};

class ParaRenderEditable : public ui::RenderBox {
public:
  static constexpr double kCursorWidth = 2.0;
  // The grey of a caret that follows no input (0xFF757575 in the dark appearance).
  static constexpr std::uint32_t kInactiveCaretColor = 0xFF999999u;

  ParaRenderEditable(Para& para, ParaRenderEditableConfig config);
  ~ParaRenderEditable() override;

  Para& para() const { return _painter.para(); }
  ParaTextPainter& textPainter() { return _painter; }

  // Configuration, pushed by the owner on every change.
  const ParaSelection& selection() const { return _selection; }
  void setSelection(const ParaSelection& selection);
  ui::Color cursorColor() const { return _cursorColor; }
  void setCursorColor(ui::Color color);
  void setShowCursor(std::shared_ptr<ui::ValueNotifier<bool>> showCursor);
  bool hasFocus() const { return _hasFocus; }
  void setHasFocus(bool focus);
  ui::Color selectionColor() const { return _selectionColor; }
  void setSelectionColor(ui::Color color);
  double cursorWidth() const { return _cursorWidth; }
  // The caret is always 2 wide; anything else is put back.
  void setCursorWidth(double width);
  void setCursorRadius(std::optional<double> radius);
  void setCursorOffset(std::optional<ui::Offset> offset);
  double devicePixelRatio() const { return _devicePixelRatio; }
  void setDevicePixelRatio(double ratio);
  void setStartHandleLayerLink(std::shared_ptr<ui::LayerLink> link);
  void setEndHandleLayerLink(std::shared_ptr<ui::LayerLink> link);
  void setOwner(ParaEditingOwner* owner) { _owner = owner; }
  void setOnSelectionChanged(ParaRenderEditableConfig::SelectionChanged callback) {
    _onSelectionChanged = std::move(callback);
  }
  void setOnCaretChanged(ParaRenderEditableConfig::CaretChanged callback) { _onCaretChanged = std::move(callback); }
  // Which keys are held, for Shift-click (the hardware keyboard's by default).
  void setKeysPressed(std::function<std::set<ui::LogicalKeyboardKey>()> keysPressed) {
    _keysPressed = std::move(keysPressed);
  }

  // Layout and geometry.
  double preferredLineHeight() const { return _painter.preferredLineHeight(); }
  // Forgets the widths the last text layout ran for.
  void markNeedsTextLayout();
  std::vector<ParaSelectionPoint> getEndpointsForSelection(ui::TextSelection selection, ui::TextAffinity affinity);
  ui::Rect getLocalRectForCaret(ui::TextPosition position);
  std::optional<ui::Rect> getRectForComposingRange(ui::TextRange range);
  // Whether the caret places of the selection's start and end lie inside the box (handles show).
  const ui::ValueNotifier<bool>& selectionStartVisible() const { return _selectionStartVisible; }
  const ui::ValueNotifier<bool>& selectionEndVisible() const { return _selectionEndVisible; }
  // In the box's coordinates.
  const std::optional<ui::Rect>& lastCaretRect() const { return _lastCaretRect; }
  // What the last paint drew, in the painter's coordinates.
  const std::vector<ParaPaintedShape>& paintedShapes() const { return _painted; }

  void paint(ui::PaintingContext& context, ui::Offset offset) override;

  // Pointer selection, called by the editing view's gesture detector with window positions.
  void handleTapDown(ui::Offset globalPosition) { _lastTapDownPosition = globalPosition; }
  void selectPosition();
  void selectPositionAt(ui::Offset from, std::optional<ui::Offset> to, ParaSelectionCause cause);
  void selectWord(ParaSelectionCause cause);
  void selectWordsInRange(ui::Offset from, std::optional<ui::Offset> to, ParaSelectionCause cause);
  void selectWordEdge();
  ui::TextPosition getPositionForPoint(ui::Offset globalPoint);

  // Keyboard selection.
  void moveSelectionLeft();
  void moveSelectionRight();
  void extendSelectionLeft();
  void extendSelectionRight();
  void moveSelectionLeftByWord();
  void moveSelectionRightByWord();
  void extendSelectionLeftByWord();
  void extendSelectionRightByWord();
  void moveSelectionLeftByLine();
  void moveSelectionRightByLine();
  void expandSelectionLeftByLine();
  void expandSelectionRightByLine();
  // The extent alone moves to the line's or the text's edge; the base stays.
  void extendSelectionToLineEdge(bool forward);
  void extendSelectionToTextEdge(bool forward);
  void moveSelectionToStart();
  void moveSelectionToEnd();
  void expandSelectionToStart();
  void expandSelectionToEnd();
  void moveSelectionUp();
  void moveSelectionDown();
  void extendSelectionUp();
  void extendSelectionDown();
  void selectAll();

  // Editing and the clipboard.
  void deleteBackward();  // the Backspace command
  void deleteForward();
  void deleteByWord();
  void deleteForwardByWord();
  void deleteByLine();
  void deleteForwardByLine();
  ui::Future<void> copy();
  ui::Future<void> cut();
  ui::Future<void> paste();
  // The pasted text over the owner's current selection.
  void replaceSelectionWith(const std::u16string& pasted);

  // Accessibility.
  ParaSemantics describeSemanticsConfiguration() const;
  void handleSetSelection(ui::TextSelection selection);
  void handleMoveCursorForwardByCharacter(bool extend);
  void handleMoveCursorBackwardByCharacter(bool extend);
  void handleMoveCursorForwardByWord(bool extend);
  void handleMoveCursorBackwardByWord(bool extend);

  // Grapheme cluster steps over `text` (whitespace: the code unit that starts a cluster).
  static int previousCharacter(int index, const std::u16string& text, bool includeWhitespace = true);
  static int nextCharacter(int index, const std::u16string& text, bool includeWhitespace = true);
  static bool isWhitespace(char16_t code);
  // A limit that is not a positive finite number counts as 0; a value that is not finite gives 0.
  static double clampInto(double value, double limit);

protected:
  // The handles' leader layers are layers of its own.
  bool alwaysNeedsCompositing() const override { return _startHandleLayerLink || _endHandleLayerLink; }
  void performLayout() override;
  double computeMinIntrinsicWidth(double height) const override;
  double computeMaxIntrinsicWidth(double height) const override;
  std::optional<double> computeDistanceToActualBaseline(ui::TextBaseline baseline) const override;

private:
  double caretMargin() const { return _cursorWidth + 1; }
  void layoutText(double minWidth, double maxWidth) const;
  void layoutTextWithConstraints() const;
  ui::Rect caretPrototype() const;
  void paintContents(ui::Canvas& canvas, ui::Offset offset);
  void paintCaret(ui::Canvas& canvas, ui::Offset offset, ui::TextPosition position);
  void paintSelection(ui::Canvas& canvas, ui::Offset offset);
  void updateSelectionExtentsVisibility();
  void paintHandleLayers(ui::PaintingContext& context, ui::Offset offset, const std::vector<ParaSelectionPoint>& points);
  // The shift that puts the rectangle's top-left corner on a whole device pixel.
  ui::Offset pixelPerfectShift(const ui::Rect& rect) const;
  ui::Offset toLocal(ui::Offset global) const;

  // Selections.
  void handleSelectionChange(const ParaSelection& next, ParaSelectionCause cause);
  ParaSelection selectWordAtOffset(ui::TextPosition position) const;
  void setSelectionFromKeyboard(ParaSelection next);
  void setTextEditingValue(const ui::TextEditingValue& value, ParaSelectionCause cause);
  const std::u16string& text() const;
  int length() const { return static_cast<int>(text().size()); }
  int leftByWord(int offset) const;
  int rightByWord(int offset) const;
  ui::TextSelection lineAtOffset(ui::TextPosition position) const;
  // Where a move to the line's edge takes the extent; none where it already is.
  std::optional<int> lineEdgeFromExtent(bool forward) const;
  ui::TextPosition textPositionVertical(int offset, double dy);
  ui::TextPosition textPositionAbove(int offset);
  ui::TextPosition textPositionBelow(int offset);
  void extendVertically(bool down);
  std::optional<ui::TextRange> nextWord(int offset) const;
  std::optional<ui::TextRange> previousWord(int offset) const;
  bool onlyWhitespace(ui::TextRange range) const;
  void deleteSelection(ui::TextSelection selection, ParaSelectionCause cause);
  // The owner's text inside a selected range; none for a caret or a range past the text.
  std::optional<std::u16string> selectedText() const;
  struct CaretSides {
    std::u16string before, after;
  };
  // The owner's text before and after the caret; none when there is nothing to delete around a
  // caret (an invalid selection, or a range, which this deletes).
  std::optional<CaretSides> caretSidesForDeletion();
  // The current value with `text` in place of before-selection-after, caret at `caret`.
  void applyText(const std::u16string& before, const std::u16string& after, int caret);

  mutable ParaTextPainter _painter;
  ParaSelection _selection;
  ui::Color _cursorColor, _selectionColor;
  std::shared_ptr<ui::ValueNotifier<bool>> _showCursor;
  bool _hasFocus = false;
  double _cursorWidth = kCursorWidth;
  std::optional<double> _cursorRadius;
  std::optional<ui::Offset> _cursorOffset;
  double _devicePixelRatio = 1;
  std::shared_ptr<ui::LayerLink> _startHandleLayerLink, _endHandleLayerLink;
  ParaEditingOwner* _owner = nullptr;
  ParaRenderEditableConfig::SelectionChanged _onSelectionChanged;
  ParaRenderEditableConfig::CaretChanged _onCaretChanged;
  std::function<std::set<ui::LogicalKeyboardKey>()> _keysPressed;

  ui::Rect _caretPrototype;
  std::optional<std::vector<ui::TextBox>> _selectionBoxes;
  std::optional<ui::Rect> _lastCaretRect;
  ui::ValueNotifier<bool> _selectionStartVisible{true}, _selectionEndVisible{true};
  mutable std::optional<double> _textLayoutMinWidth, _textLayoutMaxWidth;
  std::vector<ParaPaintedShape> _painted;

  std::optional<ui::Offset> _lastTapDownPosition;
  int _cursorResetLocation = -1;
  bool _wasSelectingVertically = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace vellora
