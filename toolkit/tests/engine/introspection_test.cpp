/*
 * Checks that a live widget tree can be described and searched by text, and that the rectangles
 * found there can drive injected clicks. The tests move from a plain widget tester, through an
 * engine whose callbacks just record the input, to engines running a small module that is clicked
 * or queried. With an engine the order matters: run it, give it a size, begin a frame and pump the
 * loops, and only then look at views. The module's entry takes its widgets from a global pointer,
 * which must be set before the engine runs.
 */
#include <gtest/gtest.h>

#include "toolkit/services/linux_keys.h"

#include "toolkit/engine/app_binding.h"
#include "toolkit/engine/input_injector.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/tests/engine/support/fake_embedder_host.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/introspection.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_field.h"

namespace ui {
namespace {

// Two buttons in a column, counting their taps.
struct Buttons {
  // The tap callbacks hold references to these counters, so the object must stay in place and
  // outlive each tree built from it.
  int open = 0, save = 0;
  WidgetRef build() {
    auto button = [](const char* label, int& taps) {
      return GestureDetector({.onTap = [&taps] { ++taps; },
                              .child = Padding({.padding = EdgeInsets::all(10), .child = Text(label)})});
    };
    // Top-left alignment with a shrunken column makes the positions predictable: the "Open" text
    // starts at (10, 10), and the "Save" text at x = 10 and y = 30 plus the height of "Open", from
    // three paddings of 10.
    return Align({.alignment = Alignment::topLeft(),
                  .child = Column({.mainAxisSize = MainAxisSize::min,
                                   .crossAxisAlignment = CrossAxisAlignment::start,
                                   .children = {button("Open", open), button("Save", save)}})});
  }
};

// Exists only to have a type name with a template argument.
template <class T>
class TypedProbe : public StatelessWidget {
public:
  TypedProbe() : StatelessWidget(Key()) {}
  WidgetRef build(BuildContext&) const override { return SizedBox({}); }
};

// Searches depth first, a node before its children, so the first match in tree order wins. The
// result points into the given tree and is valid only as long as that tree; null means no match.
const ViewNode* findNode(const ViewNode& node, const std::function<bool(const ViewNode&)>& matches) {
  if (matches(node)) return &node;
  for (const auto& child : node.children)
    if (const ViewNode* found = findNode(child, matches)) return found;
  return nullptr;
}

TEST(Introspection, DescribesTheLiveTreeWithTypesTextsAndWindowRects) {
  WidgetTester t({.size = {300, 200}});
  Buttons buttons;
  t.pumpWidget(buttons.build());
  ViewNode tree = describeTree(*t.binding().rootElement());

  const ViewNode* save = findNode(tree, [](const ViewNode& n) { return n.text == "Save"; });
  ASSERT_NE(save, nullptr);
  // The node that carries the text is the widget Text builds, not Text itself.
  EXPECT_EQ(save->type, "RichTextWidget");
  EXPECT_TRUE(save->plainTextView);
  ASSERT_TRUE(save->rect);
  EXPECT_EQ(*save->rect, t.getRect(find::text("Save")));
  EXPECT_GT(save->rect->top, 20);  // below "Open" and the padding
  const ViewNode* detector = findNode(tree, [](const ViewNode& n) { return n.type == "GestureDetectorWidget"; });
  ASSERT_NE(detector, nullptr);
  EXPECT_EQ(detector->text, "");  // the text belongs to the view that shows it
  ASSERT_TRUE(detector->rect);        // the first button: "Open" padded by 10
  const Rect open = t.getRect(find::text("Open"));
  EXPECT_EQ(*detector->rect, Rect::fromLTRB(open.left - 10, open.top - 10, open.right + 10, open.bottom + 10));
  // The name comes without its namespaces but keeps the template argument.
  EXPECT_EQ(viewTypeName(*make<TypedProbe<int>>()), "TypedProbe<int>");

  // A page kept built but offstage shows nothing, so the tree has none of its views.
  t.pumpWidget(Column({.children = {Offstage({.offstage = true, .child = Text("Hidden page")}),
                                    Offstage({.offstage = false, .child = Text("Shown page")})}}));
  const ViewNode shown = describeTree(*t.binding().rootElement());
  // The second page differs only in its flag, so finding it shows that the first is missing
  // because it is offstage and not because Offstage hides its child in general.
  EXPECT_EQ(findNode(shown, [](const ViewNode& n) { return n.text == "Hidden page"; }), nullptr);
  EXPECT_NE(findNode(shown, [](const ViewNode& n) { return n.text == "Shown page"; }), nullptr);

  t.pumpWidget(RichText(TextSpan{.children = {{.text = "Sa"}, {.text = "ve"}}}));
  // The search sees the spans joined: neither "Sa" nor "ve" matches alone. Such a view still does
  // not count as plain text.
  auto rich = findViewsByText(*t.binding().rootElement(), "Save");
  ASSERT_EQ(rich.size(), 1u);
  EXPECT_FALSE(isPlainTextView(*rich.front()));

  // The tree is a snapshot taken before the widgets were replaced twice, so it still contains
  // "Open".
  Json json = tree.toJson();
  EXPECT_TRUE(json["children"].isArray());
  EXPECT_NE(json.dump().find("\"text\":\"Open\""), std::string::npos);
}

TEST(Introspection, FindsAViewByItsTextAndClicksItByInjection) {
  WidgetTester t({.size = {300, 200}});
  Buttons buttons;
  t.pumpWidget(buttons.build());
  auto found = findViewsByText(*t.binding().rootElement(), "Save");
  ASSERT_EQ(found.size(), 1u);
  // The rectangle is in window coordinates, the same ones the injector takes, so its centre can be
  // clicked as it is.
  auto rect = viewRect(*found.front());
  ASSERT_TRUE(rect);

  InputInjector inject;
  inject.click(rect->center());
  t.loop().runUntilIdle();
  EXPECT_EQ(buttons.save, 1);
  EXPECT_EQ(buttons.open, 0);
  // A text that matches nothing gives an empty list, not an error.
  EXPECT_TRUE(findViewsByText(*t.binding().rootElement(), "Close").empty());
}

TEST(Introspection, InjectedKeysCarryTheirModifiersAndCharacters) {
  WidgetTester t({.size = {300, 200}});
  std::vector<std::string> seen;
  t.pumpWidget(Focus({.autofocus = true,
                      .onKeyEvent =
                          [&](FocusNode&, const KeyEvent& e) {
                            // Releases are left out of the record, so each key press, including
                            // that of a modifier, adds one entry.
                            if (!e.isDown()) return KeyEventResult::ignored;
                            auto& keyboard = HardwareKeyboard::of();
                            seen.push_back(e.logicalKey.keyLabel() + (keyboard.isControlPressed() ? "+ctrl" : "") +
                                           (keyboard.isShiftPressed() ? "+shift" : "") + "[" +
                                           e.character.value_or("") + "]");
                            // Only S is reported as handled, which lets the test tell the two
                            // results of pressKey apart.
                            return e.logicalKey == LogicalKeyboardKey::keyS ? KeyEventResult::handled
                                                                            : KeyEventResult::ignored;
                          },
                      .child = SizedBox({.width = 10, .height = 10})}));
  // Keys go to the focused node, so autofocus gets a frame to take effect before the first one is
  // sent.
  t.pump();
  InputInjector inject;
  // Modifiers passed as options are pressed as keys of their own before the main key and released
  // after it, so nothing is held when the next call starts.
  EXPECT_TRUE(inject.pressKey(LogicalKeyboardKey::keyS, {.control = true}));
  EXPECT_FALSE(inject.pressKey(LogicalKeyboardKey::keyA, {.shift = true}));
  EXPECT_FALSE(inject.pressKey(LogicalKeyboardKey::arrowLeft));
  // Held by hand instead, the modifier stays down across calls until the matching release, so
  // Enter sees it.
  inject.modifier(LogicalKeyboardKey::controlRight, true);
  inject.pressKey(LogicalKeyboardKey::enter);
  inject.modifier(LogicalKeyboardKey::controlRight, false);
  // Both the injector's own mask and the keyboard's state must be clear again.
  EXPECT_EQ(inject.modifiersHeld(), 0u);
  EXPECT_FALSE(HardwareKeyboard::of().isControlPressed());
  // With control held a key yields no character, so S and Enter have empty brackets, while shift
  // with A gives "A". The left arrow shows that the earlier control and shift were let go.
  const std::vector<std::string> expected = {
      "Control Left+ctrl[]", "S+ctrl[]", "Shift Left+shift[]", "A+shift[A]", "Arrow Left[]",
      "Control Right+ctrl[]", "Enter+ctrl[]"};
  EXPECT_EQ(seen, expected);
}

TEST(Introspection, KeysymsRoundTripThroughTheHostsMapping) {
  using K = LogicalKeyboardKey;
  // The list has modifiers from both sides of the keyboard, so a mapping that merged left and
  // right would fail the round trip. Zero means the key has no keysym, and is ruled out first.
  for (K key : {K::keyA, K::digit1, K::space, K::enter, K::tab, K::escape, K::home, K::arrowDown, K::f5,
                K::controlLeft, K::shiftRight, K::metaLeft, K::del, K::backspace}) {
    const std::uint64_t keysym = keysymForLogicalKey(key);
    ASSERT_NE(keysym, 0u) << key.keyLabel();
    EXPECT_EQ(logicalKeyFromKeysym(keysym), key) << key.keyLabel();
  }
}

TEST(Introspection, InjectionTakesTheHostsPathInAnEngine) {
  testing::FakeEmbedderHost host;
  Engine engine(host, testing::testOptions("window", [] {}));
  std::vector<PointerData> pointers;
  std::vector<KeyEventData> keys;
  engine.dispatcher().onPointerData = [&](const PointerData& d) { pointers.push_back(d); };
  engine.dispatcher().onKeyData = [&](const KeyEventData& d) {
    keys.push_back(d);
    return true;
  };
  // The injector finds its target through the current loop, as it would inside the module. The
  // scope is declared after the engine, so it ends first.
  EventLoop::Scope scope(engine.instance().loop());
  // Moves the clock away from zero, so an event sent without a time stamp could not match now() by
  // accident.
  engine.instance().loop().advance(std::chrono::seconds(5));
  InputInjector inject;
  inject.click({12, 34});
  ASSERT_EQ(pointers.size(), 3u);  // the mouse arrives, presses and releases
  EXPECT_EQ(pointers[0].change, PointerChange::hover);
  EXPECT_EQ(pointers[1].change, PointerChange::down);
  EXPECT_EQ(pointers[1].buttons, kPrimaryButton);
  EXPECT_EQ(pointers[2].change, PointerChange::up);
  EXPECT_EQ(pointers[2].x, 12);
  EXPECT_EQ(pointers[2].y, 34);
  EXPECT_EQ(pointers[2].timeStamp, engine.instance().loop().now());

  EXPECT_TRUE(inject.pressKey(LogicalKeyboardKey::keyQ, {.alt = true}));
  // The four events are Alt down, Q down, Q up and Alt up. Q carries the Alt modifier and, because
  // of it, no character; the last event no longer counts the key it releases.
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[1].logical, std::uint64_t('q'));
  EXPECT_EQ(keys[1].modifiers, std::uint32_t(kAltLeft));
  EXPECT_TRUE(keys[1].character.empty());
  EXPECT_EQ(keys[3].type, KeyEventType::up);
  EXPECT_EQ(keys[3].modifiers, 0u);
}

Buttons* gButtons = nullptr;  // test code: what the module entry shows
// Reads the pointer when the module starts, so a test sets it before run() and clears it at its
// end.
void buttonsModule() { runApp(gButtons->build()); }

TEST(Introspection, AModuleFindsAndClicksItsOwnButtonInARunningEngine) {
  // Declared before the engine, so the counters are still there while the engine's tree refers to
  // them.
  Buttons buttons;
  gButtons = &buttons;
  testing::FakeEmbedderHost host;
  Engine engine(host, testing::testOptions("window", buttonsModule));
  engine.run();
  engine.setMetrics({.width = 300, .height = 200, .devicePixelRatio = 1});
  testing::pumpAll(host, {&engine});
  // Views have rectangles only after a frame has been laid out; the check on the host's frames
  // makes sure one came through.
  engine.beginFrame(std::chrono::milliseconds(16));
  testing::pumpAll(host, {&engine});
  ASSERT_FALSE(host.frames.empty());

  {
    EventLoop::Scope scope(engine.instance().loop());  // module code, as the scene player runs it
    Element* root = windowRootElement();
    ASSERT_NE(root, nullptr);
    auto save = findViewsByText(*root, "Save");
    ASSERT_EQ(save.size(), 1u);
    InputInjector inject;
    inject.click(viewRect(*save.front())->center());
  }
  // Runs after the scope has ended, so the click is worked off through the loops as in a normal
  // run before the counters are read.
  testing::pumpAll(host, {&engine});
  EXPECT_EQ(buttons.save, 1);
  EXPECT_EQ(buttons.open, 0);
  gButtons = nullptr;
}

// The host asks the engine for the module's views: the answer comes on the host's loop, with each
// view's text and its rectangle in the window; an engine that ends first never answers.
TEST(Introspection, TheHostGetsTheModulesViewTreeFromItsEngine) {
  Buttons buttons;
  gButtons = &buttons;
  testing::FakeEmbedderHost host;
  // Held by pointer so that the test can end the engine while a request is still open.
  auto engine = std::make_unique<Engine>(host, testing::testOptions("window", buttonsModule));
  std::vector<Json> trees;
  // A request made before run() is answered too, with a null value in place of a tree.
  engine->describeViews([&](const Json& tree) { trees.push_back(tree); });
  testing::pumpAll(host, {engine.get()});
  ASSERT_EQ(trees.size(), 1u);
  EXPECT_TRUE(trees[0].isNull()) << "no views before the module runs";

  engine->run();
  engine->setMetrics({.width = 300, .height = 200, .devicePixelRatio = 1});
  testing::pumpAll(host, {engine.get()});
  engine->beginFrame(std::chrono::milliseconds(16));
  testing::pumpAll(host, {engine.get()});
  engine->describeViews([&](const Json& tree) {
    EXPECT_NE(EventLoop::current(), &engine->instance().loop()) << "answered on the module's loop";
    trees.push_back(tree);
  });
  // The call only queues the request; the answer needs a pump.
  EXPECT_EQ(trees.size(), 1u) << "answered before the module's loop ran";
  testing::pumpAll(host, {engine.get()});
  ASSERT_EQ(trees.size(), 2u);
  // A named std::function lets the lambda call itself. Nodes without a text read as "" and simply
  // do not match.
  const std::function<const Json*(const Json&)> find = [&](const Json& node) -> const Json* {
    if (node["text"].stringOr("") == "Save") return &node;
    for (const Json& child : node["children"].asArray())
      if (const Json* found = find(child)) return found;
    return nullptr;
  };
  // Points into the vector's second element, so it must not be used once another tree is appended.
  const Json* save = find(trees[1]);
  ASSERT_NE(save, nullptr) << trees[1].dump();
  // Below "Open" and its padding, at the window's left.
  EXPECT_EQ((*save)["rect"][0].doubleOr(-1), 10);
  // The rectangle is an array that starts with left and top. The fallback of -1 makes a missing
  // entry fail the check.
  EXPECT_GT((*save)["rect"][1].doubleOr(-1), 20);

  engine->describeViews([&](const Json& tree) { trees.push_back(tree); });
  engine.reset();
  // Drains the host's loop until nothing is left to do, so a late answer would have arrived before
  // the count is checked.
  while (host.loop->runUntilIdle()) {
  }
  EXPECT_EQ(trees.size(), 2u);
  gButtons = nullptr;
}

TEST(Introspection, TextFieldsShowTheirTextButAnObscuredOneHidesIt) {
  // The controllers are declared before the tester, so they outlive the fields that point to them.
  TextEditingController name("Quarterly report"), password("hunter2");
  WidgetTester t;
  t.pumpWidget(Column({.children = {TextField({.controller = &name}),
                                    TextField({.controller = &password, .obscureText = true})}}));
  Element& root = *windowRootElement();
  auto found = findViewsByText(root, "Quarterly report");
  ASSERT_EQ(found.size(), 1u);
  // The match is the inner editable view, which holds the text, not the TextField around it.
  EXPECT_EQ(viewTypeName(found[0]->widget()), "EditableTextWidget");
  EXPECT_TRUE(findViewsByText(root, "hunter2").empty());
  // Seven bullets in UTF-8, one for each character of the obscured text: the view can be found by
  // what it shows, not by what it holds.
  EXPECT_EQ(findViewsByText(root, "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2").size(), 1u);
  // The search reads the live tree, so the new text is found once a frame has been pumped.
  name.setText("Annual report");
  t.pump();
  EXPECT_EQ(findViewsByText(root, "Annual report").size(), 1u);
  // The JSON form is checked as well, since that is what a host receives.
  EXPECT_EQ(describeTree(root).toJson().dump().find("hunter2"), std::string::npos);
}

}  // namespace
}  // namespace ui
