/*
 * Plays a user's session on a small editor screen through WidgetTester. A key press is turned into
 * an intent by the shortcut map, and the nearest action map with an entry for that intent's type
 * decides what happens; menu items look up the same intents from their own place in the tree. The
 * actions write to a log that the test reads. Renaming opens a dialog route, and its OK button
 * passes the new name back through a notifier that the page listens to.
 */
#include <gtest/gtest.h>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/default_intents.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/routes.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_field.h"

namespace ui {
namespace {

using K = LogicalKeyboardKey;

// These intents carry no data: the type alone picks the action.
class RenameIntent : public Intent {};
class SaveAsIntent : public Intent {};
class BackIntent : public Intent {};

// Switched off: a key for it stays unused, a menu item for it greys out.
class DisabledAction : public Action {
public:
  // Being off does not pass the intent on to an outer map. The entry still counts as the nearest
  // one, which is how the notes panel can switch off something the screen allows.
  bool isEnabled(const Intent&, BuildContext*) const override { return false; }
  std::any invoke(const Intent&, BuildContext*) override { return {}; }
};

constexpr Color kMenu{0xFFF1F3F4};
// Used for the text of disabled items and for the shortcut labels of all items, enabled or not.
constexpr Color kGreyed{0xFF9AA0A6};

// A small editor screen: a menu whose items show their shortcuts, a notes panel whose own action
// map switches Save As off, and a rename dialog with two fields and an OK button.
class MenuDialogScreen {
public:
  // Names of the actions that ran, oldest first. A disabled action adds nothing.
  std::vector<std::string> log;
  TextEditingController notes;
  // Empty until the first rename, which the page shows as "Untitled".
  ValueNotifier<std::string> renamedTo{""};

  // One table serves both the key handling and the menu, so a label cannot differ from the key
  // that works. The menu refers to entries by position, so a new entry belongs at the end, or the
  // indexes in page() must change with it.
  const ShortcutMap shortcuts = {
      {single(K::keyO, {.control = true}), std::make_shared<const RenameIntent>()},
      {single(K::keyS, {.control = true, .shift = true}), std::make_shared<const SaveAsIntent>()},
      {single(K::arrowLeft, {.alt = true}), std::make_shared<const BackIntent>()},
  };

  // Adds the screen's own keys and actions to the defaults. The navigator sits below both maps, so
  // they surround the page and the dialog alike. The callbacks hold this and the fields hold
  // pointers to its controllers, so the screen must outlive the widget tree.
  WidgetRef build() {
    ShortcutMap keys = defaultShortcuts();
    keys.insert(keys.end(), shortcuts.begin(), shortcuts.end());
    ActionMap actions = defaultActions();
    actions.insert(actionFor<RenameIntent>(std::make_shared<CallbackAction<RenameIntent>>([this](const RenameIntent&) {
      log.push_back("rename");
      // The route's result is not needed, because the dialog reports the name through renamedTo.
      unawaited(openRename());
      return std::any();
    })));
    actions.insert(actionFor<SaveAsIntent>(logging<SaveAsIntent>("save as")));
    actions.insert(actionFor<BackIntent>(logging<BackIntent>("back")));
    return DefaultTextStyleScope(
        {.style = {.fontFamily = "DejaVu Sans", .fontSize = 13.0, .color = Colors::black},
         .child = Shortcuts({.shortcuts = std::move(keys),
                             .child = Actions({.actions = std::move(actions),
                                               .child = make<Navigator>(NavigatorProps{
                                                   .routes = {{"/", [this](BuildContext&) { return page(); }}},
                                                   .key = _navigator})})})});
  }

  // Goes through the navigator's key because the rename callback receives just the intent and has
  // no context to search from. The navigator must therefore be in the tree before this is called.
  Future<std::any> openRename() {
    auto* nav = _navigator.currentState<NavigatorState>();
    return nav->push(std::make_shared<DialogRoute>(DialogRouteProps{.builder = [this](BuildContext&) { return dialog(); }}));
  }

private:
  GlobalKey _navigator;
  TextEditingController _name, _title;

  // T selects the intent type the action answers to, and the text is copied into the callback,
  // which runs long after this returns.
  template <class T>
  ActionRef logging(std::string what) {
    return std::make_shared<CallbackAction<T>>([this, what](const T&) {
      log.push_back(what);
      return std::any();
    });
  }

  // The Builder supplies a context at the item's own position, so the lookup sees the action maps
  // above the item. Label and intent are captured by copy because the builder runs after this
  // function has returned.
  WidgetRef menuItem(const std::string& label, int shortcut, IntentRef intent) {
    return Builder({.builder = [=, this](BuildContext& context) {
      // Without an enabled action the handler is empty, and that one result both greys the label
      // and leaves the item without a tap callback.
      std::function<void()> onTap = ActionsWidget::handler(context, intent);
      const Color color = onTap ? Colors::black : kGreyed;
      return GestureDetector(
          {.onTap = onTap,
           .behavior = HitTestBehavior::opaque,
           .child = Container({.padding = EdgeInsets::symmetric(12, 6),
                               .child = Row({.children = {Text(label, {.style = {.color = color}}), Spacer(),
                                                          SizedBox({.width = 16}),
                                                          Text(shortcutLabel(shortcuts[shortcut].first),
                                                               {.style = {.color = kGreyed}})}})})});
    }});
  }

  // The menu column takes 220 and the notes panel the rest: 340 in a window 560 wide, or 308
  // inside its padding. The menu is a sibling of the Actions around the notes and not a
  // descendant, so the disabled Save As there does not affect the menu item.
  WidgetRef page() {
    return Row({.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {
                    Container({.color = kMenu,
                               .width = 220,
                               .child = Column({.children = {
                                                    menuItem("Rename...", 0, shortcuts[0].second),
                                                    menuItem("Save As...", 1, shortcuts[1].second),
                                                    menuItem("Back", 2, shortcuts[2].second),
                                                }})}),
                    Expanded({.child = Padding(
                                  {.padding = EdgeInsets::all(16),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                    .children = {
                                                        AnimatedBuilder({.animation = &renamedTo,
                                                                         .builder =
                                                                             [this](BuildContext&, const WidgetRef&) {
                                                                               // Read inside the builder, so a change of renamedTo
                                                                               // rebuilds this text with the new name while the
                                                                               // rest of the page can stay as it is.
                                                                               const std::string& name = renamedTo.value();
                                                                               return Text(name.empty() ? "Untitled"
                                                                                                        : "Renamed to " + name);
                                                                             }}),
                                                        SizedBox({.height = 12}),
                                                        // Save As is off while the notes are edited.
                                                        Actions({.actions = {actionFor<SaveAsIntent>(
                                                                     std::make_shared<DisabledAction>())},
                                                                 .child = TextField({.controller = &notes,
                                                                                     .hintText = "Notes",
                                                                                     .key = ValueKey(std::string("notes"))})}),
                                                    }})})}),
                }});
  }

  // The column takes its minimum height, so the box is as tall as its contents. Only the first
  // field asks for focus, which decides where typing goes when the dialog opens.
  WidgetRef dialog() {
    return Builder({.builder = [this](BuildContext& context) {
      return Container(
          {.padding = EdgeInsets::all(16),
           .color = Colors::white,
           .width = 300,
           .child = Column({.mainAxisSize = MainAxisSize::min,
                            .crossAxisAlignment = CrossAxisAlignment::stretch,
                            .children = {
                                Text("Rename"),
                                SizedBox({.height = 8}),
                                TextField({.controller = &_name, .autofocus = true, .key = ValueKey(std::string("name"))}),
                                SizedBox({.height = 8}),
                                TextField({.controller = &_title, .key = ValueKey(std::string("year"))}),
                                SizedBox({.height = 8}),
                                GestureDetector({.onTap =
                                                     [this, &context] {
                                                       // Both fields are read before the dialog closes:
                                                       // "Report" and "2026" become "Report 2026".
                                                       renamedTo.setValue(_name.text() + " " + _title.text());
                                                       Navigator::pop(context);
                                                     },
                                                 .child = Text("OK")}),
                            }})});
    }});
  }
};

TEST(MenuDialogScreen, IsDrivenThroughTheTesterByKeysTypingAndTaps) {
  // Declared before the tester, so it is destroyed after it and the tree's callbacks and
  // controller pointers stay valid to the end.
  MenuDialogScreen screen;
  WidgetTester t({.size = {560, 300}});
  t.pumpWidget(screen.build());

  // The menu labels its shortcuts in the Linux form.
  EXPECT_TRUE(t.any(find::text("Ctrl+O")));
  EXPECT_TRUE(t.any(find::text("Ctrl+Shift+S")));
  EXPECT_TRUE(t.any(find::text("Alt+Left")));

  // Typed into the notes as key presses and input-method edits.
  t.tap(find::byKey(ValueKey(std::string("notes"))));
  // Typing goes to whatever has the focus, so the tap on the notes has to come first.
  t.typeString("Draft");
  EXPECT_EQ(screen.notes.text(), "Draft");

  // The notes' own disabled Save As hides the screen's enabled one: the key stays unused.
  EXPECT_FALSE(t.sendKey(K::keyS, {.control = true, .shift = true}));
  // An empty log shows that the screen's Save As was not run as a fallback.
  EXPECT_TRUE(screen.log.empty());
  // A menu item outside the notes still runs it.
  t.tap(find::text("Save As..."));
  EXPECT_EQ(screen.log, (std::vector<std::string>{"save as"}));
  // The notes' map has an entry for Save As alone, so it does not stand in the way of Back.
  EXPECT_TRUE(t.sendKey(K::arrowLeft, {.alt = true}));
  EXPECT_EQ(screen.log.back(), "back");

  // Ctrl+O opens the dialog; its first field takes the focus, Tab moves to the second.
  EXPECT_TRUE(t.sendKey(K::keyO, {.control = true}));
  // The dialog needs frames to be built and to take the focus. Text typed before that would not
  // reach its first field.
  t.pumpAndSettle();
  EXPECT_EQ(screen.log.back(), "rename");
  // No tap comes first, so this also checks the autofocus.
  t.typeString("Report");
  t.sendKey(K::tab);
  t.typeString("2026");
  // Unchanged notes show that the typing above went to the dialog and not to the page beneath it.
  EXPECT_EQ(screen.notes.text(), "Draft");
  // Taken while the dialog is open and both fields are filled, so the image covers the page, the
  // greyed shortcuts and the dialog together.
  GoldenResult golden = t.matchesGolden("toolkit/tests/testing/goldens/menu_dialog_screen.png");
  EXPECT_TRUE(golden) << golden.message;

  t.tap(find::text("OK"));
  // Lets the route finish closing and the page rebuild before its new title is looked for.
  t.pumpAndSettle();
  EXPECT_TRUE(t.any(find::text("Renamed to Report 2026")));
}

}  // namespace
}  // namespace ui
