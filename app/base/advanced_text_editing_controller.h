// The text controller of a free-text annotation: its text, and beside it the box's layout values
// (rectangle, alignment, font family, size and colour), with the undo history of the text field
// that edits it (text_editing_history.h) attached while the field is shown.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "app/base/logger.h"
#include "toolkit/base/change_notifier.h"
#include "toolkit/painting/color.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/painting/text_style.h"
#include "toolkit/widgets/editable_text.h"

namespace vellora {

struct AdditionalTextEditingValue {
  ui::Rect rect;
  ui::TextAlign align = ui::TextAlign::start;
  std::string fontFamily;
  double fontSize = 0;  // NaN equals nothing, not even itself
  ui::Color color;

  struct Changes {
    std::optional<ui::Rect> rect;
    std::optional<ui::TextAlign> align;
    std::optional<std::string> fontFamily;
    std::optional<double> fontSize;
    std::optional<ui::Color> color;
  };
  AdditionalTextEditingValue copyWith(Changes changes) const;
  // The five fields in order, joined by ", ".
  std::string toString() const;
  bool operator==(const AdditionalTextEditingValue&) const = default;
};

// What the controller sees of the history attached to it.
class TextEditingHistoryLink {
public:
  virtual ~TextEditingHistoryLink() = default;
  virtual void _undo() = 0;
  virtual void _redo() = 0;
  // How many states the history holds.
  virtual std::size_t length() const = 0;
};

class AdvancedTextEditingController : public ui::TextEditingController, protected Logging {
public:
  AdvancedTextEditingController(AdditionalTextEditingValue value, std::function<void()> onChanged,
                                const std::string& text = {});
  ~AdvancedTextEditingController() override;

  ui::ValueNotifier<AdditionalTextEditingValue> additionalValue;
  // Runs after a change of the text or of a layout value.
  std::function<void()> onChanged;
  // Set while the box is dragged or first sized: nothing is recorded.
  bool suspendHistory = false;
  // Set during a move drag; the annotation's layout reads it, the controller does not.
  bool isMoving = false;

  const ui::Rect& rect() const { return additionalValue.value().rect; }
  ui::TextAlign align() const { return additionalValue.value().align; }
  const std::string& fontFamily() const { return additionalValue.value().fontFamily; }
  double fontSize() const { return additionalValue.value().fontSize; }
  ui::Color color() const { return additionalValue.value().color; }
  void setRect(const ui::Rect& rect) { additionalValue.setValue(additionalValue.value().copyWith({.rect = rect})); }
  void setAlign(ui::TextAlign align) { additionalValue.setValue(additionalValue.value().copyWith({.align = align})); }
  void setFontFamily(const std::string& family) {
    additionalValue.setValue(additionalValue.value().copyWith({.fontFamily = family}));
  }
  void setFontSize(double size) { additionalValue.setValue(additionalValue.value().copyWith({.fontSize = size})); }
  void setColor(ui::Color color) { additionalValue.setValue(additionalValue.value().copyWith({.color = color})); }

  // The box keeps its left, top and right and becomes `height` tall; neither recorded nor reported.
  void setLayoutHeight(double height);
  bool isUpdatingLayoutHeight() const { return _isUpdatingLayoutHeight; }

  // A step of the attached history; nothing without one.
  void undo();
  void redo();
  // A history is attached and holds more than one state, wherever its position.
  bool canUndo() const { return _history && _history->length() > 1; }

  // For the history view only.
  void _attachHistory(TextEditingHistoryLink* history) { _history = history; }
  void _detachHistory(TextEditingHistoryLink* history) {
    if (_history == history) _history = nullptr;
  }
  void _didPushUndoStack(int index) { (void)index; }

private:
  void _onValueChanged();
  void _onAdditionalValueChanged();

  bool _isUpdatingLayoutHeight = false;
  TextEditingHistoryLink* _history = nullptr;
  std::optional<std::u16string> _lastText;
};

}  // namespace vellora
