// The keys and commands of a text block in editing. The key table is the one the toolkit's text
// fields use, so a block and a field answer the same keys, plus Space and Return, which go on to
// the input method and never reach a document shortcut. The action table answers those commands,
// the Edit menu's Cut, Copy, Paste and Select All, the context menu and Escape, on the block that
// holds the primary focus; with none, every action is disabled and the command goes on upwards.
#pragma once

#include "toolkit/widgets/actions.h"
#include "toolkit/widgets/shortcuts.h"

namespace vellora {

class ParaEditableTextState;

ui::ShortcutMap paraTextEditingShortcuts();
const ui::ActionMap& paraTextEditingActions();

// The editing state of the block that holds the primary focus, or none.
ParaEditableTextState* paraTextEditingTarget();

// The key table and the action table around `child`.
ui::WidgetRef ParaTextEditing(ui::WidgetRef child);

}  // namespace vellora
