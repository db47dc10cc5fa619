/*
 * Lists the application's keyboard shortcuts once and serves them in two forms. The constructor
 * writes each pair of key set and intent through `add`, which keeps key sets unique. shortcutMap()
 * returns the pairs from keys to intents, and keySetOf() goes the other way, from an intent type
 * to the keys that trigger it, through an index built on the first lookup. The free functions
 * reach the instance held by the shell state.
 */
#include "app/actions/application_shortcuts.h"

#include "app/menu/intents.h"
#include "app/actions/shell_state.h"
#include "toolkit/widgets/default_intents.h"

namespace vellora {
namespace {

using K = ui::LogicalKeyboardKey;

// Command and its second modifier as this platform has them.
constexpr K kVarmeta = K::control;
constexpr K kVarmeta2 = K::alt;

}  // namespace

ApplicationShortcuts::ApplicationShortcuts() {
  // The keys arrive in a std::set, so the order in which they are written does not matter and a
  // key named twice counts once.
  const auto add = [this](std::set<K> keys, ui::IntentRef intent) {
    auto set = std::make_shared<const ui::LogicalKeySet>(std::move(keys));
    for (ApplicationShortcut& entry : _entries) {
      // A key set written again takes the later intent at its first place.
      if (*entry.keys == *set) {
        entry.intent = std::move(intent);
        return;
      }
    }
    _entries.push_back({std::move(set), std::move(intent)});
  };
  // `ctrl` is the Alt key here, so {cmd, ctrl, key} and {cmd, K::alt, key} are the same set. A new
  // {cmd, ctrl, K::keyG}, for example, would collide with the keys of PageChooseToJumpIntent.
  const K cmd = kVarmeta, ctrl = kVarmeta2;
  add({K::escape}, std::make_shared<ui::DismissIntent>());
  add({K::del}, std::make_shared<DeleteIntent>());
  add({K::backspace}, std::make_shared<DeleteIntent>());
  add({cmd, K::comma}, std::make_shared<PrefsIntent>());
  add({K::control, K::alt, K::comma}, std::make_shared<DebugIntent>());
  add({cmd, K::keyO}, std::make_shared<DocumentChooseFilesIntent>("Shortcuts"));
  add({cmd, K::keyN}, std::make_shared<DocumentNewEmptyIntent>());
  add({cmd, K::keyT}, std::make_shared<TabNewIntent>());
  add({cmd, K::shift, K::keyW}, std::make_shared<WindowCloseIntent>());
  add({cmd, K::shift, K::alt, K::keyT}, std::make_shared<WindowCloseAllIntent>());
  add({cmd, K::keyW}, std::make_shared<TabCloseIntent>());
  add({cmd, K::keyS}, std::make_shared<DocumentSaveIntent>());
  add({cmd, K::shift, K::keyS}, std::make_shared<DocumentSaveAsIntent>());
  add({cmd, K::keyP}, std::make_shared<PrintIntent>());
  add({cmd, K::keyZ}, std::make_shared<UndoIntent>());
  add({cmd, K::shift, K::keyZ}, std::make_shared<RedoIntent>());
  add({cmd, K::keyX}, std::make_shared<CutIntent>());
  add({cmd, K::keyC}, std::make_shared<CopyIntent>());
  add({cmd, K::keyV}, std::make_shared<PasteIntent>());
  add({cmd, K::keyA}, std::make_shared<SelectAllIntent>());
  add({cmd, K::shift, K::keyD}, std::make_shared<OutlineItemAddIntent>());
  add({cmd, K::keyF}, std::make_shared<FindIntent>());
  add({cmd, K::keyG}, std::make_shared<FindNextIntent>());
  add({cmd, K::shift, K::keyG}, std::make_shared<FindPrevIntent>());
  add({cmd, K::digit1}, std::make_shared<ViewSinglePageIntent>());
  add({cmd, K::digit2}, std::make_shared<ViewTwoPagesIntent>());
  add({cmd, K::alt, K::digit1}, std::make_shared<SidebarOutlineIntent>());
  add({cmd, K::alt, K::digit2}, std::make_shared<SidebarThumbsIntent>());
  add({cmd, K::alt, K::digit3}, std::make_shared<SidebarAnnotationsIntent>());
  add({cmd, K::alt, K::digit4}, std::make_shared<SidebarNoneIntent>());
  add({cmd, K::digit0}, std::make_shared<ViewZoom100Intent>());
  add({cmd, K::digit9}, std::make_shared<ViewZoomFitWidthIntent>());
  add({cmd, K::digit8}, std::make_shared<ViewZoomFitPageIntent>());
  add({cmd, K::add}, std::make_shared<ViewZoomInIntent>());
  add({cmd, K::equal}, std::make_shared<ViewZoomInIntent>());
  // Zooming in has three key sets. keySetOf() keeps the last one written for a type, so it answers
  // Control with the numeric keypad's plus; reordering these lines changes that answer.
  add({cmd, K::numpadAdd}, std::make_shared<ViewZoomInIntent>());
  add({cmd, K::minus}, std::make_shared<ViewZoomOutIntent>());
  add({cmd, K::numpadSubtract}, std::make_shared<ViewZoomOutIntent>());
  add({cmd, K::shift, K::keyT}, std::make_shared<ViewToggleTitlebarIntent>());
  add({cmd, ctrl, K::keyF}, std::make_shared<ViewToggleFullScreenIntent>());
  add({cmd, ctrl, K::keyH}, std::make_shared<AnnotateHighlightIntent>());
  add({cmd, ctrl, K::keyU}, std::make_shared<AnnotateUnderlineIntent>());
  add({cmd, ctrl, K::keyS}, std::make_shared<AnnotateStrikeoutIntent>());
  // Ctrl+Alt+T opens a terminal on most desktops.
  add({cmd, ctrl, K::keyW}, std::make_shared<AnnotateTextIntent>());
  add({cmd, ctrl, K::keyP}, std::make_shared<AnnotatePenIntent>());
  // The root action table maps this intent to its disabled action, as it does AnnotateArrowIntent
  // below.
  add({cmd, ctrl, K::keyE}, std::make_shared<AnnotateEraserIntent>());
  add({cmd, ctrl, K::keyN}, std::make_shared<AnnotateNoteIntent>());
  add({cmd, ctrl, K::shift, K::keyS}, std::make_shared<AnnotateSignatureIntent>());
  add({cmd, ctrl, K::keyR}, std::make_shared<AnnotateRectangleIntent>());
  add({cmd, ctrl, K::keyO}, std::make_shared<AnnotateOvalIntent>());
  // Ctrl+Alt+L locks the screen on most desktops.
  add({cmd, ctrl, K::keyJ}, std::make_shared<AnnotateLineIntent>());
  add({cmd, ctrl, K::keyA}, std::make_shared<AnnotateArrowIntent>());
  add({cmd, ctrl, K::keyX}, std::make_shared<EditContentTextIntent>());
  add({cmd, ctrl, K::keyI}, std::make_shared<EditContentImageIntent>());
  add({cmd, ctrl, K::keyK}, std::make_shared<EditContentLinkIntent>());
  add({cmd, K::shift, K::keyM}, std::make_shared<ToolMergeIntent>());
  add({cmd, K::shift, K::keyL}, std::make_shared<ToolSplitIntent>());
  add({cmd, K::shift, K::keyC}, std::make_shared<ToolBatchCompressIntent>());
  add({cmd, K::shift, K::keyP}, std::make_shared<ToolBatchChangePasswordIntent>());
  // Alone, Page Down and Page Up go to the next and previous page; together with Alt, further
  // down, they scroll instead.
  add({K::pageDown}, std::make_shared<PageNextIntent>());
  add({K::pageUp}, std::make_shared<PagePrevIntent>());
  add({cmd, K::alt, K::keyG}, std::make_shared<PageChooseToJumpIntent>());
  add({cmd, K::bracketLeft}, std::make_shared<PageBackIntent>());
  add({cmd, K::bracketRight}, std::make_shared<PageForwardIntent>());
  add({K::home}, std::make_shared<PageFirstIntent>());
  add({K::end}, std::make_shared<PageLastIntent>());
  add({K::alt, K::pageUp}, std::make_shared<PageUpIntent>());
  add({K::alt, K::pageDown}, std::make_shared<PageDownIntent>());
}

ui::ShortcutMap ApplicationShortcuts::shortcutMap() const {
  ui::ShortcutMap map;
  map.reserve(_entries.size());
  // The pairs keep the order in which their key sets were first added.
  for (const ApplicationShortcut& entry : _entries) map.emplace_back(entry.keys, entry.intent);
  return map;
}

const ui::LogicalKeySet* ApplicationShortcuts::keySetOf(std::type_index intentType) const {
  // An index that has entries is not rebuilt, so a shortcut added after the first lookup would not
  // be found here.
  if (_intentType2KeySet.empty()) {
    // typeid of the dereferenced intent gives its concrete class, not the base. Assignment through
    // [] lets a later entry overwrite an earlier one: DeleteIntent ends with Backspace, not
    // Delete. The stored pointers refer to key sets owned by the entries and are valid only as
    // long as those are.
    for (const ApplicationShortcut& entry : _entries) _intentType2KeySet[typeid(*entry.intent)] = entry.keys.get();
  }
  auto it = _intentType2KeySet.find(intentType);
  return it == _intentType2KeySet.end() ? nullptr : it->second;
}

ApplicationShortcuts& applicationShortcuts() { return shellState().shortcuts(); }

// Gives null for an intent type without a shortcut, so callers must check before using the key
// set.
const ui::LogicalKeySet* getApplicationShortcut(std::type_index intentType) {
  return applicationShortcuts().keySetOf(intentType);
}

}  // namespace vellora
