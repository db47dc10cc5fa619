// The page indicator of the document view against the scripted engine: its collapsed width by page
// count, jumps to typed pages and the ones refused, the fade after the last change, and the back
// button that waits for history.
#include "app/workspace/arena/layers/indicator_layer.h"

#include <gtest/gtest.h>

#include "app/pdf/document_scroll_view.h"
#include "app/pdf/editor.h"
#include "app/pdf/viewport.h"
#include "app/tests/pdf/support/engine_view_test.h"
#include "app/controls/my_button.h"
#include "toolkit/services/logical_keys.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/editable_text.h"

namespace vellora {
namespace {

using testing::FakeEngine;
using namespace std::chrono_literals;

// Each test calls start() itself, so a test can pick its page count and even start over. The
// finders and getters below look widgets up by key in the mounted tree, so they work only after
// start().
class IndicatorLayerTest : public testing::EngineViewTest {
protected:
  IndicatorLayerTest() : EngineViewTest("indicator-layer") {
    // The answer has to be in place before the first load, which start() triggers.
    engine->answer("/Load", ui::Json::object({{"data", ui::Json::array()}}));
  }
  ~IndicatorLayerTest() override {
    // The indicator layer and the scroll view hold the editor as a raw pointer, so the tree must
    // go before the editor does.
    unmount();
    editor.reset();
  }

  void start(std::size_t pages) {
    unmount();
    editor.reset();
    // The old editor is already gone here, so two editors never share the registry at once.
    editor = std::make_unique<Editor>(DocumentInitialParams::file(URI("/docs/a.pdf")),
                                      std::make_shared<UndoManager>(nullptr, nullptr, nullptr), EditorCollaborators{},
                                      registry);
    // The load is not awaited, because the page dimensions are sent by hand below, once a pump has
    // let the load get going.
    ui::unawaited(editor->load({}));
    pump();
    engine->emit(FakeEngine::dimensions(FakeEngine::pages(pages)));
    pump();
    tester.pumpWidget(ui::make<DocumentScrollView>(DocumentScrollView::Props{
        .editor = editor.get(),
        .layers = {ui::make<DocumentScrollViewIndicatorLayer>(DocumentLayerProps{.editor = editor.get()})}}));
    pump();
    // The frame puts the view at zoom 1 with its origin at the top left, so a test begins on page
    // index 0.
    engine->emit(ui::Json::parse(R"({"_name": "/Frame", "pixelRatio": 1, "zoom": 1, "x": 0, "y": 0,
                                     "extra": {"spaceLeft": 0, "spaceTop": 0}})"));
    pump(300ms);
  }

  ui::Finder box() { return ui::find::byKey(ui::ValueKey(std::string("PageIndicator"))); }
  ui::Finder field() { return ui::find::byKey(ui::ValueKey(std::string("IndicatorField"))); }
  // Reads the animation's current value and not its target, so the result depends on how much time
  // has been pumped.
  double opacity() {
    return tester.state<ui::TweenAnimationBuilderState<double>>(ui::find::byKey(ui::ValueKey(std::string("PageIndicatorFade"))))
        .value();
  }
  ui::TextEditingController& controller() {
    return *tester.widget<ui::EditableTextWidget>(field()).props.controller;
  }
  // The index counts from zero while the field counts from one: typing "7" gives 6 here.
  int page() { return static_cast<int>(editor->viewport()->mostVisiblePage()); }
  void hover() {
    tester.hover(tester.getCenter(box()));
    // One frame starts the resize, the next ends it.
    pump();
    pump(400ms);
  }
  // Replaces the whole text before pressing Enter, so what the field held earlier plays no part.
  // The tests call hover() first, which expands the box.
  void jump(const std::string& typed) {
    controller().setText(typed);
    tester.sendKey(ui::LogicalKeyboardKey::enter);
    pump(400ms);
  }

  // Declared before the editor, so it is destroyed after it.
  ElementRegistry registry;
  std::unique_ptr<Editor> editor;
};

TEST_F(IndicatorLayerTest, TheCollapsedWidthMakesRoomForFourDigitPageCounts) {
  // 999 and 1000 are the two sides of the step from three digits to four, where the width goes
  // from 100 to 120.
  for (auto [pages, width] : {std::pair<std::size_t, double>{999, 100}, {1000, 120}}) {
    start(pages);
    EXPECT_EQ(tester.getSize(box()).width, width) << pages;
  }
}

TEST_F(IndicatorLayerTest, ATypedPageIsShownAndPagesOutsideTheDocumentAreRefused) {
  start(10);
  EXPECT_EQ(controller().text(), "1");
  hover();
  EXPECT_EQ(tester.getSize(box()).width, PageIndicatorMetrics::kExpandedWidth);
  // With ten pages, "0" is just below the range and "11" just above it, while "x" and the empty
  // text are no numbers. Each must leave the view on index 0.
  for (const char* refused : {"0", "11", "x", ""}) {
    jump(refused);
    EXPECT_EQ(page(), 0) << refused;
  }
  jump("7");
  EXPECT_EQ(page(), 6);
  EXPECT_EQ(controller().text(), "7");
  auto& focus = *tester.widget<ui::EditableTextWidget>(field()).props.focusNode;
  EXPECT_TRUE(focus.hasFocus());
  // The selection covers the single character of "7", so the next digit typed replaces it instead
  // of making "72" or the like.
  EXPECT_EQ(controller().selection(), (ui::TextSelection{0, 1}));

  // Escape collapses it even with the pointer still on it.
  tester.sendKey(ui::LogicalKeyboardKey::escape);
  pump();
  pump(400ms);
  EXPECT_EQ(tester.getSize(box()).width, PageIndicatorMetrics::collapsedWidth(10));
}

TEST_F(IndicatorLayerTest, ItFadesThreeSecondsAfterTheLastChangeAndNotWhileExpanded) {
  start(10);
  EXPECT_GT(opacity(), 0.9);
  pump(2000ms);
  editor->viewport()->goToPage(3);
  // Four seconds have passed since the start but only two since goToPage(). Without the restart
  // the indicator would have faded at three.
  pump(2000ms);
  // The change restarted the count.
  EXPECT_GT(opacity(), 0.9);
  // This brings the count to 3.1 seconds after the change, just past the limit. The second pump
  // gives the fade the time to run.
  pump(1100ms);
  pump(1100ms);
  EXPECT_LT(opacity(), 0.1);

  hover();
  EXPECT_GT(opacity(), 0.9);
  // Five seconds would be more than enough to fade a collapsed indicator.
  pump(5000ms);
  EXPECT_GT(opacity(), 0.9);
}

TEST_F(IndicatorLayerTest, BackWaitsForHistoryAndForwardForABackStep) {
  start(10);
  hover();
  // A button counts as disabled when its onPressed is empty. The widget is looked up at each call,
  // so the answer follows the latest build.
  const auto enabled = [this](const char* name) {
    return static_cast<bool>(tester.widget<MyIconButton>(ui::find::byKey(ui::ValueKey(std::string(name)))).props.onPressed);
  };
  EXPECT_FALSE(enabled("IndicatorBack"));
  EXPECT_FALSE(enabled("IndicatorForward"));
  jump("5");
  EXPECT_TRUE(enabled("IndicatorBack"));
  // The jump went from index 0 to 4, so one step back must land on 0 and leave a step to go
  // forward to.
  tester.tap(ui::find::byKey(ui::ValueKey(std::string("IndicatorBack"))));
  pump(400ms);
  EXPECT_EQ(page(), 0);
  EXPECT_TRUE(enabled("IndicatorForward"));
}

}  // namespace
}  // namespace vellora
