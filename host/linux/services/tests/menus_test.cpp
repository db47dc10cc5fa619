/*
 * Follows menus from their JSON description to a chosen intent. The description is unpacked into
 * Menu and MenuItem values, MenuActions turns these into a GMenu and an action group with numbered
 * actions, and activating an action hands its intent to a callback. PopupMenuSession uses this for
 * one context menu with a single answer, while WindowMenus keeps the menu bar with its shortcuts,
 * enabled states and rebuilds. The last test merges the module's menus with the host's own. Action
 * numbers count the plain items in order, through submenus too, and leave out dividers and submenu
 * entries.
 */
#include "host/linux/services/menus.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/linux/services/tests/support/display.h"

namespace gui {
namespace {

using testing::SpinUntil;

std::string StringAttribute(GMenuModel* model, int index, const char* name) {
  char* value = nullptr;
  if (!g_menu_model_get_item_attribute(model, index, name, "s", &value)) return "<none>";
  std::string text = value;
  g_free(value);
  return text;
}

// The link comes back as a new reference the caller has to release, or as null when the item has
// no section.
GMenuModel* Section(GMenuModel* model, int index) { return g_menu_model_get_item_link(model, index, G_MENU_LINK_SECTION); }

TEST(UnpackMenuTest, ItemsTakeTheirDefaults) {
  const MenuItem item = UnpackMenuItem(json::parse(R"({"label":"Open"})"));
  EXPECT_FALSE(item.isDivider);
  EXPECT_TRUE(item.enabled);
  EXPECT_FALSE(item.checked);
  EXPECT_EQ(item.label, "Open");
  EXPECT_EQ(item.intent, "");
  EXPECT_EQ(item.specialKey, 0);
  EXPECT_EQ(item.submenu, nullptr);
}

TEST(UnpackMenuTest, DividersAndSubmenusReadNothingElse) {
  const MenuItem divider = UnpackMenuItem(json::parse(R"({"isDivider":true,"label":"x","intent":"A"})"));
  EXPECT_TRUE(divider.isDivider);
  EXPECT_EQ(divider.label, "");
  // The submenu decides: the label comes from inside it, the intent beside it is dropped, and null
  // items read as an empty list.
  const MenuItem sub = UnpackMenuItem(
      json::parse(R"({"submenu":{"strId":"s","label":"More","items":null},"intent":"A","label":"ignored"})"));
  ASSERT_NE(sub.submenu, nullptr);
  EXPECT_EQ(sub.label, "More");
  EXPECT_EQ(sub.intent, "");
  EXPECT_TRUE(sub.submenu->items.empty());
}

TEST(UnpackMenuTest, MalformedDescriptionsThrow) {
  // Each text breaks one rule: no strId, no label, an item without a label, a label that is a
  // number, items that are no array, and a flag that is a string.
  for (const char* text : {R"({"label":"m","items":[]})", R"({"strId":"m","items":[]})",
                           R"({"strId":"m","label":"m","items":[{"intent":"A"}]})",
                           R"({"strId":"m","label":"m","items":[{"label":3}]})",
                           R"({"strId":"m","label":"m","items":{"a":1}})",
                           R"({"strId":"m","label":"m","isContextMenu":"yes"})"}) {
    EXPECT_THROW(UnpackMenu(json::parse(text)), json::exception) << text;
  }
  EXPECT_THROW(UnpackMenus(json::object()), json::exception);
  // A menu may leave out its items altogether.
  EXPECT_EQ(UnpackMenus(json::parse(R"([{"strId":"a","label":"A"},{"strId":"b","label":"B"}])"))[1]->strId, "b");
}

TEST(AcceleratorTest, ShortcutsBecomeGtkAccelerators) {
  // Each row holds the key, the special key, the modifiers and the expected result. Modifiers are
  // bits: 1 Control, 2 Shift, 4 Alt and 8 Super, so 3 is Control with Shift and 9 is Control with
  // Super. A capital letter adds Shift by itself, a key given as text wins over a special key, and
  // without a usable key the result is empty even if modifiers are set.
  const std::tuple<const char*, int, int, const char*> cases[] = {
      {"s", 0, 3, "<Control><Shift>s"}, {"s", 0, 0, "s"},         {"", 15, 0, "Up"},
      {"", 26, 1, ""},                  {"", 0, 1, ""},            {"", -1, 0, ""},
      {"", 1, 4, "<Alt>F1"},            {"", 12, 0, "F12"},        {"", 25, 0, "Page_Down"},
      {",", 0, 1, "<Control>comma"},    {"S", 0, 1, "<Control><Shift>s"}, {"z", 0, 9, "<Control><Super>z"},
      {"s", 16, 0, "s"}};
  for (const auto& [key, special, modifiers, expected] : cases) {
    MenuItem item;
    item.keyEquivalent = key;
    item.specialKey = special;
    item.keyModifiers = modifiers;
    EXPECT_EQ(AcceleratorFor(item), expected) << key << " " << special << " " << modifiers;
  }
}

// The items are numbered Copy 1, Locked 2, Serif 3, Odd 4, Paste 5 and Go 6; the tests below name
// their actions by these numbers.
const char* kMenu = R"({"strId":"ctx","label":"Context","isContextMenu":true,"items":[
  {"label":"Copy","intent":"CopyIntent","keyEquivalent":"c","keyModifiers":1},
  {"label":"Locked","intent":"LockIntent","enabled":false},
  {"isDivider":true,"label":"x"},
  {"label":"Serif","intent":"FontIntent","labelFontName":"DejaVu Serif","checked":true},
  {"label":"Odd <font>","labelFontName":"No Such Font"},
  {"submenu":{"strId":"sub","label":"More","items":[{"label":"Paste","intent":"PasteIntent"},{"label":"Go","intent":"GoIntent"}]}}
]})";

TEST(MenuActionsTest, DescriptionsBecomeSectionsOfActions) {
  MenuActions actions("popup");
  std::vector<std::string> activated;
  GMenu* model = actions.Build(*UnpackMenu(json::parse(kMenu)), [&](const std::string& i) { activated.push_back(i); });
  GMenuModel* root = G_MENU_MODEL(model);
  // The divider splits the menu into two sections, with two items before it and three after, and
  // is no item itself.
  ASSERT_EQ(g_menu_model_get_n_items(root), 2);
  GMenuModel* first = Section(root, 0);
  GMenuModel* second = Section(root, 1);
  ASSERT_EQ(g_menu_model_get_n_items(first), 2);
  ASSERT_EQ(g_menu_model_get_n_items(second), 3);

  EXPECT_EQ(StringAttribute(first, 0, "label"), "Copy");
  EXPECT_EQ(StringAttribute(first, 0, "action"), "popup.item-1");
  EXPECT_EQ(StringAttribute(first, 0, "accel"), "<Control>c");
  // An item without a shortcut has no accel attribute at all, rather than an empty one.
  EXPECT_EQ(StringAttribute(first, 1, "accel"), "<none>");
  // An item in its own font is a row of its own: a menu model has no fonts.
  EXPECT_EQ(StringAttribute(second, 0, "label"), "Serif");
  EXPECT_EQ(StringAttribute(second, 0, "custom"), "item-3");
  ASSERT_EQ(actions.customs().count(3), 1u);
  EXPECT_EQ(actions.customs().at(3).markup, "<span font_family=\"DejaVu Serif\">Serif</span>");
  // An unknown font gives an ordinary item, and its label stays plain text with the angle brackets
  // unescaped.
  EXPECT_EQ(StringAttribute(second, 1, "custom"), "<none>");
  EXPECT_EQ(StringAttribute(second, 1, "label"), "Odd <font>");

  GMenuModel* sub = g_menu_model_get_item_link(second, 2, G_MENU_LINK_SUBMENU);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(StringAttribute(second, 2, "label"), "More");
  GMenuModel* subSection = Section(sub, 0);
  ASSERT_NE(subSection, nullptr);
  EXPECT_EQ(StringAttribute(subSection, 0, "label"), "Paste");
  g_object_unref(subSection);

  EXPECT_TRUE(g_action_get_enabled(G_ACTION(actions.action(1))));
  EXPECT_FALSE(g_action_get_enabled(G_ACTION(actions.action(2))));
  // Checked items carry a state the menu shows as a check mark.
  GVariant* state = g_action_get_state(G_ACTION(actions.action(3)));
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(g_variant_get_boolean(state));
  g_variant_unref(state);
  // The submenu is no context menu: its editing items are left to the focused widget.
  EXPECT_FALSE(g_action_get_enabled(G_ACTION(actions.action(5))));
  EXPECT_TRUE(g_action_get_enabled(G_ACTION(actions.action(6))));

  // The group knows its actions without the "popup." prefix, which belongs to the names in the
  // menu model.
  g_action_group_activate_action(G_ACTION_GROUP(actions.group()), "item-6", nullptr);
  g_action_group_activate_action(G_ACTION_GROUP(actions.group()), "item-4", nullptr);
  // Item 4 has no intent: activating it still calls back, with an empty string, but it is not
  // counted among the five intents.
  EXPECT_EQ(activated, (std::vector<std::string>{"GoIntent", ""}));
  EXPECT_EQ(actions.intents().size(), 5u);

  g_object_unref(sub);
  g_object_unref(first);
  g_object_unref(second);
  g_object_unref(model);
}

// All labels shown under `widget`.
void CollectLabels(GtkWidget* widget, std::vector<GtkLabel*>& labels) {
  if (GTK_IS_LABEL(widget)) labels.push_back(GTK_LABEL(widget));
  // Walks the whole widget tree depth first. The collected pointers are borrowed and hold only as
  // long as the widgets live.
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr; child = gtk_widget_get_next_sibling(child)) {
    CollectLabels(child, labels);
  }
}

// Gives each test a mapped window whose content is the parent of the popup menu. The content is
// larger than the points the menus are opened at.
class PopupMenuTest : public ::testing::Test {
protected:
  void SetUp() override {
    REQUIRE_DISPLAY();
    window = gtk_window_new();
    content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_size_request(content, 400, 300);
    gtk_window_set_child(GTK_WINDOW(window), content);
    gtk_window_present(GTK_WINDOW(window));
    // A popover can only be mapped once its parent is, so the tests start after this.
    SpinUntil([&] { return gtk_widget_get_mapped(content); });
  }
  void TearDown() override {
    // The window is null if SetUp stopped before making it or the test destroyed it itself.
    if (window != nullptr) gtk_window_destroy(GTK_WINDOW(window));
  }

  GtkWidget* window = nullptr;
  GtkWidget* content = nullptr;
};

TEST_F(PopupMenuTest, TheChosenItemsIntentIsAnsweredAfterTheMenuCloses) {
  // An optional tells "not answered yet" from "answered with an empty string", which is the answer
  // when nothing was chosen.
  std::optional<std::string> answer;
  PopupMenuSession* session = PopupMenuSession::Show(content, *UnpackMenu(json::parse(kMenu)), {40, 50},
                                                     [&](std::string intent) { answer = std::move(intent); });
  GtkWidget* popover = session->popover();
  ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(popover); }));
  EXPECT_EQ(gtk_widget_get_parent(popover), content);
  GdkRectangle at{};
  ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(popover), &at));
  EXPECT_EQ(at.x, 40);
  EXPECT_EQ(at.y, 50);

  std::vector<GtkLabel*> labels;
  CollectLabels(popover, labels);
  bool copy = false;
  bool serif = false;
  for (GtkLabel* label : labels) {
    const std::string text = gtk_label_get_text(label);
    copy = copy || text == "Copy";
    // gtk_label_get_text returns the text without markup, so the label has to be asked whether it
    // uses markup to show that the row in its own font was built.
    serif = serif || (text == "Serif" && gtk_label_get_use_markup(label));
  }
  EXPECT_TRUE(copy);
  EXPECT_TRUE(serif);

  EXPECT_FALSE(answer.has_value());
  // The action is activated directly and not by a click, so the test closes the menu itself in the
  // next step.
  gtk_widget_activate_action(popover, "popup.item-3", nullptr);
  gtk_popover_popdown(GTK_POPOVER(popover));
  ASSERT_TRUE(SpinUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, "FontIntent");
  // The popover was the content's only child, so none may be left once the answer is there.
  EXPECT_EQ(gtk_widget_get_first_child(content), nullptr);
}

TEST_F(PopupMenuTest, ClosingWithoutAChoiceAnswersNothing) {
  std::optional<std::string> answer;
  PopupMenuSession* session = PopupMenuSession::Show(content, *UnpackMenu(json::parse(kMenu)), {10, 10},
                                                     [&](std::string intent) { answer = std::move(intent); });
  ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(session->popover()); }));
  // A disabled item cannot be chosen.
  gtk_widget_activate_action(session->popover(), "popup.item-2", nullptr);
  // The ignored activation leaves no choice behind, so closing answers with an empty string.
  gtk_popover_popdown(GTK_POPOVER(session->popover()));
  ASSERT_TRUE(SpinUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, "");
}

TEST_F(PopupMenuTest, AMenuWhoseWindowGoesAwayAnswersNothing) {
  std::optional<std::string> answer;
  PopupMenuSession* session = PopupMenuSession::Show(content, *UnpackMenu(json::parse(kMenu)), {10, 10},
                                                     [&](std::string intent) { answer = std::move(intent); });
  ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(session->popover()); }));
  gtk_window_destroy(GTK_WINDOW(window));
  // Keeps TearDown from destroying the window a second time. The answer must still come, or a
  // caller waiting for it would never go on.
  window = nullptr;
  ASSERT_TRUE(SpinUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, "");
}

TEST(WindowMenusTest, TheModuleEnablesItemsAndTheirShortcutsInvokeIntents) {
  REQUIRE_DISPLAY();
  std::vector<std::string> invoked;
  std::vector<std::tuple<std::string, std::int64_t, bool>> validated;
  GtkApplication* application = gtk_application_new("org.vellora.test", G_APPLICATION_NON_UNIQUE);
  {
    // The inner block ends the menus before the application they set shortcuts on is released.
    WindowMenus menus(application, {[&](const std::string& i) { invoked.push_back(i); },
                                    [&](const std::string& i, std::int64_t id, bool on) { validated.emplace_back(i, id, on); }});
    menus.Build(UnpackMenus(json::parse(R"([
      {"strId":"file","label":"File","items":[{"label":"Save","intent":"SaveIntent","keyEquivalent":"s","keyModifiers":1},
                                            {"label":"Off","intent":"OffIntent","enabled":false}]},
      {"strId":"help","label":"Help","items":[{"label":"About"}]}])")));
    EXPECT_EQ(g_menu_model_get_n_items(menus.model()), 2);

    menus.Validate();
    // Only items with an intent are validated, each with its number and its enabled state from the
    // description. About has no intent and is passed over.
    ASSERT_EQ(validated.size(), 2u);
    EXPECT_EQ(validated[0], std::make_tuple(std::string("SaveIntent"), std::int64_t{1}, true));
    EXPECT_EQ(validated[1], std::make_tuple(std::string("OffIntent"), std::int64_t{2}, false));

    menus.SetItemEnabled(1, false);
    menus.SetItemEnabled(2, true);
    // A number that belongs to no item is ignored.
    menus.SetItemEnabled(99, true);
    GActionGroup* group = G_ACTION_GROUP(menus.actions());
    EXPECT_FALSE(g_action_group_get_action_enabled(group, "item-1"));
    EXPECT_TRUE(g_action_group_get_action_enabled(group, "item-2"));

    char** accels = gtk_application_get_accels_for_action(application, "menu.item-1");
    ASSERT_NE(accels[0], nullptr);
    EXPECT_STREQ(accels[0], "<Control>s");
    g_strfreev(accels);

    // Item 2 was described as disabled and runs only because it was enabled above. Item 3 has no
    // intent, so nothing is invoked for it.
    g_action_group_activate_action(group, "item-2", nullptr);
    g_action_group_activate_action(group, "item-3", nullptr);
    EXPECT_EQ(invoked, std::vector<std::string>{"OffIntent"});

    GtkWidget* window = gtk_window_new();
    // Attaching makes the actions reachable from the window under the "menu." prefix, which the
    // activation below relies on.
    menus.AttachTo(window);
    GtkWidget* bar = g_object_ref_sink(menus.CreateMenuBar());
    gtk_widget_activate_action(window, "menu.item-2", nullptr);
    EXPECT_EQ(invoked, (std::vector<std::string>{"OffIntent", "OffIntent"}));
    gtk_window_destroy(GTK_WINDOW(window));

    // A rebuild drops the old items: their ids are not used again.
    menus.Build(UnpackMenus(json::parse(R"([{"strId":"edit","label":"Edit","items":[{"label":"Undo","intent":"UndoIntent"}]}])")));
    // The first build used the numbers 1 to 3, so Undo becomes item 4. A late call with an old
    // number therefore cannot hit a new item.
    EXPECT_FALSE(g_action_group_has_action(group, "item-1"));
    EXPECT_TRUE(g_action_group_has_action(group, "item-4"));
    // The rebuild must clear the old shortcuts too, or Control+S would stay bound to an action
    // that is gone.
    accels = gtk_application_get_accels_for_action(application, "menu.item-1");
    EXPECT_EQ(accels[0], nullptr);
    g_strfreev(accels);
    g_object_unref(bar);
  }
  g_object_unref(application);
}

TEST(WindowMenusTest, KeysTheWindowDidNotUseRunTheMenusItems) {
  REQUIRE_DISPLAY();
  std::vector<std::string> invoked;
  std::vector<std::string> validated;
  // Without an application there is nowhere to register accelerators; ActivateShortcut matches the
  // keys against the items itself.
  WindowMenus menus(nullptr, {[&](const std::string& i) { invoked.push_back(i); },
                              [&](const std::string& i, std::int64_t, bool) { validated.push_back(i); }});
  menus.Build(UnpackMenus(json::parse(R"([
    {"strId":"edit","label":"Edit","items":[
      {"label":"Copy","intent":"CopyIntent","keyEquivalent":"c","keyModifiers":1},
      {"label":"Save","intent":"SaveIntent","keyEquivalent":"s","keyModifiers":1},
      {"label":"Zoom In","intent":"ZoomInIntent","keyEquivalent":"numpad add","keyModifiers":1},
      {"label":"Next","intent":"TabNextIntent","specialKey":25,"keyModifiers":1},
      {"label":"Quit","intent":"host:quit","keyEquivalent":"q","keyModifiers":1}]}])")));
  // The editing commands of the menu bar go to the focus, and the host's own are the host's: the
  // module validates neither.
  menus.Validate();
  EXPECT_EQ(validated, (std::vector<std::string>{"SaveIntent", "ZoomInIntent", "TabNextIntent"}));

  EXPECT_TRUE(menus.ActivateShortcut(GDK_KEY_c, GDK_CONTROL_MASK));
  // Caps Lock sends a capital C with the lock bit set, and this still counts as Control+C. With
  // Shift held, as in the next line, it is another shortcut.
  EXPECT_TRUE(menus.ActivateShortcut(GDK_KEY_C, GDK_CONTROL_MASK | GDK_LOCK_MASK));
  EXPECT_FALSE(menus.ActivateShortcut(GDK_KEY_c, GDK_CONTROL_MASK | GDK_SHIFT_MASK));
  EXPECT_TRUE(menus.ActivateShortcut(GDK_KEY_Page_Down, GDK_CONTROL_MASK));
  EXPECT_TRUE(menus.ActivateShortcut(GDK_KEY_q, GDK_CONTROL_MASK));
  // Item 2 is Save; a disabled item does not take its key, and the result is false as if no item
  // had it.
  menus.SetItemEnabled(2, false);
  EXPECT_FALSE(menus.ActivateShortcut(GDK_KEY_s, GDK_CONTROL_MASK));
  EXPECT_FALSE(menus.ActivateShortcut(GDK_KEY_KP_Add, GDK_CONTROL_MASK));
  EXPECT_FALSE(menus.ActivateShortcut(GDK_KEY_n, GDK_CONTROL_MASK));
  EXPECT_EQ(invoked, (std::vector<std::string>{"CopyIntent", "CopyIntent", "TabNextIntent", "host:quit"}));
}

TEST(WindowMenusTest, TheDescriptionListsEveryItemWithItsMenusAndOnlyEnabledOnesRun) {
  REQUIRE_DISPLAY();
  std::vector<std::string> invoked;
  // The second callback, for validation, may be null because this test never calls Validate.
  WindowMenus menus(nullptr, {[&](const std::string& i) { invoked.push_back(i); }, nullptr});
  menus.Build(UnpackMenus(json::parse(R"([
    {"strId":"view","label":"View","items":[
      {"label":"Zoom In","intent":"ZoomInIntent","keyEquivalent":"=","keyModifiers":1},
      {"isDivider":true},
      {"submenu":{"strId":"theme","label":"Theme","items":[{"label":"Dark","intent":"DarkIntent"}]}}]},
    {"strId":"go","label":"Go","items":[{"label":"Next","intent":"NextIntent","enabled":false}]}])")));
  const json items = menus.Describe();
  // The divider and the Theme entry are not listed themselves, which leaves Zoom In, Dark and Next
  // as items 1 to 3.
  ASSERT_EQ(items.size(), 3u) << items.dump();
  EXPECT_EQ(items[0], (json{{"menu", {"View"}}, {"label", "Zoom In"}, {"intent", "ZoomInIntent"}, {"action", "menu.item-1"},
                            {"accel", "<Control>equal"}, {"enabled", true}}));
  // The menu is a path from the bar down to the submenu that holds the item.
  EXPECT_EQ(items[1]["menu"], (json{"View", "Theme"}));
  EXPECT_EQ(items[1]["intent"], "DarkIntent");
  EXPECT_EQ(items[2]["menu"], (json{"Go"}));
  EXPECT_EQ(items[2]["enabled"], false);

  // Activate takes the full action name as Describe gives it. It answers false for a disabled
  // item, an unknown number and a name with another prefix.
  EXPECT_TRUE(menus.Activate(items[1]["action"]));
  EXPECT_FALSE(menus.Activate(items[2]["action"]));
  EXPECT_FALSE(menus.Activate("menu.item-99"));
  EXPECT_FALSE(menus.Activate("popup.item-1"));
  EXPECT_EQ(invoked, (std::vector<std::string>{"DarkIntent"}));
}

TEST(ApplicationMenusTest, TheModulesMenusJoinTheHostsAroundFileAndWindow) {
  auto menus = CreateApplicationMenus(MainMenuResource(), UnpackMenus(json::parse(R"([
    {"strId":"file","label":"Datei","items":[{"label":"Empty","intent":"A"},{"label":"Images","intent":"B"},
      {"label":"File","intent":"C"},{"label":"Clipboard","intent":"D"},{"isDivider":true},{"label":"Tab","intent":"E"}]},
    {"strId":"edit","label":"Edit","items":[]},
    {"strId":"help","label":"Help","items":[{"label":"Center","intent":"F"}]}])")));
  std::vector<std::string> titles;
  for (const auto& menu : menus) titles.push_back(menu->label);
  // The module's menus go between the host's first menu and Window, while Help moves behind
  // Window. The File menu keeps the module's translated label.
  EXPECT_EQ(titles, (std::vector<std::string>{"Vellora", "Datei", "Edit", "Window", "Help"}));
  std::vector<std::string> file;
  for (const MenuItem& item : menus[1]->items) file.push_back(item.isDivider ? "-" : item.intent);
  // The host's new-window item takes the place of the divider after the fourth item, so no "-" is
  // left.
  EXPECT_EQ(file, (std::vector<std::string>{"A", "B", "C", "D", "host:new-window", "E"}));

  // Without a help menu the Window menu comes last.
  menus = CreateApplicationMenus(MainMenuResource(), UnpackMenus(json::parse(R"([{"strId":"go","label":"Go","items":[]}])")));
  ASSERT_EQ(menus.size(), 3u);
  EXPECT_EQ(menus[2]->strId, "WindowMenu");

  // A main menu of another layout is kept as it is.
  std::vector<std::unique_ptr<Menu>> small;
  // One menu is too few to be the expected layout, so the module's Go menu is not added.
  small.push_back(std::make_unique<Menu>());
  menus = CreateApplicationMenus(std::move(small), UnpackMenus(json::parse(R"([{"strId":"go","label":"Go","items":[]}])")));
  EXPECT_EQ(menus.size(), 1u);
  auto resource = MainMenuResource();
  // Swapping two entries is enough to make the layout unknown, and all ten menus come back.
  std::swap(resource[1], resource[2]);
  menus = CreateApplicationMenus(std::move(resource), {});
  EXPECT_EQ(menus.size(), 10u);
}

}  // namespace
}  // namespace gui
