/*
 * Builds the table that binds key combinations to text editing intents, in the form
 * handleShortcut() searches. The entries pair a SingleActivator with a ready-made intent. As that
 * activator wants its modifiers exactly, and no combination occurs twice, the order of the entries
 * doesn't affect which one matches.
 */
#include "toolkit/widgets/text_editing_intents.h"

namespace ui {

namespace {

using K = LogicalKeyboardKey;

// The map holds the one object made here and uses it for every match, which suits intents whose
// fields are const.
template <class T, class... A>
IntentRef intent(A&&... args) {
  return std::make_shared<const T>(std::forward<A>(args)...);
}

// The key moves the caret; with Shift it extends the selection instead.
template <class T>
void moveAndExtend(ShortcutMap& map, LogicalKeyboardKey key, bool forward, bool control = false) {
  // Two entries are needed because modifiers match exactly. A call for K::home with control set
  // binds Control+Home with `collapse` true and Control+Shift+Home with it false.
  map.push_back({single(key, {.control = control}), intent<T>(forward, true)});
  map.push_back({single(key, {.control = control, .shift = true}), intent<T>(forward, false)});
}

}  // namespace

ShortcutMap textEditingShortcuts() {
  // The bindings leave includeRepeats at its default of true, so holding a key repeats the
  // movement or edit.
  ShortcutMap map;
  moveAndExtend<ExtendSelectionByCharacterIntent>(map, K::arrowLeft, false);
  moveAndExtend<ExtendSelectionByCharacterIntent>(map, K::arrowRight, true);
  moveAndExtend<ExtendSelectionToNextWordBoundaryIntent>(map, K::arrowLeft, false, true);
  moveAndExtend<ExtendSelectionToNextWordBoundaryIntent>(map, K::arrowRight, true, true);
  moveAndExtend<ExtendSelectionVerticallyToAdjacentLineIntent>(map, K::arrowUp, false);
  moveAndExtend<ExtendSelectionVerticallyToAdjacentLineIntent>(map, K::arrowDown, true);
  moveAndExtend<ExtendSelectionToLineBreakIntent>(map, K::home, false);
  moveAndExtend<ExtendSelectionToLineBreakIntent>(map, K::end, true);
  moveAndExtend<ExtendSelectionToDocumentBoundaryIntent>(map, K::home, false, true);
  moveAndExtend<ExtendSelectionToDocumentBoundaryIntent>(map, K::end, true, true);
  map.push_back({single(K::backspace), intent<DeleteCharacterIntent>(false)});
  // The plain Backspace entry refuses a held Shift, so this one keeps the key deleting while Shift
  // is down. Delete has no such twin: Shift+Delete cuts.
  map.push_back({single(K::backspace, {.shift = true}), intent<DeleteCharacterIntent>(false)});
  map.push_back({single(K::del), intent<DeleteCharacterIntent>(true)});
  map.push_back({single(K::backspace, {.control = true}), intent<DeleteToNextWordBoundaryIntent>(false)});
  map.push_back({single(K::del, {.control = true}), intent<DeleteToNextWordBoundaryIntent>(true)});
  map.push_back({single(K::keyA, {.control = true}), intent<SelectAllTextIntent>()});
  // The argument is `cut`: false copies and true cuts, so one intent type serves both.
  map.push_back({single(K::keyC, {.control = true}), intent<CopySelectionTextIntent>(false)});
  map.push_back({single(K::insert, {.control = true}), intent<CopySelectionTextIntent>(false)});
  map.push_back({single(K::keyX, {.control = true}), intent<CopySelectionTextIntent>(true)});
  map.push_back({single(K::del, {.shift = true}), intent<CopySelectionTextIntent>(true)});
  map.push_back({single(K::keyV, {.control = true}), intent<PasteTextIntent>()});
  map.push_back({single(K::insert, {.shift = true}), intent<PasteTextIntent>()});
  map.push_back({single(K::keyZ, {.control = true}), intent<UndoTextIntent>()});
  map.push_back({single(K::keyZ, {.control = true, .shift = true}), intent<RedoTextIntent>()});
  map.push_back({single(K::keyY, {.control = true}), intent<RedoTextIntent>()});
  return map;
}

}  // namespace ui
