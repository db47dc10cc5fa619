// The mode bars of an open document against the scripted engine: choosing, switching and putting
// down tools, the bar's close button, the drop-down arrow and its panels (variants, stamps), the
// signature list with its editors, and the add-signature dialog's pad.
#include "app/workspace/arena/modebars/modebar.h"

#include <gtest/gtest.h>

#include "app/menu/intents.h"
#include "app/pdf/annotation/annotation_mode.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/annotation/signature_samples.h"
#include "app/pdf/content/content_types.h"
#include "app/system/system.h"
#include "app/tests/pdf/support/engine_view_test.h"
#include "app/trace/tracer.h"
#include "app/window/application_window.h"
#include "app/workspace/arena/arena.h"
#include "app/workspace/arena/modebars/annotation/annotation_modebar.h"
#include "app/workspace/arena/modebars/annotation/signature_list_panel.h"
#include "app/workspace/workspace.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/tooltip.h"

namespace vellora {
namespace {

using testing::FakeEngine;
using namespace std::chrono_literals;

// Drives a real workspace and arena with the engine and host scripted. A test calls open() first,
// changes modes through intents or taps, and then calls settle() before it looks at the result.
// Widgets are found by string keys, so these keys are part of what the tests hold fixed.
class ModebarTest : public testing::EngineViewTest {
protected:
  ModebarTest() : EngineViewTest("modebar-test") {
    host->on("/File.GetXAttr", [](const ui::Json&) { return ui::Json::object({{"value", ""}}); });
    system().setup(ui::Json::object(), win().channel());
    collaborators.hasRootContext = [] { return true; };
    // Started before any tap, since traced() later looks for the button names among the
    // breadcrumbs.
    tracer().start();
  }
  ~ModebarTest() override {
    // The route built in open() holds its own shared pointer to the workspace. Resetting the
    // member alone would not release it while the tree is still mounted.
    unmount();
    workspace.reset();
  }

  // An open document in an arena under a navigator, with the application's tool commands.
  void open() {
    workspace = Workspace::withURL("/docs/a.pdf", std::nullopt, collaborators);
    // Not awaited, because the page dimensions are emitted only below. Waiting here would leave no
    // chance to send them.
    ui::unawaited(workspace->ensureLoaded());
    pump();
    engine->emit(FakeEngine::dimensions(FakeEngine::pages(2)), engine->last());
    pump();
    ASSERT_TRUE(workspace->editor().success());
    // One action serves all the tool intents: it takes them by their base type, and the workspace
    // decides from the intent which mode to toggle.
    auto toggle = std::make_shared<ui::CallbackAction<MyIntent>>([this](const MyIntent& intent) {
      workspace->toggleModeWithIntent(intent);
      return std::any();
    });
    ui::ActionMap actions;
// The intent lists apply this macro to their names, and each use maps one intent type to the
// shared action. A tool added to a list is thus registered here with no further change.
#define VELLORA_TEST_TOGGLE(Name) actions.insert(ui::actionFor<Name>(toggle));
    VELLORA_ANNOTATE_INTENTS(VELLORA_TEST_TOGGLE)
    VELLORA_EDIT_CONTENT_INTENTS(VELLORA_TEST_TOGGLE)
#undef VELLORA_TEST_TOGGLE
    std::shared_ptr<Workspace> tab = workspace;
    // The actions sit above the navigator, so that routes pushed on it, such as dialogs, also find
    // them when they look up the tree.
    tester.pumpWidget(ui::Actions(
        {.actions = std::move(actions),
         .child = ui::make<ui::Navigator>(ui::NavigatorProps{
             .routes = {{"/", [tab](ui::BuildContext&) { return ui::make<Arena>(tab); }}}})}));
    pump();
  }

  Editor& editor() { return workspace->editor(); }
  // The cast is to a reference, so a mode object of another type throws std::bad_cast instead of
  // giving a null.
  AnnotationMode& annotationMode() { return dynamic_cast<AnnotationMode&>(editor().annotationMode()); }

  ui::Finder key(const std::string& k) { return ui::find::byKey(ui::ValueKey(k)); }
  bool shows(const std::string& k) { return tester.any(key(k)); }
  // Pumps a single time, which is enough for a rebuild but not for a mode switch. Taps that change
  // the tool need settle() as well.
  void tap(const std::string& k) {
    tester.tap(key(k));
    pump();
  }
  // Past a mode switch and the animations it starts.
  void settle() {
    pump();
    // The extra 50 ms put the clock past the switch delay and not right on it.
    pump(Editor::kModeSwitchDelay + 50ms);
    // Animations get their start time from the first frame after the switch, so a second long pump
    // is needed to bring them to their end.
    pump(1s);
    pump(1s);
  }
  // Presses a tool of the bar and waits past the mode switch.
  void tool(const std::string& identifier) {
    tap(identifier);
    settle();
  }
  // The arrow area grows the button beside its tool icon.
  bool arrowShown(const std::string& identifier) {
    // The "dropdown/" widget is there with or without an arrow, so finding its key proves nothing.
    // Only the difference between its width and that of the tool inside it tells.
    return tester.getSize(key("dropdown/" + identifier)).width - tester.getSize(key(identifier)).width > 10;
  }
  ModebarDropdownButtonState& dropdown(const std::string& identifier) {
    return tester.state<ModebarDropdownButtonState>(key("dropdown/" + identifier));
  }
  // Opens the chosen tool's drop-down and lets it unfold.
  void openDropdown(const std::string& identifier) {
    // The arrow belongs to the chosen tool only, so the tool must be active before this is called.
    tap(identifier + "/arrow");
    settle();
  }
  // Keeps the order in which the crumbs were left, so back() is the latest button pressed. Crumbs
  // that do not begin with "/btn_" are passed over.
  std::vector<std::string> traced() {
    std::vector<std::string> out;
    for (const auto& crumb : crashes->breadcrumbs()) {
      if (crumb.message.starts_with("/btn_")) out.push_back(crumb.message);
    }
    return out;
  }
  // Reads what has reached the host's configuration, while sampleCount() asks the manager in
  // memory. Tests check both, since a change could reach one and miss the other.
  ui::Json storedSignatures() { return host->config["signatures"]["data"]; }
  std::size_t sampleCount() { return signatureSampleManager().samples().size(); }

  WorkspaceCollaborators collaborators;
  std::shared_ptr<Workspace> workspace;
};

TEST_F(ModebarTest, PressingTheActiveToolPutsItDownAndTheBarStays) {
  open();
  ASSERT_NO_FATAL_FAILURE();
  workspace->toggleModeWithIntent(AnnotatePenIntent());
  settle();
  ASSERT_TRUE(editor().mode().isAnnotation());
  EXPECT_EQ(tester.getRect(key("AnnotationModebar")).top, Arena::kModebarShownTop);
  // The pen tool works with the ink annotation type, so the tool's name and the type's differ
  // here.
  EXPECT_EQ(editor().mode().activeType(), &AnnotationTypes::ink());

  tool("ANNOTATION_Line");
  EXPECT_EQ(editor().mode().activeType(), &AnnotationTypes::line());
  // The second press clears the active type but stays in annotation mode, which is what keeps the
  // bar in place. The arrow goes, as it needs a chosen tool.
  tool("ANNOTATION_Line");
  EXPECT_EQ(editor().mode().activeType(), nullptr);
  EXPECT_TRUE(editor().mode().isAnnotation());
  EXPECT_EQ(tester.getRect(key("AnnotationModebar")).top, Arena::kModebarShownTop);
  EXPECT_FALSE(arrowShown("ANNOTATION_Line"));
  tool("ANNOTATION_Line");
  EXPECT_EQ(editor().mode().activeType(), &AnnotationTypes::line());
  EXPECT_TRUE(arrowShown("ANNOTATION_Line"));

  // The trace names carry the tool's label in the window's language (the tracer keeps names in
  // lower case).
  const std::vector<std::string> names = traced();
  // The presses that choose the tool and the one that puts it down are all traced, which makes
  // three. The pen was chosen by an intent and not by a press, so it adds nothing to this count.
  EXPECT_EQ(std::count(names.begin(), names.end(), "/btn_modebar_annotation_line"), 3);
}

TEST_F(ModebarTest, CloseLeavesToReadingAndTheBarSlidesOut) {
  open();
  ASSERT_NO_FATAL_FAILURE();
  workspace->toggleModeWithIntent(EditContentTextIntent());
  settle();
  ASSERT_TRUE(editor().mode().isContent());
  EXPECT_EQ(tester.getRect(key("ContentModebar")).top, Arena::kModebarShownTop);
  tap("modebar_CONTENT_close");
  settle();
  EXPECT_TRUE(editor().mode().isNone());
  // The bar stays in the tree after it has slid out, so its position can still be measured.
  EXPECT_EQ(tester.getRect(key("ContentModebar")).top, Arena::kModebarHiddenTop);
  ASSERT_FALSE(traced().empty());
  EXPECT_EQ(traced().back(), "/btn_modebar_content_close");
}

TEST_F(ModebarTest, TheArrowShowsOnlyOnTheChosenToolThatHasSomethingToChoose) {
  open();
  ASSERT_NO_FATAL_FAILURE();
  // The cases run one after another in the same document, so each starts from the mode the one
  // before it left. Between the highlight and the text case this also crosses from the annotation
  // bar to the content bar.
  struct Case {
    std::function<void()> choose;
    std::string identifier;
    bool arrow;
  };
  const std::vector<Case> cases{
      {[&] { workspace->toggleModeWithIntent(AnnotateSignatureIntent()); }, "ANNOTATION_Signature", true},
      {[&] { workspace->toggleModeWithIntent(AnnotateHighlightIntent()); }, "ANNOTATION_Highlight", true},
      {[&] { workspace->toggleModeWithIntent(EditContentTextIntent()); }, "CONTENT_Text", true},
      {[&] { workspace->toggleModeWithIntent(EditContentImageIntent()); }, "CONTENT_Image", false},
      {[&] { workspace->toggleModeWithIntent(EditContentLinkIntent()); }, "CONTENT_Link", false},
  };
  // The loop ends with the link tool chosen. The text tool showed an arrow in its own case, so the
  // check after the loop proves that the arrow goes away again.
  for (const Case& c : cases) {
    c.choose();
    settle();
    EXPECT_EQ(arrowShown(c.identifier), c.arrow) << c.identifier;
  }
  // Another tool of the same bar never shows one.
  EXPECT_FALSE(arrowShown("CONTENT_Text"));
  EXPECT_FALSE(arrowShown("CONTENT_Image"));
}

TEST_F(ModebarTest, TheArrowTurnsBackOnlyAWhileAfterTheDropdownClosed) {
  open();
  ASSERT_NO_FATAL_FAILURE();
  workspace->toggleModeWithIntent(AnnotateStampIntent());
  settle();
  EXPECT_FALSE(dropdown("ANNOTATION_Stamp").open());
  openDropdown("ANNOTATION_Stamp");
  // This state is about the arrow's direction and not about the popup, which is why it can still
  // be true for a while after the popup is dismissed.
  EXPECT_TRUE(dropdown("ANNOTATION_Stamp").open());
  ASSERT_TRUE(shows("stamp/SBDraft"));
  // A click outside the popup dismisses it; the arrow waits before it turns back.
  tester.tapAt({5, 590});
  // Stops 100 ms short of the delay, where the arrow must not have turned yet. The 200 ms that
  // follow end 100 ms beyond it.
  pump(ModebarDropdownButton::kCloseDelay - 100ms);
  EXPECT_TRUE(dropdown("ANNOTATION_Stamp").open());
  pump(200ms);
  EXPECT_FALSE(dropdown("ANNOTATION_Stamp").open());
  EXPECT_FALSE(shows("stamp/SBDraft"));
}

TEST_F(ModebarTest, TheChosenToolsTipNeverShowsAndAnotherToolsShowsAfterHalfASecond) {
  open();
  ASSERT_NO_FATAL_FAILURE();
  workspace->toggleModeWithIntent(AnnotatePenIntent());
  settle();
  const auto tip = [&](const std::string& label) -> ui::TooltipState& {
    // The tooltip is picked out by its message, so the label passed must be the exact text shown.
    // The first argument only describes the search.
    return tester.state<ui::TooltipState>(ui::find::byWidgetPredicate("tip " + label, [label](const ui::Widget& w) {
      const auto* t = dynamic_cast<const ui::TooltipWidget*>(&w);
      return t && t->props.message == label;
    }));
  };
  tester.hover(tester.getCenter(key("ANNOTATION_Pen")));
  // Two seconds are four times the usual wait, so a tip that is merely late would be seen by now.
  pump(2s);
  EXPECT_FALSE(tip("Pen").isTooltipVisible());
  tester.hover(tester.getCenter(key("ANNOTATION_Line")));
  // Two steps of 300 ms fall on either side of the half second: no tip at 300 ms, a tip at 600 ms.
  pump(300ms);
  EXPECT_FALSE(tip("Line").isTooltipVisible());
  pump(300ms);
  EXPECT_TRUE(tip("Line").isTooltipVisible());
}

TEST_F(ModebarTest, TheGroupedButtonsKeepTheVariantChosenLast) {
  open();
  ASSERT_NO_FATAL_FAILURE();
  workspace->toggleModeWithIntent(AnnotateHighlightIntent());
  settle();
  EXPECT_TRUE(shows("ANNOTATION_Highlight"));
  // Highlight and Oval are the faces their two groups start with, before any variant has been
  // chosen.
  EXPECT_TRUE(shows("ANNOTATION_Oval"));
  openDropdown("ANNOTATION_Highlight");
  // The button takes the identifier of the chosen variant, so its key changes from
  // ANNOTATION_Highlight to ANNOTATION_Underline. From here on the drop-down has to be opened
  // under the new name.
  tap("textmarkup_switch_Underline");
  settle();
  EXPECT_EQ(editor().mode().activeType(), &AnnotationTypes::underline());
  EXPECT_FALSE(shows("textmarkup_switch_Underline"));  // the drop-down closed
  EXPECT_TRUE(shows("ANNOTATION_Underline"));
  EXPECT_FALSE(shows("ANNOTATION_Highlight"));

  // Choosing the active variant again puts the tool down; the button keeps showing it.
  openDropdown("ANNOTATION_Underline");
  tap("textmarkup_switch_Underline");
  settle();
  EXPECT_EQ(editor().mode().activeType(), nullptr);
  EXPECT_TRUE(shows("ANNOTATION_Underline"));

  // Another tool in between leaves the remembered variants alone.
  tool("ANNOTATION_Oval");
  openDropdown("ANNOTATION_Oval");
  // The variant's key says Square, but the button then answers to ANNOTATION_Rectangle.
  tap("shape_switch_Square");
  settle();
  // With the pen chosen, neither group holds the active tool. What their buttons show can
  // therefore come only from the remembered variants.
  tool("ANNOTATION_Pen");
  EXPECT_TRUE(shows("ANNOTATION_Underline"));
  EXPECT_TRUE(shows("ANNOTATION_Rectangle"));
  EXPECT_FALSE(shows("ANNOTATION_Oval"));
  const std::vector<std::string> names = traced();
  EXPECT_NE(std::find(names.begin(), names.end(), "/btn_textmarkup_switch_underline"), names.end());
}

TEST_F(ModebarTest, DraftIsTheFirstStampAndAChosenStampIsStoredWhileThePanelStaysOpen) {
  open();
  ASSERT_NO_FATAL_FAILURE();
  workspace->toggleModeWithIntent(AnnotateStampIntent());
  settle();
  // No stamp has been picked yet, so this is the default and not a stored choice.
  EXPECT_EQ(annotationMode().activeStampIconName(), "SBDraft");
  openDropdown("ANNOTATION_Stamp");
  // The current stamp does not react.
  EXPECT_FALSE(static_cast<bool>(tester.widget<ui::GestureDetectorWidget>(key("stamp/SBDraft")).props.onTap));
  tap("stamp/SBApproved");
  settle();
  EXPECT_EQ(annotationMode().activeStampIconName(), "SBApproved");
  // The other stamp is still on show, which proves that the panel did not close on the choice.
  EXPECT_TRUE(shows("stamp/SBDraft"));
  EXPECT_FALSE(static_cast<bool>(tester.widget<ui::GestureDetectorWidget>(key("stamp/SBApproved")).props.onTap));
  // Now that Draft is no longer the current stamp it must react again, so the handlers have
  // swapped places.
  EXPECT_TRUE(static_cast<bool>(tester.widget<ui::GestureDetectorWidget>(key("stamp/SBDraft")).props.onTap));
  // Kept in the annotation preferences, so a later run finds it.
  bool stored = false;
  // The updates are searched as text for the stamp's name, so the test does not depend on where in
  // the preferences the name is kept.
  for (const ui::Json& update : host->requestsNamed("/Config.Update")) {
    if (update.toDisplayString().find("SBApproved") != std::string::npos) stored = true;
  }
  EXPECT_TRUE(stored);
}

// Two samples in the store, the signature tool chosen and its drop-down open.
class SignaturePanelTest : public ModebarTest {
protected:
  void openPanel() {
    // The samples are stored before open(), so they are there when the application first reads its
    // signatures. The colours are whole ARGB numbers: 4278190080 is 0xFF000000, opaque black, and
    // 4294901760 is 0xFFFF0000, opaque red. The thicknesses 2 and 3 differ so that tests can tell
    // the samples apart.
    host->config["signatures"] = ui::Json::parse(R"({"data": [
      {"color": 4278190080, "thickness": 2, "pathList": [["0,0", "10,10"]]},
      {"color": 4294901760, "thickness": 3, "pathList": [["0,10", "10,0", "20,10"]]}]})");
    open();
    ASSERT_NO_FATAL_FAILURE();
    workspace->toggleModeWithIntent(AnnotateSignatureIntent());
    settle();
    openDropdown("ANNOTATION_Signature");
    ASSERT_TRUE(shows("signature/1"));
  }
  // The panel's state exists only while the drop-down is open, so call this after openPanel().
  SignatureListPanelState& panel() {
    return tester.state<SignatureListPanelState>(ui::find::byType<SignatureListPanel>());
  }
};

TEST_F(SignaturePanelTest, OnlyOneEditorIsOpenAndTheThicknessIsSavedOnEveryChange) {
  openPanel();
  ASSERT_NO_FATAL_FAILURE();
  tap("signature/0/thickness");
  EXPECT_TRUE(shows("signature/thicknessEditor"));
  EXPECT_TRUE(tester.any(ui::find::text("2.0 pt")));
  // The colour editor opened here belongs to the other row, so the rule of one open editor holds
  // across the rows and not just within one.
  tap("signature/1/color");
  EXPECT_FALSE(shows("signature/thicknessEditor"));
  EXPECT_TRUE(shows("signature/colorEditor"));
  // Compares addresses: the panel must be editing the manager's own sample and not a copy of it.
  EXPECT_EQ(panel().colorEditing(), signatureSampleManager().samples()[1].get());
  tap("signature/1/color");
  EXPECT_FALSE(shows("signature/colorEditor"));

  tap("signature/0/thickness");
  const SignatureSample& first = *signatureSampleManager().samples()[0];
  // With false the value is saved but the editor stays open, as during a drag. With true, further
  // down, it is saved and the editor closes.
  panel().changeThickness(first, 4.5, false);
  pump();
  EXPECT_EQ(storedSignatures().asArray()[0]["thickness"], ui::Json(4.5));
  EXPECT_TRUE(shows("signature/thicknessEditor"));
  EXPECT_TRUE(tester.any(ui::find::text("4.5 pt")));
  panel().changeThickness(first, 6, true);
  pump();
  EXPECT_EQ(storedSignatures().asArray()[0]["thickness"], ui::Json(6.0));
  EXPECT_FALSE(shows("signature/thicknessEditor"));

  // A colour closes its editor and is stored.
  tap("signature/1/color");
  panel().changeColor(*signatureSampleManager().samples()[1], ui::Color(0xFF1E88E5));
  pump();
  EXPECT_FALSE(shows("signature/colorEditor"));
  // 0xFF1E88E5 is too large for a signed 32-bit integer, so the expected value is widened to 64
  // bits to stay positive.
  EXPECT_EQ(storedSignatures().asArray()[1]["color"], ui::Json(static_cast<std::int64_t>(0xFF1E88E5)));
}

TEST_F(SignaturePanelTest, TappingARowMakesItTheActiveSampleAndClosesTheDropdown) {
  openPanel();
  ASSERT_NO_FATAL_FAILURE();
  // The first sample is active without any choice, so the tap has to be on the second to show a
  // change.
  EXPECT_EQ(annotationMode().activeSignature(), signatureSampleManager().samples()[0]);
  tap("signature/1");
  settle();
  EXPECT_EQ(annotationMode().activeSignature(), signatureSampleManager().samples()[1]);
  EXPECT_FALSE(shows("signature/1"));
}

TEST_F(SignaturePanelTest, DeletingASampleRemovesItFromTheStore) {
  openPanel();
  ASSERT_NO_FATAL_FAILURE();
  // Another window saved a sample meanwhile: the removal keeps it.
  host->config["signatures"]["data"].asArray().push_back(
      ui::Json::parse(R"({"color": 4278190335, "thickness": 1, "pathList": [["5,5", "9,9"]]})"));
  // Writing back the panel's own list without the deleted row would lose the third sample. The
  // removal must start from what the store holds now.
  tap("signature/0/delete");
  pump();
  // Three samples less one leaves two. Their thicknesses, 3 and 1, show that it was the one with 2
  // that went.
  ASSERT_EQ(storedSignatures().asArray().size(), 2u);
  EXPECT_EQ(storedSignatures().asArray()[0]["thickness"], ui::Json(3));
  EXPECT_EQ(storedSignatures().asArray()[1]["thickness"], ui::Json(1));
  // The manager takes over the other window's sample too, so the row "signature/1" is now that
  // sample and there is no third row.
  ASSERT_EQ(sampleCount(), 2u);
  EXPECT_EQ(signatureSampleManager().samples()[0]->thickness, 3);
  EXPECT_EQ(signatureSampleManager().samples()[1]->thickness, 1);
  EXPECT_TRUE(shows("signature/1"));
  EXPECT_FALSE(shows("signature/2"));
}

// The add-signature dialog opened from the panel's add button.
class AddSignatureTest : public SignaturePanelTest {
protected:
  // The dialog is reached through the panel, so the two stored samples are there in each of these
  // tests.
  void openDialog() {
    openPanel();
    ASSERT_NO_FATAL_FAILURE();
    tap("signatures/add");
    settle();
    ASSERT_TRUE(shows("add_signature/pad"));
  }
  AddSignatureDialogState& dialog() { return tester.state<AddSignatureDialogState>(ui::find::byType<AddSignatureDialog>()); }
  // The points are relative to the pad's top left corner. The first is where the pointer goes down
  // and the rest are moves, so the list must not be empty, and a list of one point is a press
  // without a move.
  void stroke(std::vector<Offset> points) {
    const Offset origin = tester.getTopLeft(key("add_signature/pad"));
    tester.down(origin + points.front());
    for (std::size_t i = 1; i < points.size(); ++i) tester.moveTo(origin + points[i]);
    tester.up();
    pump();
  }
};

TEST_F(AddSignatureTest, ADrawingBecomesANewSampleThatIsNotTheActiveOne) {
  openDialog();
  ASSERT_NO_FATAL_FAILURE();
  stroke({{20, 20}, {40, 30}, {60, 20}});
  stroke({{20, 50}, {50, 50}, {80, 50}});
  stroke({{90, 90}});
  // The press without a move still counts as a stroke in the dialog. It is dropped only when the
  // sample is made.
  ASSERT_EQ(dialog().strokes().size(), 3u);
  // The press itself is not a point of the stroke.
  EXPECT_EQ(dialog().strokes()[0].size(), 2u);
  dialog().setPenColor(ui::Color(0xFFE53935));
  dialog().setPenThickness(3.5);
  pump();
  tap("add_signature_submit");
  settle();
  EXPECT_FALSE(shows("add_signature/pad"));
  ASSERT_EQ(sampleCount(), 3u);
  const SignatureSample& added = *signatureSampleManager().samples()[2];
  EXPECT_EQ(added.color, ui::Color(0xFFE53935));
  EXPECT_EQ(added.thickness, 3.5);
  // The press without a move left no ink; the strokes' box starts at the origin.
  ASSERT_EQ(added.pathList.strokes.size(), 2u);
  // Without the presses the points are (40,30), (60,20) and (50,50), (80,50). Their box runs from
  // (40,20) to (80,50), so its size is 40 by 30, and the first point moves to (0,10). Were the
  // presses counted, the box would start at x = 20.
  EXPECT_EQ(added.pathList.strokes[0][0], Offset(0, 10));
  EXPECT_EQ(added.pathList.size, Size(40, 30));
  EXPECT_EQ(storedSignatures().asArray().size(), 3u);
  // Adding a sample leaves the choice alone: the first one is still active.
  EXPECT_EQ(annotationMode().activeSignature(), signatureSampleManager().samples()[0]);
}

// The pad keeps its ink as pixels and adds each move's segment: what it shows must still be the
// whole drawing, in the pen's colour, and nothing of it after a reset.
TEST_F(AddSignatureTest, ThePadShowsTheWholeStrokeAsItGrowsInThePensColourAndNoneAfterAReset) {
  openDialog();
  ASSERT_NO_FATAL_FAILURE();
  const Offset origin = tester.getTopLeft(key("add_signature/pad"));
  // Renders the picture anew at each call, so it shows the state after the latest pump. The point
  // is given relative to the pad, like those of stroke().
  const auto at = [&](Offset p) {
    return tester.renderImage().pixel(static_cast<int>(origin.dx + p.dx), static_cast<int>(origin.dy + p.dy));
  };
  const ui::Color black = AddSignatureDialog::kInitialColor, red(0xFFE53935);
  // The press is no point of the stroke: it begins at the first move.
  tester.down(origin + Offset(20, 40));
  tester.moveTo(origin + Offset(30, 40));
  tester.moveTo(origin + Offset(60, 40));
  pump();
  // (40,40) lies on the segment from (30,40) to (60,40), clear of both ends.
  EXPECT_EQ(at({40, 40}), black);
  tester.moveTo(origin + Offset(60, 80));
  // The second segment goes straight down from (60,40) to (60,80), so (60,70) is on it and far
  // from the first one.
  pump();
  EXPECT_EQ(at({60, 70}), black) << "the new segment";
  EXPECT_EQ(at({40, 40}), black) << "the first segment";
  tester.up();
  pump();
  // The colour is changed after the stroke has ended, so ink already on the pad must be drawn
  // again and not just later strokes.
  dialog().setPenColor(red);
  pump();
  EXPECT_EQ(at({40, 40}), red);
  EXPECT_EQ(at({60, 70}), red);
  tap("add_signature/reset");
  pump();
  // Compares with the pen's colour and not with a background colour, so the pad's own look may
  // change freely.
  EXPECT_NE(at({40, 40}), red);
  EXPECT_NE(at({60, 70}), red);
  // The ink runs from (50,100) to (80,100), with (65,100) in the middle. It is red, so the reset
  // clears the drawing but keeps the pen's colour.
  stroke({{20, 100}, {50, 100}, {80, 100}});
  EXPECT_EQ(at({65, 100}), red);
  // A new stroke must not bring the old drawing back.
  EXPECT_NE(at({40, 40}), red);
}

TEST_F(AddSignatureTest, APadWithoutInkStoresNothing) {
  struct Case {
    std::string name;
    std::function<void()> draw;
  };
  const std::vector<Case> cases{
      {"click only", [this] { stroke({{30, 30}}); }},
      {"reset", [this] {
         // This leaves one recorded point, so there is something for the reset to clear.
         stroke({{20, 20}, {40, 30}});
         tap("add_signature/reset");
       }},
      {"cancel", [this] { stroke({{20, 20}, {40, 30}}); }},
  };
  openDialog();
  ASSERT_NO_FATAL_FAILURE();
  for (const Case& c : cases) {
    // The first case finds the dialog open already. Each later one has to go through the drop-down
    // again, because the case before it closed the dialog.
    if (!shows("add_signature/pad")) {
      tap("ANNOTATION_Signature/arrow");
      settle();
      tap("signatures/add");
      settle();
    }
    c.draw();
    // Submitting closes the dialog even when there is nothing to store, so all three cases end the
    // same way.
    tap(c.name == "cancel" ? "add_signature_cancel" : "add_signature_submit");
    settle();
    EXPECT_FALSE(shows("add_signature/pad")) << c.name;
    // Two is the number of samples put there by openPanel().
    EXPECT_EQ(sampleCount(), 2u) << c.name;
    EXPECT_EQ(storedSignatures().asArray().size(), 2u) << c.name;
  }
}

TEST_F(AddSignatureTest, ADialogOpenedByTheSignatureToolStartsBlank) {
  openDialog();
  ASSERT_NO_FATAL_FAILURE();
  stroke({{20, 20}, {40, 30}});
  // The thickness and the stroke are given up with the first dialog. The second must show neither.
  dialog().setPenThickness(7);
  tap("add_signature_cancel");
  settle();
  // The future stays open as long as the dialog does, so it is kept here to see when it completes.
  auto done = editor().addSignature();
  settle();
  ASSERT_TRUE(shows("add_signature/pad"));
  EXPECT_TRUE(dialog().strokes().empty());
  EXPECT_EQ(dialog().penThickness(), AddSignatureDialog::kInitialThickness);
  EXPECT_EQ(dialog().penColor(), AddSignatureDialog::kInitialColor);
  EXPECT_FALSE(done.isCompleted());
  // Only its own buttons close it.
  tester.tapAt({5, 5});
  settle();
  EXPECT_TRUE(shows("add_signature/pad"));
  tap("add_signature_cancel");
  settle();
  // Cancelling completes the future too, so whoever waits for it is not left hanging.
  EXPECT_TRUE(done.isCompleted());
}

}  // namespace
}  // namespace vellora
