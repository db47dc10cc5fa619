// The document view against the scripted engine: empty until loaded, sizing the viewport, and the
// scroll position and the viewport's position following each other without echoes.
#include <gtest/gtest.h>

#include <cmath>

#include "app/pdf/document_input_layer.h"
#include "app/pdf/document_scroll_view.h"
#include "app/pdf/document_session_layer.h"
#include "app/pdf/editor.h"
#include "app/pdf/viewport.h"
#include "app/prefs/prefs.h"
#include "app/tests/pdf/support/engine_view_test.h"
#include "app/window/application_window.h"
#include "toolkit/services/logical_keys.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/scroll_view.h"

namespace vellora {
namespace {

using testing::FakeEngine;
using testing::FakeHost;

class DocumentScrollViewTest : public testing::EngineViewTest {
protected:
  DocumentScrollViewTest() : EngineViewTest("view-test") {
    editor = std::make_unique<Editor>(DocumentInitialParams::file(URI("/docs/a.pdf")),
                                      std::make_shared<UndoManager>(nullptr, nullptr, nullptr));
    ui::unawaited(editor->load({}));
    pump();
  }
  ~DocumentScrollViewTest() override {
    unmount();
    editor.reset();
  }

  void show() { tester.pumpWidget(ui::make<DocumentScrollView>(DocumentScrollView::Props{.editor = editor.get()})); }
  void loadPages(const std::vector<Rect>& pages) {
    engine->emit(FakeEngine::dimensions(pages));
    pump();
  }
  ui::ScrollPosition& scrollPosition() {
    return tester.state<ui::ScrollableState>(ui::find::byType<ui::Scrollable>()).position();
  }
  std::size_t sent(const std::string& name) {
    pump();
    return engine->requests(name).size();
  }

  // Lets every glide of the view run to its end.
  void settle() {
    for (int i = 0; i < 20; ++i) pump(std::chrono::milliseconds(50));
  }

  std::unique_ptr<Editor> editor;
};

TEST_F(DocumentScrollViewTest, EmptyUntilLoadedThenItSizesTheViewport) {
  show();
  pump();
  EXPECT_FALSE(tester.any(ui::find::byType<ui::Scrollable>()));
  EXPECT_EQ(sent("/DidChangeView"), 0u);
  loadPages(FakeEngine::threePages());
  ASSERT_TRUE(tester.any(ui::find::byType<ui::Scrollable>()));
  EXPECT_EQ(editor->viewport()->viewSize(), (ui::Size{800, 600}));
  ASSERT_EQ(sent("/DidChangeView"), 1u);
  EXPECT_EQ(engine->requests("/DidChangeView")[0]["viewport"]["zoom"], ui::Json(1.0));
  EXPECT_TRUE(editor->viewport()->contextBound().value());
  EXPECT_DOUBLE_EQ(scrollPosition().maxScrollExtent(), 3024 - 600);
  for (const auto& e : crashes->events) ADD_FAILURE() << e.message;
}

TEST_F(DocumentScrollViewTest, ScrollingTheViewMovesTheViewportWithoutAnEcho) {
  loadPages(FakeEngine::threePages());
  show();
  pump();
  PDFViewport& v = *editor->viewport();
  const auto versions = v.positionVersion().value();
  const auto before = sent("/DidChangeView");
  scrollPosition().jumpTo(300);
  pump();
  EXPECT_EQ(v.position(), (Offset{0, 300}));
  EXPECT_EQ(v.positionVersion().value(), versions);
  EXPECT_EQ(sent("/DidChangeView"), before + 1);
  EXPECT_EQ(engine->requests("/DidChangeView").back()["y"], ui::Json(300.0));
}

TEST_F(DocumentScrollViewTest, TheViewFollowsTheViewportsJumps) {
  loadPages(FakeEngine::threePages());
  show();
  pump();
  editor->viewport()->goToPage(1);
  pump();
  EXPECT_DOUBLE_EQ(scrollPosition().pixels(), 1016);
  EXPECT_EQ(editor->viewport()->position(), (Offset{0, 1016}));
  // Arrow keys scroll the viewport by a line, and the view follows.
  tester.sendKey(ui::LogicalKeyboardKey::arrowDown);
  settle();
  EXPECT_EQ(editor->viewport()->position(), (Offset{0, 1056}));
  EXPECT_DOUBLE_EQ(scrollPosition().pixels(), 1056);
}

TEST_F(DocumentScrollViewTest, AWheelScrollsTheViewAndTheViewportAsAKeyDoes) {
  loadPages(FakeEngine::threePages());
  show();
  pump();
  PDFViewport& v = *editor->viewport();
  const auto names = [this] {
    pump();
    std::vector<std::string> out;
    for (const auto& m : engine->requests()) out.push_back(m["_name"].stringOr(""));
    engine->clearRequests();
    return out;
  };
  engine->clearRequests();
  tester.sendKey(ui::LogicalKeyboardKey::arrowDown);
  settle();
  ASSERT_EQ(v.position(), (Offset{0, 40}));
  const auto byKey = names();
  ASSERT_FALSE(byKey.empty());

  tester.scrollAt({400, 300}, {0, 120});
  EXPECT_EQ(names(), std::vector<std::string>(1, byKey.back())) << "the wheel moves the view at once";
  EXPECT_DOUBLE_EQ(scrollPosition().pixels(), 160);
  EXPECT_EQ(v.position(), (Offset{0, 160}));
  // The view stays followed: a key after the wheel goes on from where the wheel left it.
  tester.sendKey(ui::LogicalKeyboardKey::arrowDown);
  settle();
  EXPECT_EQ(v.position(), (Offset{0, 200}));
  EXPECT_DOUBLE_EQ(scrollPosition().pixels(), 200);
  engine->clearRequests();

  // Past the end the wheel stops at the last page's bottom.
  tester.scrollAt({400, 300}, {0, 5000});
  pump();
  EXPECT_DOUBLE_EQ(scrollPosition().pixels(), 3024 - 600);
  EXPECT_EQ(v.position(), (Offset{0, 3024 - 600}));
  const auto changes = engine->requests("/DidChangeView");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0]["y"], ui::Json(3024.0 - 600));
}

// A key's step glides the view; presses during a glide each add one whole step from where it
// ends, so five presses always travel five steps, and the engine is told the place they lead to.
TEST_F(DocumentScrollViewTest, KeysGlideByWholeStepsHoweverFastTheyArePressed) {
  loadPages(FakeEngine::threePages());
  show();
  pump();
  PDFViewport& v = *editor->viewport();
  struct Burst {
    ui::LogicalKeyboardKey key;
    int presses;
    std::chrono::milliseconds apart;
    double y;
  };
  using K = ui::LogicalKeyboardKey;
  using ms = std::chrono::milliseconds;
  // Page Down is 400, an arrow 40; a glide takes 150 ms; the document ends at 3024 - 600.
  for (const Burst& b : {Burst{K::pageDown, 3, ms(20), 1200}, Burst{K::arrowDown, 5, ms(60), 1400},
                         Burst{K::arrowUp, 5, ms(0), 1200}, Burst{K::pageDown, 3, ms(200), 2400},
                         Burst{K::pageDown, 2, ms(20), 2424}}) {
    for (int i = 0; i < b.presses; ++i) {
      tester.sendKey(b.key);
      pump(b.apart);
    }
    settle();
    EXPECT_EQ(v.position(), (Offset{0, b.y})) << b.key.keyLabel();
    EXPECT_DOUBLE_EQ(scrollPosition().pixels(), b.y);
    EXPECT_EQ(engine->requests("/DidChangeView").back()["y"], ui::Json(b.y));
  }
  // A jump of the viewport during a glide ends the glide there.
  tester.sendKey(K::pageUp);
  pump(std::chrono::milliseconds(20));
  v.goToPage(0);
  settle();
  const double top = v.convertPageOffsetToPosition(0, {0, 0}).dy;  // the first page's top
  EXPECT_EQ(v.position(), (Offset{0, top}));
  EXPECT_DOUBLE_EQ(scrollPosition().pixels(), top);
}

// A wheel's notches over the document's layers scroll it by the two-thirds power of the view's
// height each, also after a zoom has made the document longer than the range the view began with.
TEST_F(DocumentScrollViewTest, WheelNotchesOverTheLayersScrollTheWholeZoomedDocument) {
  loadPages(FakeEngine::threePages());
  tester.pumpWidget(ui::make<DocumentScrollView>(DocumentScrollView::Props{
      .editor = editor.get(),
      .layers = {ui::make<DocumentInputLayer>(DocumentInputLayer::Props{.editor = editor.get()}),
                 ui::make<DocumentSessionLayer>(DocumentSessionLayer::Props{.editor = editor.get()})}}));
  pump();
  PDFViewport& v = *editor->viewport();
  const auto notches = [this](double count) {
    tester.sendPointerData(
        {.change = ui::PointerChange::scroll, .x = 400, .y = 300, .scrollDeltaY = count, .scrollInNotches = true});
    pump();
  };
  const double notch = std::pow(600, 2.0 / 3.0);  // about 71
  notches(3);
  EXPECT_NEAR(v.position().dy, 3 * notch, 1e-9);
  // Zooming keeps the top-left: the view is then 6 notches down.
  v.setZoom(2);
  pump();
  EXPECT_DOUBLE_EQ(scrollPosition().maxScrollExtent(), 3024 * 2 - 600);
  EXPECT_NEAR(scrollPosition().pixels(), 6 * notch, 1e-6);
  // Beyond where the range ended at the first zoom.
  notches(37);
  EXPECT_NEAR(v.position().dy, 43 * notch, 1e-6);
  EXPECT_NEAR(scrollPosition().pixels(), 43 * notch, 1e-6);
  // A touchpad's smooth scroll on X11 comes in fractions of a notch.
  notches(-0.5);
  EXPECT_NEAR(v.position().dy, 42.5 * notch, 1e-6);
}

// A wheel past either end of the document is the document's own affair: the views around it hear
// of no overscroll.
TEST_F(DocumentScrollViewTest, TheViewKeepsAWheelPastItsEndsToItself) {
  loadPages(FakeEngine::threePages());
  std::vector<double> overscrolls;
  tester.pumpWidget(ui::make<ui::NotificationListener<ui::ScrollNotification>>(
      ui::NotificationListenerProps<ui::ScrollNotification>{
          .onNotification = [&](const ui::ScrollNotification& n) {
            if (const auto* o = dynamic_cast<const ui::OverscrollNotification*>(&n)) overscrolls.push_back(o->overscroll);
            return false;
          },
          .child = ui::make<DocumentScrollView>(DocumentScrollView::Props{.editor = editor.get()})}));
  pump();
  tester.scrollAt({400, 300}, {0, -120});
  tester.scrollAt({400, 300}, {0, 5000});
  pump();
  EXPECT_DOUBLE_EQ(scrollPosition().pixels(), 3024 - 600);
  EXPECT_EQ(editor->viewport()->position(), (Offset{0, 3024 - 600}));
  EXPECT_TRUE(overscrolls.empty()) << overscrolls.size() << " overscrolls passed the view";
}

TEST_F(DocumentScrollViewTest, AShortDocumentHasNothingToScroll) {
  loadPages({Rect::fromLTWH(0, 8, 400, 300)});
  show();
  pump();
  EXPECT_DOUBLE_EQ(scrollPosition().minScrollExtent(), 0);
  EXPECT_DOUBLE_EQ(scrollPosition().maxScrollExtent(), 0);
}

}  // namespace
}  // namespace vellora

namespace vellora {
namespace {

class DocumentPinchTest : public DocumentScrollViewTest {
protected:
  void send(ui::PointerChange change, Offset at, double scale = 1, Offset pan = {}) {
    ui::PointerData data;
    data.change = change;
    data.kind = ui::PointerDeviceKind::trackpad;
    data.device = 7;
    data.timeStamp = tester.loop().now();
    data.x = at.dx;
    data.y = at.dy;
    data.scale = scale;
    data.panX = pan.dx;
    data.panY = pan.dy;
    tester.input().handlePointerData(data);
    pump();
  }
  std::vector<std::int64_t> phases() {
    pump();
    std::vector<std::int64_t> out;
    for (const auto& m : engine->requests("viewport")) out.push_back(m["pinchPhase"].asInt());
    return out;
  }
};

TEST_F(DocumentPinchTest, ATrackpadPinchZoomsAroundItsFocalPoint) {
  loadPages(FakeEngine::threePages());
  show();
  pump();
  engine->clearRequests();
  PDFViewport& v = *editor->viewport();
  send(ui::PointerChange::panZoomStart, {400, 300});
  send(ui::PointerChange::panZoomUpdate, {400, 300}, 1.5);
  send(ui::PointerChange::panZoomUpdate, {400, 300}, 2);
  send(ui::PointerChange::panZoomEnd, {400, 300}, 2);
  EXPECT_DOUBLE_EQ(v.zoom(), 2);
  EXPECT_EQ(phases(), (std::vector<std::int64_t>{1, 3, 3, 4}));
  EXPECT_DOUBLE_EQ(scrollPosition().pixels(), v.position().dy);
  // The document point under the fingers stayed there: (400, 300) at zoom 1 is (400, 300).
  EXPECT_EQ((Offset{400, 300} + v.position()) / v.zoom(), (Offset{400, 300}));
}

TEST_F(DocumentPinchTest, APinchDuringAScrollOnlyPansSideways) {
  loadPages(FakeEngine::threePages());
  show();
  pump();
  PDFViewport& v = *editor->viewport();
  v.setZoom(2);
  v.setPosition({400, 0});
  pump();
  // The user's scroll of the scrollable is under way (a touchpad gesture, say).
  scrollPosition().beginActivity();
  scrollPosition().jumpTo(50);
  pump();
  ASSERT_EQ(v.position(), (Offset{400, 50}));
  engine->clearRequests();
  send(ui::PointerChange::panZoomStart, {400, 300});
  send(ui::PointerChange::panZoomUpdate, {400, 300}, 1.5, {-30, 0});
  EXPECT_DOUBLE_EQ(v.zoom(), 2);
  EXPECT_EQ(v.position().dx, 430);
  EXPECT_TRUE(phases().empty());
  // Once the toolkit tells that the scroll ended, pinches zoom again.
  send(ui::PointerChange::panZoomEnd, {400, 300}, 1.5, {-30, 0});
  scrollPosition().endActivity();
  pump();
  send(ui::PointerChange::panZoomStart, {400, 300});
  send(ui::PointerChange::panZoomUpdate, {400, 300}, 1.5);
  EXPECT_DOUBLE_EQ(v.zoom(), 3);
}

}  // namespace
}  // namespace vellora

namespace vellora {
namespace {

TEST_F(DocumentScrollViewTest, AStoredFitIsAppliedAtTheFirstLayoutAndTheViewFollows) {
  editor = std::make_unique<Editor>(DocumentInitialParams::file(URI("/docs/b.pdf")),
                                    std::make_shared<UndoManager>(nullptr, nullptr, nullptr));
  ui::unawaited(editor->load({.zoom = 1, .position = {0, 1500}, .fit = FittingType::fitPage}));
  pump();
  loadPages(FakeEngine::threePages());
  show();
  pump();
  PDFViewport& v = *editor->viewport();
  EXPECT_DOUBLE_EQ(v.zoom(), 0.6);
  EXPECT_EQ(v.position(), (Offset{0, 900}));
  EXPECT_DOUBLE_EQ(scrollPosition().pixels(), 900);
  EXPECT_DOUBLE_EQ(scrollPosition().maxScrollExtent(), 3024 * 0.6 - 600);
  for (const auto& e : crashes->events) ADD_FAILURE() << e.message;
}

}  // namespace
}  // namespace vellora
