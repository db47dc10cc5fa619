// The undo history of a free-text annotation's text field: text and layout values recorded
// together, at most one state per 500 ms, undone and redone by the field's own undo and redo keys.
#pragma once

#include <functional>

#include "app/base/advanced_text_editing_controller.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

// Applies a restored text value to the controller.
using TextValueRestored = std::function<void(const ui::TextEditingValue& value)>;

// `textField` edits `controller` (not owned; it outlives the view).
ui::WidgetRef buildAdvancedTextEditingHitoryWidget(ui::WidgetRef textField, AdvancedTextEditingController* controller,
                                                   TextValueRestored onValueRestored);

}  // namespace vellora
