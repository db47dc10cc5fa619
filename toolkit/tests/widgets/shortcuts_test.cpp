/*
 * Sends keys through small widget trees and checks which action answers, whether the key counts as
 * used, and what shortcuts are called. The fixture's root binds keys to intents above a map of
 * root actions, and a test usually slips its own Actions, Shortcuts or Builder between that root
 * and the focused field. A key goes from the focused node up to a shortcut that accepts it, and
 * the resulting intent is then looked up in the action maps above the focus. Actions write to one
 * shared log, so its order and length show what ran and what stayed silent. Key tests pump the
 * tree first and then request focus.
 */
#include <gtest/gtest.h>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/default_intents.h"
#include "toolkit/widgets/focus_widget.h"

namespace ui {
namespace {

using K = LogicalKeyboardKey;

// The intents are empty because only their type matters: action maps are keyed by exact type, and
// the class name is what ends up in the log.
class SaveIntent : public Intent {};
class UndoIntent : public Intent {};
class TypeIntent : public Intent {};

// An action that records its name and whose enabled state can be switched.
class NamedAction : public Action {
public:
  // The log is kept by reference, so it must outlive the action.
  NamedAction(std::vector<std::string>& log, std::string name, bool enabled = true)
      : _log(log), _name(std::move(name)), enabled(enabled) {}
  bool isEnabled(const Intent&, BuildContext*) const override { return enabled; }
  std::any invoke(const Intent& intent, BuildContext*) override {
    // An entry joins the action's name and the intent's class name, as in "rootSave SaveIntent",
    // so one string shows both who answered and what was asked.
    _log.push_back(_name + " " + intent.toString());
    return _name;
  }
  std::vector<std::string>& _log;
  std::string _name;
  // Public and not const, so a test can switch an action off while it sits in a mounted tree.
  bool enabled;
};

template <class T>
IntentRef intent() {
  return std::make_shared<const T>();
}

class ShortcutsTest : public testing::Test {
protected:
  // Owned by the fixture and handed to the tree by pointer, so a test can request focus on it
  // across several pumps.
  FocusNode field{{.debugLabel = "field"}};
  std::vector<std::string> log;
  WidgetTester t;  // last: the tree goes before what it uses

  ActionRef named(std::string name, bool enabled = true) { return std::make_shared<NamedAction>(log, name, enabled); }

  // Root: Ctrl+S, Ctrl+Z and Space bound; the root map answers Save and Undo.
  WidgetRef root(WidgetRef child) {
    // Space is bound to TypeIntent, but this map has no action for it. Space therefore has no
    // effect unless a test puts a TypeIntent action nearer the field.
    return Shortcuts({.shortcuts = {{single(K::keyS, {.control = true}), intent<SaveIntent>()},
                                    {single(K::keyZ, {.control = true}), intent<UndoIntent>()},
                                    {single(K::space), intent<TypeIntent>()}},
                      .child = Actions({.actions = {actionFor<SaveIntent>(named("rootSave")),
                                                    actionFor<UndoIntent>(named("rootUndo"))},
                                        .child = child})});
  }
  WidgetRef focused() { return Focus({.focusNode = &field, .child = SizedBox({.width = 10, .height = 10})}); }
};

TEST_F(ShortcutsTest, TheNearestActionMapAboveTheFocusWins) {
  // The local map has Save only. Ctrl+S stops there, while Ctrl+Z finds no Undo entry in it and
  // goes on to the root map.
  t.pumpWidget(root(Actions({.actions = {actionFor<SaveIntent>(named("localSave"))}, .child = focused()})));
  field.requestFocus();
  EXPECT_TRUE(t.sendKey(K::keyS, {.control = true}));
  EXPECT_TRUE(t.sendKey(K::keyZ, {.control = true}));
  EXPECT_EQ(log, (std::vector<std::string>{"localSave SaveIntent", "rootUndo UndoIntent"}));
}

TEST_F(ShortcutsTest, ADisabledNearestActionHidesTheOneAboveAndLeavesTheKeyToTheHost) {
  t.pumpWidget(root(Actions({.actions = {actionFor<SaveIntent>(named("localSave", false))}, .child = focused()})));
  field.requestFocus();
  std::vector<std::string> unhandled;
  // Modifier presses and key releases are filtered out, so the list shows just the S that nobody
  // used.
  t.input().focusManager().onUnhandledKey = [&](const KeyEvent& e) {
    if (e.isDown() && !e.logicalKey.isModifier()) unhandled.push_back(e.logicalKey.keyLabel());
  };
  // The disabled localSave is still the nearest registration. The search ends at it, rootSave is
  // not tried, and the key is reported as unused.
  EXPECT_FALSE(t.sendKey(K::keyS, {.control = true}));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(unhandled, (std::vector<std::string>{"S"}));
}

TEST_F(ShortcutsTest, AnEnclosingMapTakesOverAnOverridableAction) {
  auto inner = [&](BuildContext& context) {
    // The context belongs to the Builder, which sits above the Actions returned here. The lookup
    // for an override starts at that Builder and goes up, so it meets the root map and not this
    // one.
    return Actions({.actions = {actionFor<UndoIntent>(std::make_shared<OverridableAction>(named("fieldUndo"), context)),
                                actionFor<SaveIntent>(std::make_shared<OverridableAction>(named("fieldSave"), context))},
                    .child = focused()});
  };
  // The root map answers Undo, so it takes Undo over; nobody above answers Type... the field keeps Save
  // only when no enclosing map has it: here the root has Save too.
  t.pumpWidget(root(Builder({.builder = inner})));
  field.requestFocus();
  t.sendKey(K::keyZ, {.control = true});
  t.sendKey(K::keyS, {.control = true});
  EXPECT_EQ(log, (std::vector<std::string>{"rootUndo UndoIntent", "rootSave SaveIntent"}));

  log.clear();
  // This tree has the shortcut but no action map above the Builder, so the search for an override
  // finds nothing and the default fieldUndo runs.
  t.pumpWidget(Shortcuts({.shortcuts = {{single(K::keyZ, {.control = true}), intent<UndoIntent>()}},
                          .child = Builder({.builder = inner})}));
  field.requestFocus();
  t.sendKey(K::keyZ, {.control = true});
  EXPECT_EQ(log, (std::vector<std::string>{"fieldUndo UndoIntent"}));
}

TEST_F(ShortcutsTest, ADoNothingActionThatDoesNotConsumeLeavesTheKeyUnused) {
  // The action is enabled and does get found, but its consumesKey is false, so sendKey reports the
  // key as unused. The default DoNothingAction further down differs only in that flag.
  t.pumpWidget(root(Actions({.actions = {actionFor<TypeIntent>(std::make_shared<DoNothingAction>(false))},
                             .child = focused()})));
  field.requestFocus();
  EXPECT_FALSE(t.sendKey(K::space));
  t.pumpWidget(root(Actions({.actions = {actionFor<TypeIntent>(std::make_shared<DoNothingAction>())},
                             .child = focused()})));
  // No new focus request is made here: the field must have kept its focus through the second pump.
  EXPECT_TRUE(t.sendKey(K::space));
}

TEST_F(ShortcutsTest, ShortcutsNearerTheFocusSeeTheKeyFirst) {
  // The inner binding turns Ctrl+S into Undo, hiding the root's Save binding. The intent is then
  // resolved by the root's action map, and the single log entry shows that the outer shortcut did
  // not fire as well.
  t.pumpWidget(root(Shortcuts({.shortcuts = {{single(K::keyS, {.control = true}), intent<UndoIntent>()}},
                               .child = focused()})));
  field.requestFocus();
  t.sendKey(K::keyS, {.control = true});
  EXPECT_EQ(log, (std::vector<std::string>{"rootUndo UndoIntent"}));
}

TEST_F(ShortcutsTest, ModifiersMustMatchExactlyOnEitherSide) {
  t.pumpWidget(root(focused()));
  field.requestFocus();
  // Plain S lacks the Control that the binding asks for, and the next line adds a Shift that it
  // does not ask for. Either difference is enough to refuse the key.
  EXPECT_FALSE(t.sendKey(K::keyS));
  EXPECT_FALSE(t.sendKey(K::keyS, {.control = true, .shift = true}));
  // The binding says only "control", so the right-hand key satisfies it too.
  EXPECT_TRUE(t.sendKey(K::keyS, {.control = true}, /*rightSide=*/true));
  EXPECT_EQ(log, (std::vector<std::string>{"rootSave SaveIntent"}));
}

TEST(LogicalKeySet, MatchesWhenTheHeldKeysAreExactlyTheSet) {
  WidgetTester t;
  auto set = keySet({K::control, K::shift, K::keyT});
  auto& keyboard = t.input().keyboard();
  auto press = [&](LogicalKeyboardKey k) {
    KeyEvent e{KeyEventType::down, PhysicalKeyboardKey(k.keyId()), k};
    // The keyboard takes the event before the set is asked, so the key being pressed is already
    // among the held keys when accepts runs.
    keyboard.handleKeyEvent(e);
    return e;
  };
  press(K::controlRight);
  press(K::shiftLeft);
  // Right Control and left Shift count for the side-neutral members of the set, so the three held
  // keys match its three members.
  EXPECT_TRUE(set->accepts(press(K::keyT), keyboard));
  press(K::altLeft);
  // Alt is now held as well. All members of the set are still down, but the extra key makes the
  // match fail.
  EXPECT_FALSE(set->accepts(press(K::keyT), keyboard));
}

TEST_F(ShortcutsTest, ActionsCanBeInvokedFromAContext) {
  // Filled in while the Builder builds, and usable only as long as its element stays in the tree.
  BuildContext* where = nullptr;
  t.pumpWidget(root(Builder({.builder = [&](BuildContext& c) {
    where = &c;
    return SizedBox({});
  }})));
  ASSERT_NE(where, nullptr);
  EXPECT_EQ(std::any_cast<std::string>(ActionsWidget::invoke(*where, SaveIntent())), "rootSave");
  // No map here has TypeIntent. The same gap gives an empty result from maybeInvoke and a
  // StateError from invoke.
  EXPECT_FALSE(ActionsWidget::maybeInvoke(*where, TypeIntent()));
  EXPECT_THROW(ActionsWidget::invoke(*where, TypeIntent()), StateError);
  EXPECT_NE(ActionsWidget::handler(*where, intent<UndoIntent>()), nullptr);
}

TEST_F(ShortcutsTest, ADirectInvokeGoesOnToTheNearestEnabledActionWhereKeysAndButtonsStop) {
  BuildContext* where = nullptr;
  auto probe = Builder({.builder = [&](BuildContext& c) {
    where = &c;
    return focused();
  }});
  // The probe's context lies below the disabled localSave, with the enabled rootSave farther up,
  // so the two lookup rules give different answers from the same place.
  t.pumpWidget(root(Actions({.actions = {actionFor<SaveIntent>(named("localSave", false))}, .child = probe})));
  ASSERT_NE(where, nullptr);
  // maybeFind ignores the enabled state and returns localSave. The two checks after it do look at
  // that state, and give nothing rather than going on to rootSave.
  EXPECT_NE(ActionsWidget::maybeFind(*where, SaveIntent()), nullptr);
  EXPECT_EQ(ActionsWidget::maybeFindEnabled(*where, SaveIntent()), nullptr);
  EXPECT_EQ(ActionsWidget::handler(*where, intent<SaveIntent>()), nullptr);
  field.requestFocus();
  EXPECT_FALSE(t.sendKey(K::keyS, {.control = true}));
  EXPECT_TRUE(log.empty());
  // The direct invoke skips the disabled entry and reaches rootSave, although the key press above
  // left the log empty.
  EXPECT_EQ(std::any_cast<std::string>(ActionsWidget::invoke(*where, SaveIntent())), "rootSave");
  EXPECT_EQ(log, (std::vector<std::string>{"rootSave SaveIntent"}));
}

TEST_F(ShortcutsTest, AHandlerKeptAfterItsElementIsGoneDoesNothing) {
  std::function<void()> save;
  // Held here with its concrete type, so the test can switch it and the action outlives the trees
  // that use it.
  std::shared_ptr<NamedAction> local = std::make_shared<NamedAction>(log, "localSave");
  auto screen = [&](bool withButton) {
    return root(Actions({.actions = {actionFor<SaveIntent>(local)},
                         .child = withButton ? Builder({.builder = [&](BuildContext& c) {
                           // Runs only when the Builder builds. A tree without the button leaves
                           // the earlier handler in the variable, which is what the later calls
                           // use.
                           save = ActionsWidget::handler(c, intent<SaveIntent>());
                           return SizedBox({});
                         }})
                                             : SizedBox({})}));
  };
  t.pumpWidget(screen(true));
  ASSERT_NE(save, nullptr);
  save();
  EXPECT_EQ(log, (std::vector<std::string>{"localSave SaveIntent"}));

  // The button's action is switched off after its handler was handed out: a press does nothing,
  // not even the root's enabled action.
  local->enabled = false;
  save();
  EXPECT_EQ(log.size(), 1u);

  // Enabled again, so a silent call from here on can only come from the missing element and not
  // from a disabled action.
  local->enabled = true;
  t.pumpWidget(screen(false));
  save();  // its element is gone (a use-after-free before handlers held it weakly)
  EXPECT_EQ(log.size(), 1u);
  t.pumpWidget(SizedBox({}));
  save();
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(ShortcutsTest, AnOverridableActionOutlivingItsElementFallsBackToItsDefault) {
  ActionRef overridable;
  t.pumpWidget(root(Builder({.builder = [&](BuildContext& c) {
    overridable = std::make_shared<OverridableAction>(named("fieldSave"), c);
    return SizedBox({});
  }})));
  ASSERT_NE(overridable, nullptr);
  // The element is still mounted, so the search from it finds rootSave and the default is passed
  // over.
  overridable->invoke(SaveIntent(), nullptr);
  t.pumpWidget(SizedBox({}));
  // The weak reference is now empty. The action has no place to search from and uses the default
  // it owns.
  overridable->invoke(SaveIntent(), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"rootSave SaveIntent", "fieldSave SaveIntent"}));
}

TEST(ShortcutLabel, NamesTheShortcutInTheLinuxForm) {
  struct Case {
    ShortcutActivatorRef activator;
    std::string label;
  };
  // Modifiers come out as Ctrl, Alt, Shift, Super whatever order they were given in, and without
  // their side: left Shift, right Control and Z give "Ctrl+Shift+Z". The plus key keeps its own
  // sign after the separator, hence "Ctrl++".
  const Case cases[] = {
      {single(K::keyS, {.control = true, .shift = true}), "Ctrl+Shift+S"},
      {single(K::arrowLeft, {.alt = true}), "Alt+Left"},
      {single(K::arrowDown), "Down"},
      {single(K::f5, {.control = true, .shift = true, .alt = true, .meta = true}), "Ctrl+Alt+Shift+Super+F5"},
      {single(K::add, {.control = true}), "Ctrl++"},
      {single(K::digit0, {.control = true}), "Ctrl+0"},
      {single(K::escape), "Escape"},
      {single(K::pageUp, {.shift = true}), "Shift+Page Up"},
      {keySet({K::shiftLeft, K::controlRight, K::keyZ}), "Ctrl+Shift+Z"},
      {keySet({K::alt, K::arrowRight}), "Alt+Right"},
      {keySet({K::control, K::shift}), "Ctrl+Shift"},
      {nullptr, ""},
  };
  for (const auto& c : cases) {
    // The last case has no activator, so the failure message must not dereference it unchecked.
    EXPECT_EQ(shortcutLabel(c.activator), c.label) << (c.activator ? c.activator->debugDescription() : "none");
  }
}

}  // namespace
}  // namespace ui
