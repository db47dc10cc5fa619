// What the user asks of an editable text through keys: move or extend the selection, delete,
// copy, cut, paste, select all, undo and redo. The editable answers each with an action that an
// enclosing Actions widget may take over; textEditingShortcuts() are the Linux bindings.
#pragma once

#include "toolkit/widgets/shortcuts.h"

namespace ui {

// A caret movement; `collapse` moves the caret, otherwise only the selection's extent moves.
class DirectionalCaretIntent : public Intent {
public:
  DirectionalCaretIntent(bool forward, bool collapse) : forward(forward), collapse(collapse) {}
  const bool forward;
  const bool collapse;
};
// By one user-perceived character (grapheme cluster).
class ExtendSelectionByCharacterIntent : public DirectionalCaretIntent {
  using DirectionalCaretIntent::DirectionalCaretIntent;
};
class ExtendSelectionToNextWordBoundaryIntent : public DirectionalCaretIntent {
  using DirectionalCaretIntent::DirectionalCaretIntent;
};
// Home and End: to the start or end of the line the caret is on.
class ExtendSelectionToLineBreakIntent : public DirectionalCaretIntent {
  using DirectionalCaretIntent::DirectionalCaretIntent;
};
class ExtendSelectionToDocumentBoundaryIntent : public DirectionalCaretIntent {
  using DirectionalCaretIntent::DirectionalCaretIntent;
};
// Up and Down; on the first or last line, to the start or end of the text.
class ExtendSelectionVerticallyToAdjacentLineIntent : public DirectionalCaretIntent {
  using DirectionalCaretIntent::DirectionalCaretIntent;
};

// Deletes the selection, or else one character before (Backspace) or after (Delete) the caret.
class DeleteCharacterIntent : public Intent {
public:
  explicit DeleteCharacterIntent(bool forward) : forward(forward) {}
  const bool forward;
};
// Deletes the selection, or else to the start of the word before (or the end of the word after).
class DeleteToNextWordBoundaryIntent : public Intent {
public:
  explicit DeleteToNextWordBoundaryIntent(bool forward) : forward(forward) {}
  const bool forward;
};

class SelectAllTextIntent : public Intent {};
class CopySelectionTextIntent : public Intent {
public:
  explicit CopySelectionTextIntent(bool cut) : cut(cut) {}
  const bool cut;
};
class PasteTextIntent : public Intent {};
class UndoTextIntent : public Intent {};
class RedoTextIntent : public Intent {};

// Arrows, Shift to extend, Control by words; Home, End (Control: the whole text); Up and Down;
// Backspace and Delete (Control: by words); Control+A; Control+C, X, V and Control+Insert,
// Shift+Delete, Shift+Insert; Control+Z, Control+Shift+Z and Control+Y.
ShortcutMap textEditingShortcuts();

}  // namespace ui
