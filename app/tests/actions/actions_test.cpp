// The action table's enabled rules, the key table, host intent names and the packed menus.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/actions/application_actions.h"
#include "app/actions/application_shortcuts.h"
#include "app/actions/intent_dispatch.h"
#include "app/actions/menubar_intents.h"
#include "app/menu/native_menu.h"
#include "app/tests/support/app_test.h"
#include "app/tests/support/fake_workspace.h"
#include "toolkit/widgets/default_intents.h"
#include "toolkit/widgets/text_editing_intents.h"

namespace vellora {
namespace {

using K = ui::LogicalKeyboardKey;
using testing::FakeWorkspace;

// Connects the action manager to a fake workspace through a callback that reads hasTab when
// called. A test can therefore change the flag or the workspace's fields at any point and ask
// again without building a new manager.
class ActionTableTest : public testing::AppTest {
protected:
  ActionTableTest()
      : manager(ActionCollaborators{.workspace = [this]() -> ActionWorkspace* { return hasTab ? &workspace : nullptr; }}) {}

  template <class T>
  bool enabled(const T& intent = T()) {
    // The lookup throws when the table has no entry for the type, so a command missing from the
    // table fails the test instead of passing as disabled.
    return manager.actions().at(typeid(T))->isEnabled(intent, nullptr);
  }

  // The flag and the workspace are declared before the manager whose callback uses them, so they
  // are constructed earlier and destroyed later than it.
  bool hasTab = true;
  FakeWorkspace workspace;
  ApplicationActionManager manager;
};

TEST_F(ActionTableTest, WorkspaceBoundCommandsFollowTheSelectedDocumentTab) {
  // The first row of flags is the state to set up, the second the expected answers.
  struct Case {
    const char* name;
    bool hasTab, loaded, editingPages, dirty, formFocused;
    bool save, print, organizer, sidebar;
  };
  // The loading row is also dirty, which shows that an unloaded document blocks saving whatever
  // the dirty flag says. In the last row saving is expected although the document is clean,
  // because a focused form field is enough.
  const Case cases[] = {
      {"home tab", false, false, false, false, false, false, false, false, false},
      {"loading or failed", true, false, false, true, false, false, false, false, false},
      // Only the command that shows the organizer leaves it again.
      {"organizer shown", true, true, true, true, false, false, false, true, false},
      {"clean", true, true, false, false, false, false, true, true, true},
      {"dirty", true, true, false, true, false, true, true, true, true},
      {"clean with a form field focused", true, true, false, false, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one workspace and one manager, so each row sets every input again; a field
    // left out would carry over from the row before.
    hasTab = c.hasTab;
    workspace.loaded = c.loaded;
    workspace.editingPages = c.editingPages;
    workspace.dirty = c.dirty;
    workspace.formFocused = c.formFocused;
    EXPECT_EQ(enabled<DocumentSaveIntent>(), c.save);
    EXPECT_EQ(enabled<PrintIntent>(), c.print);
    EXPECT_EQ(enabled<ToolToggleOrganizerIntent>(), c.organizer);
    EXPECT_EQ(enabled<SidebarOutlineIntent>(), c.sidebar);
    // Highlighting has no column of its own and must follow the sidebar's, just as showing the
    // file below follows printing.
    EXPECT_EQ(enabled<AnnotateHighlightIntent>(), c.sidebar);
    EXPECT_EQ(enabled<DocumentShowInFinderIntent>(), c.print);
    // Commands of the window and the application do not depend on the tab.
    EXPECT_TRUE(enabled<UndoIntent>());
    EXPECT_TRUE(enabled<TabNewIntent>());
    EXPECT_TRUE(enabled<ToolMergeIntent>());
  }
}

TEST_F(ActionTableTest, FindNextAndPreviousStepThroughTheTabsHitsOnlyWhileItHasSome) {
  EXPECT_FALSE(enabled<FindNextIntent>());
  EXPECT_FALSE(enabled<FindPrevIntent>());
  workspace.findResults = true;
  ASSERT_TRUE(enabled<FindNextIntent>());
  ASSERT_TRUE(enabled<FindPrevIntent>());
  manager.actions().at(typeid(FindNextIntent))->invoke(FindNextIntent(), nullptr);
  manager.actions().at(typeid(FindPrevIntent))->invoke(FindPrevIntent(), nullptr);
  // Comparing the whole list checks the order and also that asking for the enabled state recorded
  // no call of its own.
  EXPECT_EQ(workspace.calls, (std::vector<std::string>{"findForward", "findBackward"}));
  // The workspace still has its hits here, so the refusal comes from the missing tab alone.
  hasTab = false;
  EXPECT_FALSE(enabled<FindNextIntent>());
}

// The fixture starts with a tab present, so these commands are refused even though a workspace is
// there to ask.
TEST_F(ActionTableTest, TextEditingCommandsAndHostNoOpsAreDisabled) {
  EXPECT_FALSE(enabled<CutIntent>());
  EXPECT_FALSE(enabled<CopyIntent>());
  EXPECT_FALSE(enabled<PasteIntent>());
  EXPECT_FALSE(enabled<SelectAllIntent>());
  EXPECT_FALSE(enabled<CheckUpdatesIntent>());
  EXPECT_FALSE(enabled<HelpRateIntent>());
  // No tool of theirs: they would only switch to the annotation mode.
  EXPECT_FALSE(enabled<AnnotateEraserIntent>());
  EXPECT_FALSE(enabled<AnnotateArrowIntent>());
  EXPECT_FALSE(enabled(DictionaryLookUpIntent("word", {0, 0}, 12)));
  // Views alone answer these.
  EXPECT_FALSE(manager.actions().contains(typeid(DeleteIntent)));
  EXPECT_FALSE(manager.actions().contains(typeid(EditIntent)));
  EXPECT_FALSE(manager.actions().contains(typeid(ShowContextMenuIntent)));
}

TEST_F(ActionTableTest, InvokingRunsTheWorkspaceOperation) {
  // Saving is enabled for a changed document, so the flag is set before the save intent is run.
  workspace.dirty = true;
  workspace.path = "/docs/a.pdf";
  // Each pair holds an intent and the text the fake records for it. The zoom factor 0.75 is
  // recorded with six decimals, and the two toggle operations record the name of the intent they
  // were given, which tells apart intents that share one operation.
  const std::pair<ui::IntentRef, std::string> cases[] = {
      {std::make_shared<DocumentSaveIntent>(), "save"},
      {std::make_shared<ViewSinglePageIntent>(), "singlePage"},
      {std::make_shared<ViewZoom75Intent>(), "zoom 0.750000"},
      {std::make_shared<SidebarThumbsIntent>(), "toggleSidebar SidebarThumbsIntent"},
      {std::make_shared<EditContentRedactIntent>(), "toggleMode EditContentRedactIntent"},
      {std::make_shared<PageUpIntent>(), "scrollPageUp"},
  };
  for (const auto& [intent, call] : cases) {
    // The intent is dereferenced inside typeid to get its dynamic type, which is the table's key;
    // the pointer's own type would be the same for each case.
    manager.actions().at(typeid(*intent))->invoke(*intent, nullptr);
    // The list of calls grows through the loop, so only its last entry belongs to the current
    // case.
    EXPECT_EQ(workspace.calls.back(), call);
  }
}

TEST(IntentTest, ShortTextsAndTraceNames) {
  // An intent with a source shows it in parentheses in its text, while the class name leaves it
  // out. Without a source the two agree.
  EXPECT_EQ(DocumentSaveIntent().toString(), "DocumentSaveIntent");
  EXPECT_EQ(DocumentOpenIntent({"/a.pdf"}, "Native").toString(), "DocumentOpenIntent ( Native )");
  EXPECT_EQ(DocumentChooseFilesIntent("Menubar").toString(), "DocumentChooseFilesIntent ( Menubar )");
  EXPECT_EQ(intentClassName(DocumentChooseFilesIntent("Menubar")), "DocumentChooseFilesIntent");
  EXPECT_EQ(intentClassName(ui::DismissIntent()), "DismissIntent");
  // The expected names are in lower case, with an underscore where a capital follows a small
  // letter. A capital after a digit gets none, so Zoom100Intent becomes zoom100intent, and neither
  // does one after a space, as in the parenthesized source.
  const std::pair<const char*, const char*> names[] = {
      {"DocumentSaveIntent", "document_save_intent"},
      {"ViewZoom100Intent", "view_zoom100intent"},
      {"DocumentOpenIntent ( Native )", "document_open_intent ( native )"},
      {"CopySelectionTextIntent", "copy_selection_text_intent"},
  };
  for (const auto& [text, trace] : names) EXPECT_EQ(intentTraceName(text), trace);
}

TEST(IntentTest, TextFallbacks) {
  EXPECT_EQ(transformToTextIntent(CopyIntent())->toString(), "CopySelectionTextIntent");
  // Cut and copy turn into the same toolkit intent and differ in its cut flag. The cast gives null
  // for any other type, so the assertion has to come before the flag is read.
  auto cut = std::dynamic_pointer_cast<const ui::CopySelectionTextIntent>(transformToTextIntent(CutIntent()));
  ASSERT_TRUE(cut);
  EXPECT_TRUE(cut->cut);
  EXPECT_TRUE(std::dynamic_pointer_cast<const ui::PasteTextIntent>(transformToTextIntent(PasteIntent())));
  EXPECT_TRUE(std::dynamic_pointer_cast<const ui::SelectAllTextIntent>(transformToTextIntent(SelectAllIntent())));
  EXPECT_TRUE(std::dynamic_pointer_cast<const ui::UndoTextIntent>(transformToTextIntent(UndoIntent())));
  EXPECT_TRUE(std::dynamic_pointer_cast<const ui::RedoTextIntent>(transformToTextIntent(RedoIntent())));
  // An intent without a text editing counterpart gives null rather than being passed through.
  EXPECT_EQ(transformToTextIntent(DocumentSaveIntent()), nullptr);
}

TEST(WebSearchTest, TheQueryIsOneEncodedComponent) {
  // Characters with a meaning in a URL must not reach it raw: an ampersand would end the
  // parameter, a number sign would start the fragment and a plus could be read as a space. A space
  // becomes %20, and a letter outside ASCII is encoded byte by byte from UTF-8, so ü gives %C3%BC.
  const std::pair<const char*, const char*> cases[] = {
      {"pdf", "https://www.google.com/search?q=pdf"},
      {"a&b=c", "https://www.google.com/search?q=a%26b%3Dc"},
      {"C# + C++", "https://www.google.com/search?q=C%23%20%2B%20C%2B%2B"},
      {"50%/x?y", "https://www.google.com/search?q=50%25%2Fx%3Fy"},
      {"grüß", "https://www.google.com/search?q=gr%C3%BC%C3%9F"},
  };
  for (const auto& [query, url] : cases) EXPECT_EQ(webSearchURL(query), url) << query;
}

class HostNamesTest : public testing::AppTest {};

TEST_F(HostNamesTest, MenuBarNamesGiveTheSameIntentEveryTime) {
  ui::IntentRef merge = resolveIntentWithType("ToolMergeIntent", ui::Json::object());
  ASSERT_TRUE(merge);
  // The references are compared, not the contents, so the second lookup must return the very same
  // object.
  EXPECT_EQ(resolveIntentWithType("ToolMergeIntent", ui::Json::object()), merge);
  EXPECT_EQ(resolveIntentWithType("DocumentChooseFilesIntent", ui::Json::object())->toString(),
            "DocumentChooseFilesIntent ( Menubar )");
  // This number has to be changed together with the table when a menu bar intent is added or
  // removed.
  EXPECT_EQ(makeMenubarIntents().size(), 77u);
  // Every entry of the menu bar's description resolves to the table's own intent.
  for (const NativeMenuData& menu : menubarMenus()) {
    for (const NativeMenuItemData& item : menu.items) {
      // Dividers and other entries without an intent have nothing to resolve. For the rest, equal
      // references mean that the menu and the table share one object.
      if (item.intent) {
        EXPECT_EQ(findMenubarIntent(intentClassName(*item.intent)), item.intent);
      }
    }
  }
}

TEST_F(HostNamesTest, ClassNamesOfTheHostBuildIntentsFromTheMessage) {
  // The number among the paths is no string and must be dropped without losing the paths around
  // it, so two of the three elements remain, in their order.
  const ui::Json open = ui::Json::parse(R"({"intent": "DocumentOpenIntent", "urls": ["/a.pdf", 3, "/b.pdf"]})");
  auto opened = std::dynamic_pointer_cast<const DocumentOpenIntent>(resolveIntentWithType("DocumentOpenIntent", open));
  ASSERT_TRUE(opened);
  EXPECT_THAT(opened->urls, ::testing::ElementsAre("/a.pdf", "/b.pdf"));
  // The message names no source; an open intent built from it is marked as coming from the host.
  EXPECT_EQ(opened->source, "Native");

  // The position mixes an integer and a fraction, and both must be accepted as coordinates.
  const ui::Json drag = ui::Json::parse(R"({"position": [3, 4.5]})");
  auto entered = std::dynamic_pointer_cast<const DraggingEnteredIntent>(resolveIntentWithType("DraggingEnteredIntent", drag));
  ASSERT_TRUE(entered);
  EXPECT_EQ(entered->position, (Offset{3, 4.5}));
  EXPECT_TRUE(resolveIntentWithType("PrefsIntent", ui::Json::object()));
  EXPECT_TRUE(resolveIntentWithType("TabPrevIntent", ui::Json::object()));
  // None of the names resolved above may leave a message in the log.
  EXPECT_TRUE(app.printed.empty());
}

TEST_F(HostNamesTest, OnlyNamesWithoutTheIntentEndingAreReported) {
  // An unknown name that ends in Intent gives null silently; the name without that ending, further
  // down, gives null and one printed message.
  EXPECT_EQ(resolveIntentWithType("UnknownThingIntent", ui::Json::object()), nullptr);
  EXPECT_TRUE(app.printed.empty());
  const ui::Json params = ui::Json::object({{"intent", "Bogus"}});
  EXPECT_EQ(resolveIntentWithType("Bogus", params), nullptr);
  // The count is asserted first because the next check reads the first element, which must exist.
  ASSERT_EQ(app.printed.size(), 1u);
  // The text is searched for within the entry, so whatever the logger puts before the line break
  // does not matter.
  EXPECT_NE(app.printed[0].find("\nFailed to resolve intent: \"Bogus\", params: " + params.toDisplayString()),
            std::string::npos);
}

class KeyTableTest : public testing::AppTest {
protected:
  ui::IntentRef intentOf(std::set<K> keys) {
    const ui::LogicalKeySet set(std::move(keys));
    for (const ApplicationShortcut& entry : applicationShortcuts().entries()) {
      // Key sets must match exactly: looking up Control+S does not find the entry for
      // Control+Shift+S. The first match in table order is returned.
      if (*entry.keys == set) return entry.intent;
    }
    return nullptr;
  }
  // An unbound key set gives the word none, so the table of cases can state that a combination is
  // free.
  std::string nameOf(std::set<K> keys) {
    ui::IntentRef intent = intentOf(std::move(keys));
    return intent ? intentClassName(*intent) : "none";
  }
  // A missing shortcut becomes an empty set, so a comparison fails with a readable difference
  // instead of dereferencing null.
  static std::set<K> keysOf(const ui::LogicalKeySet* set) { return set ? set->keys() : std::set<K>{}; }
};

TEST_F(KeyTableTest, LinuxBindings) {
  // The letter S appears with four sets of modifiers and must give four different intents. Zooming
  // in shows the opposite case: three key sets lead to the same intent.
  const std::pair<std::set<K>, const char*> cases[] = {
      {{K::control, K::keyS}, "DocumentSaveIntent"},
      {{K::control, K::shift, K::keyS}, "DocumentSaveAsIntent"},
      {{K::control, K::shift, K::keyL}, "ToolSplitIntent"},
      {{K::control, K::alt, K::keyS}, "AnnotateStrikeoutIntent"},
      {{K::control, K::alt, K::shift, K::keyS}, "AnnotateSignatureIntent"},
      {{K::control, K::alt, K::keyW}, "AnnotateTextIntent"},
      {{K::control, K::alt, K::keyJ}, "AnnotateLineIntent"},
      {{K::control, K::alt, K::keyF}, "ViewToggleFullScreenIntent"},
      {{K::control, K::alt, K::digit3}, "SidebarAnnotationsIntent"},
      {{K::control, K::alt, K::comma}, "DebugIntent"},
      {{K::control, K::keyC}, "CopyIntent"},
      {{K::control, K::equal}, "ViewZoomInIntent"},
      {{K::control, K::add}, "ViewZoomInIntent"},
      {{K::control, K::numpadAdd}, "ViewZoomInIntent"},
      {{K::control, K::minus}, "ViewZoomOutIntent"},
      {{K::del}, "DeleteIntent"},
      {{K::backspace}, "DeleteIntent"},
      {{K::escape}, "DismissIntent"},
      {{K::alt, K::pageDown}, "PageDownIntent"},
      {{K::pageDown}, "PageNextIntent"},
      // Keys the desktops keep for themselves run nothing here.
      {{K::control, K::alt, K::keyT}, "none"},
      {{K::control, K::alt, K::keyL}, "none"},
      {{K::control, K::alt, K::arrowLeft}, "none"},
  };
  for (const auto& [keys, name] : cases) EXPECT_EQ(nameOf(keys), name) << ui::LogicalKeySet(keys).debugDescription();
  // One intent per key set.
  const auto& entries = applicationShortcuts().entries();
  // Starting the inner index at i + 1 compares each pair once and no entry with itself. A
  // duplicate would be unreachable in a lookup that stops at the first match, such as intentOf
  // above.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    for (std::size_t j = i + 1; j < entries.size(); ++j) EXPECT_FALSE(*entries[i].keys == *entries[j].keys);
  }
}

TEST_F(KeyTableTest, ReverseLookupReportsTheLastKeySetOfAnIntent) {
  // Zooming in is bound to Control with equal, add and numpadAdd, and the last of them is
  // reported. Reordering those entries in the table would change this answer.
  EXPECT_EQ(keysOf(getApplicationShortcut(typeid(ViewZoomInIntent))), (std::set<K>{K::control, K::numpadAdd}));
  EXPECT_EQ(keysOf(getApplicationShortcut(typeid(ViewZoomOutIntent))), (std::set<K>{K::control, K::numpadSubtract}));
  EXPECT_EQ(keysOf(getApplicationShortcut(typeid(DeleteIntent))), (std::set<K>{K::backspace}));
  EXPECT_EQ(keysOf(getApplicationShortcut(typeid(DocumentSaveAsIntent))), (std::set<K>{K::control, K::shift, K::keyS}));
  // These intents have no key set, and the lookup must answer null for them, so its callers have
  // to allow for that.
  for (std::type_index none : {std::type_index(typeid(AnnotateStampIntent)), std::type_index(typeid(ToolToggleOrganizerIntent)),
                               std::type_index(typeid(ExportImagesIntent))}) {
    EXPECT_EQ(getApplicationShortcut(none), nullptr);
  }
}

class PackMenuTest : public testing::AppTest {};

TEST_F(PackMenuTest, EntriesCarryTheirKeysAndStates) {
  // This entry carries a plain intent name instead of an intent object; the packed form puts
  // either one under the same intent key.
  auto fonts = std::make_shared<NativeMenuData>(NativeMenuData{
      .strId = "font", .items = {{.label = "Serif", .labelFontName = "Serif", .intentName = "Serif", .checked = true}}});
  // The entries cover the different shapes an item can take: with and without a shortcut, with a
  // special key, as a divider, disabled, checked and as a submenu.
  const NativeMenuData menu{.items = {
                                {.label = "Copy", .intent = std::make_shared<CopyIntent>()},
                                {.label = "Delete", .intent = std::make_shared<DeleteIntent>()},
                                NativeMenuItemData::divider(),
                                {.label = "Nothing", .enabled = false},
                                {.label = "Full screen", .intent = std::make_shared<ViewToggleFullScreenIntent>()},
                                {.label = "Stamp", .intent = std::make_shared<AnnotateStampIntent>(), .checked = true},
                                {.submenu = fonts},
                            }};
  // The context menu flag applies to the outer menu alone; the nested font menu is expected to
  // carry false.
  const ui::Json packed = packMenu(menu, nullptr, true);
  // States are written only when they differ from the default, so enabled appears just where it is
  // false and checked where it is true. Copy is bound to Control+C and packs modifiers 1, full
  // screen to Control+Alt+F and packs 5. Delete has a special key in place of a letter, and Stamp,
  // having no shortcut, has no key fields at all.
  const ui::Json expected = ui::Json::parse(R"({
    "strId": "", "label": "", "isContextMenu": true, "items": [
      {"label": "Copy", "intent": "CopyIntent", "keyModifiers": 1, "keyEquivalent": "c"},
      {"label": "Delete", "intent": "DeleteIntent", "keyModifiers": 0, "specialKey": 13},
      {"isDivider": true},
      {"label": "Nothing", "enabled": false},
      {"label": "Full screen", "intent": "ViewToggleFullScreenIntent", "keyModifiers": 5, "keyEquivalent": "f"},
      {"label": "Stamp", "intent": "AnnotateStampIntent", "checked": true},
      {"submenu": {"strId": "font", "label": "", "isContextMenu": false, "items": [
        {"label": "Serif", "labelFontName": "Serif", "intent": "Serif", "checked": true}]}}
    ]})");
  EXPECT_EQ(packed, expected) << packed.toDisplayString();
}

}  // namespace
}  // namespace vellora
