// The page organizer against the scripted engine: the packed arrangement, Done and its failures,
// the toolbar's enabled states, the context menu, the grid's undo, Escape, the double click that
// goes to a page, and the export of the selected pages.
#include "app/workspace/organizer/page_organizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/base/temp_path.h"
#include "app/controls/container/ui_front_ends.h"
#include "app/controls/my_button.h"
#include "app/menu/intents.h"
#include "app/pdf/document.h"
#include "app/pdf/pdf_page.h"
#include "app/pdf/processor.h"
#include "app/pdf/thumb_service.h"
#include "app/pdf/viewport.h"
#include "app/tests/workspace/export/page_pictures.h"
#include "app/tests/workspace/export/workspace_dialog_test.h"
#include "app/workspace/export/export_images_dialog.h"
#include "app/workspace/organizer/organizer_toolbar.h"
#include "app/workspace/organizer/reorganize.h"
#include "toolkit/painting/image_decoder.h"
#include "toolkit/services/logical_keys.h"
#include "toolkit/testing/finder.h"

namespace vellora {
namespace {

using testing::FakeEngine;
using namespace std::chrono_literals;

// Checks how a page arrangement is packed into the integers of "/Document.ReorganizePages", and
// how the organizer's window leads up to that request. The plain tests feed items built by own,
// blank and other straight to encodeReorganize and extractionEntries. The fixture's tests open a
// loaded document, act through buttons, tiles or intents, then compare the grid's items with what
// the engine and the host were asked. The scripted answers come from members read at the moment of
// the call, so a test sets them before it acts. Actions end in settle(), because the grid changes
// over several frames.
PageItemRef own(int index, int rotation = 0) {
  return std::make_shared<TransientPageItem>(TransientPageItem{.index = index, .rotation = rotation});
}
// Sets neither index nor uri; the encoder is expected to write 0xFFFF as the page number of such
// an item.
PageItemRef blank(int rotation = 0) { return std::make_shared<TransientPageItem>(TransientPageItem{.rotation = rotation}); }
// The password becomes part of the URI, so the same path with two passwords counts as two files
// when file numbers are given out.
PageItemRef other(const std::string& path, int index, const std::string& password = {}, int rotation = 0) {
  return std::make_shared<TransientPageItem>(
      TransientPageItem{.index = index, .uri = URI(path, password), .rotation = rotation});
}

// An entry holds the page index in bits 0 to 15, the file number from bit 16, the quarter turns
// from bit 24, and bit 31 set for a page of another file. Page 5 of file 0 turned by 90 is 5 +
// 16777216 + 2147483648 = 2164260869.
TEST(EncodeReorganize, PacksPagesFilesAndTurns) {
  const struct {
    const char* name;
    std::vector<PageItemRef> items;
    // The shifts bind tighter than the bars: 3 | 2 << 24 is page 3 with two quarter turns, not 5
    // shifted.
    std::vector<std::int64_t> entries;
    // Files stand in the order in which the items first name them, and a file's position here is
    // the number its entries carry.
    std::vector<URI> uris;
  } cases[] = {
      {"identity", {own(0), own(1), own(2)}, {0, 1, 2}, {}},
      {"nothing left", {}, {}, {}},
      {"own pages turned", {own(4), own(0, 90), own(3, 180), own(1, 270)},
       {4, 1 << 24, 3 | 2 << 24, 1 | 3 << 24}, {}},
      {"blank pages keep their turn", {blank(), blank(180)}, {0xFFFF, 0xFFFF | 2 << 24}, {}},
      {"the highest page index", {own(65534)}, {65534}, {}},
      {"one file twice shares its number",
       {other("/a.pdf", 0), own(1), other("/b.pdf", 2), other("/a.pdf", 5, "", 90)},
       {0 | 0x80000000LL, 1, 2 | 1 << 16 | 0x80000000LL, 5 | 1 << 24 | 0x80000000LL},
       {URI("/a.pdf"), URI("/b.pdf")}},
      {"one file with two passwords is two files",
       {other("/s.pdf", 0, "one"), other("/s.pdf", 1, "two"), other("/s.pdf", 2, "one")},
       {0x80000000LL, 1 | 1 << 16 | 0x80000000LL, 2 | 0x80000000LL},
       {URI("/s.pdf", "one"), URI("/s.pdf", "two")}},
  };
  for (const auto& c : cases) {
    const ReorganizePayload payload = encodeReorganize(c.items);
    EXPECT_EQ(payload.entries, c.entries) << c.name;
    EXPECT_EQ(payload.uris, c.uris) << c.name;
  }
  // Page 0 of file 0 leaves only bit 31 set. The JSON must show it as 2147483648; kept in a signed
  // 32-bit integer it would come out negative.
  const ReorganizePayload sharing = encodeReorganize({other("/s.pdf", 0, "pw")});
  EXPECT_EQ(sharing.uriPayload().dump(), R"([{"url":"/s.pdf","password":"pw"}])");
  EXPECT_EQ(sharing.entriesJson().dump(), "[2147483648]");
}

// The limits follow from the field widths: eight bits number the files 0 to 255, and 65535 is
// taken by blank pages, which leaves 65534 as the highest page index.
TEST(EncodeReorganize, RefusesWhatTheEntryCannotHold) {
  std::vector<PageItemRef> files;
  // The paths must all differ, since a repeated one would share its number and the table of files
  // would never fill up.
  for (int i = 0; i < 256; ++i) files.push_back(other("/f" + std::to_string(i) + ".pdf", 0));
  const ReorganizePayload full = encodeReorganize(files);
  EXPECT_EQ(full.uris.size(), 256u);
  // The 256th file has number 255, the largest that fits: 16711680 + 2147483648 = 2164195328. One
  // file more would need a ninth bit.
  EXPECT_EQ(full.entries.back(), 255 << 16 | 0x80000000LL);

  std::vector<PageItemRef> tooMany = files;
  tooMany.push_back(other("/f256.pdf", 0));
  const struct {
    const char* name;
    std::vector<PageItemRef> items;
    std::string message;
  } refused[] = {
      {"the 257th file", tooMany, "ReorganizeTooComplex: 外部文件超过 256 个,原生侧的文件序号只有 8 位"},
      {"own page 65535", {own(65535)}, "ReorganizeTooComplex: 本文档页序号 65535 超出 0..65534"},
      {"a page of a file past the limit", {other("/a.pdf", 70000)},
       "ReorganizeTooComplex: 外部文件页序号 70000 超出 0..65534"},
      {"a negative page of a file", {other("/a.pdf", -1)}, "ReorganizeTooComplex: 外部文件页序号 -1 超出 0..65534"},
      {"a turn that is no quarter", {own(0, 45)}, "ReorganizeTooComplex: 旋转角度只能是 0/90/180/270,收到 45"},
      {"a full turn", {blank(360)}, "ReorganizeTooComplex: 旋转角度只能是 0/90/180/270,收到 360"},
  };
  for (const auto& c : refused) {
    try {
      // Reaching the line after this call means nothing was thrown, so the case is reported as a
      // failure there; an exception of another type is not caught here and fails the test.
      encodeReorganize(c.items);
      ADD_FAILURE() << c.name << " was encoded";
    } catch (const ReorganizeTooComplex& error) {
      EXPECT_EQ(error.describe(), c.message) << c.name;
    }
  }
}

// An entry is continued while the file stays the same. Pages 2 and 0 merge across the blank
// between them, but page 5 comes after "/a.pdf" and opens a new entry, so the order of extraction
// is kept. Turns do not appear in the result.
TEST(ExtractionEntries, RunsOfOneFileShareAnEntryAndBlankPagesDoNotSplitThem) {
  const URI document("/docs/Report.pdf", "pw");
  const ui::Json entries =
      extractionEntries({own(2), blank(), own(0, 90), other("/a.pdf", 1), other("/a.pdf", 3), own(5)}, document);
  EXPECT_EQ(entries.dump(),
            R"([{"url":"/docs/Report.pdf","password":"pw","indexes":[2,0]},)"
            R"({"url":"/a.pdf","password":"","indexes":[1,3]},)"
            R"({"url":"/docs/Report.pdf","password":"pw","indexes":[5]}])");
  EXPECT_TRUE(extractionEntries({blank(), blank()}, document).empty());
}

// The organizer on a loaded document

class OrganizerTest : public testing::WorkspaceDialogTest {
protected:
  // The callbacks are in place before open() passes the collaborators to Workspace::withURL.
  OrganizerTest() : WorkspaceDialogTest("organizer") {
    collaborators.hasRootContext = [] { return true; };
    // Completes at once with alertAnswer as it stands at the time of the call, and keeps only the
    // id, which is all the tests compare.
    collaborators.showAlert = [this](AlertDialogRequest request) {
      alerts.push_back(request.id);
      return ui::Future<std::string>::value(alertAnswer);
    };
    // Gives three states: text with its data, an entry that names a format but carries no data,
    // and an empty list. clipboardText wins if both members are set.
    host->on("/Clipboard.Read", [this](const ui::Json&) {
      ui::Json items = ui::Json::array();
      if (!clipboardText.empty()) {
        items.push_back(ui::Json::object({{"format", "text"}, {"data", clipboardText}}));
      } else if (clipboardFull) {
        items.push_back(ui::Json::object({{"format", "text"}}));
      }
      return ui::Json::object({{"data", items}});
    });
    // The request is recorded before the answer, and the menu closes at once with menuChoice, so
    // the choice has to be set before the click that opens the menu.
    host->on("/PopupMenu", [this](const ui::Json& request) {
      menus.push_back(request);
      return ui::Json::object({{"intent", menuChoice}});
    });
    host->on("/SavePanel.Open", [this](const ui::Json& request) {
      savePanels.push_back(request);
      return ui::Json::object();
    });
    for (const char* name : {"/Clipboard.Clear", "/Clipboard.Write"}) {
      // The name is captured by value because the handler outlives this turn of the loop; it
      // points to a string literal, which stays valid.
      host->on(name, [this, name](const ui::Json&) {
        clipboardWrites.push_back(name);
        return ui::Json::object();
      });
    }
    // The default is success. Tests that need a failure or a request left hanging replace this
    // answer after open().
    engine->answer("/Document.ReorganizePages", ui::Json::object());
    ui::unawaited(ensureGlobalDirectories());
    pump();
  }

  // A loaded tab with `count` pages and the organizer shown in place of the document.
  void open(std::size_t count, bool dirty = false) {
    // The width of a new window: the whole toolbar shows.
    tester.setSurfaceSize({1000, 720});
    workspace = Workspace::withURL("/docs/Report.pdf", std::nullopt, collaborators);
    ui::unawaited(workspace->ensureLoaded());
    pump();
    // Answers the load request just sent, the engine's last one; `dirty` makes the document count
    // as modified from the start.
    engine->emit(FakeEngine::dimensions(FakeEngine::pages(count), 1, dirty), engine->last());
    pump();
    ASSERT_TRUE(workspace->editor().success());
    // Page editing has to be on before the organizer is built below; isEditingPages() is how the
    // tests later see whether it was left.
    workspace->activeOrganizer();
    tester.pumpWidget(ui::make<ui::Navigator>(ui::NavigatorProps{
        .routes = {{"/", [this](ui::BuildContext& context) {
                      page = &context;
                      return ui::make<PageOrganizer>(workspace);
                    }}},
        .key = navKey}));
    settle();
  }

  // The grid's single edits wait for a frame that lays every tile out, then animate.
  void settle() {
    // Hides the base class's settle(). Six frames of 100 ms give 600 ms, and pumping after each
    // lets replies that arrive between frames take part in the next one.
    pump();
    for (int i = 0; i < 6; ++i) {
      tester.pump(100ms);
      pump();
    }
  }

  // Needs exactly the organizer's grid on screen. The cast to a reference throws std::bad_cast if
  // the controller holds items of another type.
  UICollectionViewController<PageItemRef>& grid() {
    auto* controller = tester.widget<TheatreWidget>(ui::find::byType<TheatreWidget>()).props.controller;
    return dynamic_cast<UICollectionViewController<PageItemRef>&>(*controller);
  }
  // Lists page indexes, not places, with -1 for a blank page. Pages of other files show their
  // index in that file, so they can look like the document's own.
  std::vector<int> order() {
    std::vector<int> out;
    for (const PageItemRef& item : grid().items()) out.push_back(item->index);
    return out;
  }
  // Takes places in the grid, not page indexes, and needs at least one, as chosen.back() is
  // undefined on an empty vector.
  void select(const std::vector<int>& positions) {
    const std::vector<PageItemRef> items = grid().items();
    std::vector<PageItemRef> chosen;
    for (int p : positions) chosen.push_back(items[static_cast<std::size_t>(p)]);
    using Grid = UICollectionViewController<PageItemRef>;
    grid()._setSelection(Grid::wrap(chosen), Grid::wrap(chosen.back()), UISelectionChangedCause::programmatically);
    settle();
  }
  // Sends the intent from inside the grid, where the keyboard's commands start.
  void dispatchFromGrid(const ui::Intent& intent) {
    // The lookup of the action starts at the first tile's element, so the grid must not be empty
    // when this is called.
    ui::ActionsWidget::invoke(tester.element(ui::find::byKey(PageOrganizer::tileKey(0))), intent);
    settle();
  }
  ui::Finder button(const std::string& name) { return ui::find::byKey(ui::ValueKey(name)); }
  bool enabled(const std::string& name) { return tester.widget<MyButton>(button(name)).enabled(); }
  void press(const std::string& name) {
    // Not clipped by the end of the group's room, where Cancel and Done begin.
    const ui::Rect rect = tester.getRect(button(name));
    // The surface is 1000 wide, which bounds Cancel and Done; the other buttons must end before
    // Cancel begins, or the tap could land on something covering them.
    const double room = name == "organizer_cancel" || name == "organizer_done"
                            ? 1000
                            : tester.getRect(button("organizer_cancel")).left;
    EXPECT_TRUE(rect.left >= 0 && rect.right <= room) << name << " is out of sight: " << rect.left << ".." << rect.right;
    tester.tap(button(name));
    settle();
  }
  std::vector<ui::Json> reorganizations() { return engine->requests("/Document.ReorganizePages"); }
  // Matches any part of a printed line, so the text may leave out whatever the logger puts in
  // front.
  bool logged(const std::string& text) {
    for (const std::string& line : printed) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::vector<std::string> alerts;
  std::string alertAnswer;
  bool clipboardFull = false;
  std::string clipboardText;
  // Holds clears as well as writes, so an empty list proves the clipboard was not touched at all.
  std::vector<std::string> clipboardWrites;
  std::vector<ui::Json> menus;
  std::string menuChoice;
  std::vector<ui::Json> savePanels;
};

// Even an untouched arrangement is sent, once, as the plain indexes and an empty list of files;
// the organizer is then left.
TEST_F(OrganizerTest, DoneWithoutChangesSendsTheIdentityAndLeaves) {
  open(4);
  EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3}));
  press("organizer_done");
  const std::vector<ui::Json> sent = reorganizations();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["entries"].dump(), "[0,1,2,3]");
  EXPECT_EQ(sent[0]["uris"].dump(), "[]");
  EXPECT_FALSE(workspace->isEditingPages());
}

TEST_F(OrganizerTest, ASecondDoneWhileTheFirstIsInFlightIsAbortedAndTheToolbarWaits) {
  open(3);
  // Without an answer the first request stays in flight, which is the state the rest of the test
  // looks at.
  engine->silence("/Document.ReorganizePages");
  press("organizer_done");
  ASSERT_EQ(reorganizations().size(), 1u);
  // Every button is disabled and a spinner stands in Done's place.
  EXPECT_FALSE(tester.any(button("organizer_done")));
  EXPECT_TRUE(tester.any(ui::find::byKey(OrganizerToolbar::progressKey)));
  for (const char* name : {"organizer_add_page", "organizer_append_file", "organizer_export_images", "organizer_cancel"}) {
    EXPECT_FALSE(enabled(name)) << name;
  }
  // The keyboard's Done goes the same way: nothing more is sent.
  dispatchFromGrid(PEDoneIntent());
  EXPECT_EQ(reorganizations().size(), 1u);
  EXPECT_TRUE(workspace->isEditingPages());
}

// The turn made before the failure must survive it, and Done must be enabled again so that the
// user can retry.
TEST_F(OrganizerTest, AFailedRequestAlertsAndKeepsTheArrangement) {
  open(3);
  engine->answer("/Document.ReorganizePages", ui::Json::object({{"_success", false}, {"_error", "no"}}));
  select({2});
  press("organizer_rotate");
  press("organizer_done");
  EXPECT_EQ(alerts, (std::vector<std::string>{"organizer_submit_failed"}));
  EXPECT_TRUE(logged("/Document.ReorganizePages 失败,文档未改动"));
  EXPECT_TRUE(workspace->isEditingPages());
  EXPECT_EQ(grid().items()[2]->rotation, 90);
  EXPECT_TRUE(enabled("organizer_done"));
}

TEST_F(OrganizerTest, TheToolbarFollowsTheSelectionAndTheClipboard) {
  open(3);
  const std::vector<std::string> always = {"organizer_add_page", "organizer_append_file", "organizer_export_images",
                                           "organizer_cancel", "organizer_done"};
  const std::vector<std::string> withSelection = {"organizer_copy", "organizer_rotate", "organizer_extract",
                                                  "organizer_remove"};
  for (const auto& name : always) EXPECT_TRUE(enabled(name)) << name;
  for (const auto& name : withSelection) EXPECT_FALSE(enabled(name)) << name;
  EXPECT_FALSE(enabled("organizer_paste")) << "the clipboard is empty";
  // One line: the group's buttons and Done share their middle.
  EXPECT_NEAR(tester.getCenter(button("organizer_add_page")).dy, tester.getCenter(button("organizer_done")).dy, 0.5);
  select({1});
  for (const auto& name : withSelection) EXPECT_TRUE(enabled(name)) << name;
  // Removing the selected page leaves nothing selected, so the buttons that need a selection go
  // back to disabled.
  press("organizer_remove");
  EXPECT_EQ(order(), (std::vector<int>{0, 2}));
  for (const auto& name : withSelection) EXPECT_FALSE(enabled(name)) << name;

  // Opened again with something on the clipboard: the arrangement starts over, Paste is enabled.
  press("organizer_cancel");
  ASSERT_FALSE(workspace->isEditingPages());
  // Cancel drops the removal without telling the engine; the page is back when the organizer opens
  // again.
  EXPECT_TRUE(reorganizations().empty());
  clipboardFull = true;
  workspace->activeOrganizer();
  settle();
  EXPECT_EQ(order(), (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(enabled("organizer_paste"));
}

TEST_F(OrganizerTest, TheContextMenuSelectsAnUnselectedPageAloneAndCountsTheSelection) {
  open(5);
  // Two other tiles are selected first, so that the click has a selection to replace and not
  // merely to add to.
  select({0, 1});
  // A secondary click on the fourth tile: it alone is selected, the entry names its page.
  tester.tap(ui::find::byKey(PageOrganizer::tileKey(3)), ui::kSecondaryButton);
  settle();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(grid().selectedItems(), (std::vector<PageItemRef>{grid().items()[3]}));
  const ui::Json& items = menus[0]["menu"]["items"];
  std::vector<std::string> labels;
  for (const ui::Json& item : items.asArray()) {
    labels.push_back(item["isDivider"].boolOr(false) ? "-" : item["label"].stringOr("?"));
  }
  // The label counts pages from one: the fourth tile holds index 3 and reads "Page#4".
  EXPECT_EQ(labels, (std::vector<std::string>{"Cut", "Copy", "Paste", "-", "Delete ( Page#4 )", "-", "Rotate",
                                               "Extract", "Export as Images..."}));
  // Paste is offered there even though the toolbar's is disabled.
  EXPECT_FALSE(enabled("organizer_paste"));
  EXPECT_TRUE(items[2]["enabled"].boolOr(true)) << items[2].dump();

  // Three selected: the entry counts them, and choosing it removes them.
  select({0, 2, 4});
  menuChoice = "DeleteIntent";
  tester.tap(ui::find::byKey(PageOrganizer::tileKey(2)), ui::kSecondaryButton);
  settle();
  ASSERT_EQ(menus.size(), 2u);
  const ui::Json& entry = menus[1]["menu"]["items"][4];
  EXPECT_EQ(entry["label"].stringOr(""), "Delete 3 Pages") << entry.dump();
  // Places 0, 2 and 4 of the five go, and the pages with index 1 and 3 stay.
  EXPECT_EQ(order(), (std::vector<int>{1, 3}));
}

TEST_F(OrganizerTest, UndoRestoresAReorderButNotARotation) {
  open(4);
  // The turn comes before the drag, so one undo has to reach back past nothing but the reorder and
  // leave the 90 degrees standing.
  select({0});
  press("organizer_rotate");
  // The first tile dragged behind the third.
  const ui::Offset from = tester.getCenter(ui::find::byKey(PageOrganizer::tileKey(0)));
  const ui::Rect target = tester.getRect(ui::find::byKey(PageOrganizer::tileKey(2)));
  tester.down(from);
  // Ten moves, 16 ms apart, end 10 pixels inside the third tile's right edge. That drops the page
  // behind the third tile but still ahead of the fourth.
  for (int step = 1; step <= 10; ++step) {
    tester.moveTo(from + (ui::Offset{target.right - 10, target.center().dy} - from) * (step / 10.0));
    tester.pump(16ms);
  }
  tester.up();
  settle();
  const std::vector<int> dragged = order();
  // Guards the undo check: had the drag changed nothing, the original order afterwards would prove
  // nothing.
  ASSERT_NE(dragged, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(dragged.back(), 3);

  dispatchFromGrid(UndoIntent());
  EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(grid().items()[0]->rotation, 90) << "the turn is not undone";
}

TEST_F(OrganizerTest, EscapeLeavesWithoutApplying) {
  open(3);
  select({0});
  press("organizer_remove");
  tester.sendKey(ui::LogicalKeyboardKey::escape);
  settle();
  EXPECT_FALSE(workspace->isEditingPages());
  EXPECT_TRUE(reorganizations().empty());
}

TEST_F(OrganizerTest, ADoubleClickOnTheThirdTileAppliesAndGoesToPageThree) {
  open(5);
  PDFViewport& viewport = *workspace->editor().viewport();
  // The test depends on starting at the first page, so that arriving at index 2 can only come from
  // the double click.
  ASSERT_EQ(viewport.state().mostVisiblePage, 0);
  const ui::Offset third = tester.getCenter(ui::find::byKey(PageOrganizer::tileKey(2)));
  tester.tapAt(third);
  tester.pump(50ms);
  tester.tapAt(third);
  // Only pump() here: settle() would let 600 ms go by and skip the moment before the jump that is
  // checked next.
  pump();
  ASSERT_EQ(reorganizations().size(), 1u);
  EXPECT_FALSE(workspace->isEditingPages());
  tester.pump(50ms);
  EXPECT_NE(viewport.state().mostVisiblePage, 2) << "not before 100 ms";
  // 50 ms and 60 ms add up to 110 ms, just past the 100 ms after which the view may move.
  tester.pump(60ms);
  settle();
  EXPECT_EQ(viewport.state().mostVisiblePage, 2);
}

TEST_F(OrganizerTest, PasteMakesAPdfOfTheClipboardWithPlainLineEndsAndInsertsItsPagesAfterTheSelection) {
  open(2);
  // The window's processing connection comes after the document's, so its requests are the last.
  processor().init();
  pump();
  engine->answer("/NewDocument", ui::Json::object());
  engine->answer("/GetProperties", ui::Json::object({{"data", ui::Json::object({{"pages", 3}})}}));
  // Covers both foreign line ends: the pair \r\n and a lone \r must each become a single \n,
  // without doubling the pair.
  clipboardText = "one\r\ntwo\rthree\n";
  select({0});
  dispatchFromGrid(PasteIntent());
  const std::vector<ui::Json> made = engine->requests("/NewDocument");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]["input"][0]["data"].stringOr(""), "one\ntwo\nthree\n");
  const std::string output = made[0]["output"].stringOr("");
  EXPECT_TRUE(output.ends_with(".pdf")) << output;
  // The new file's three pages follow the selected tile and become the selection.
  EXPECT_EQ(order(), (std::vector<int>{0, 0, 1, 2, 1}));
  const std::vector<PageItemRef> items = grid().items();
  // The index alone cannot tell the new file's page 0 from the document's, so the uri is checked
  // as well.
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(items[static_cast<std::size_t>(i)]->uri, URI(output)) << i;
  EXPECT_EQ(grid().selectedItems().size(), 3u);

  // An engine that cannot make a PDF of the clipboard: nothing is inserted.
  engine->answer("/NewDocument", ui::Json::object({{"_success", false}}));
  // The arrangement keeps the five pages of the first paste, which also shows that a failure takes
  // nothing away.
  dispatchFromGrid(PasteIntent());
  EXPECT_EQ(order().size(), 5u);
  ui::Future<void> closing = processor().close();
  pump();
}

TEST_F(OrganizerTest, CopyAndCutOfAModifiedDocumentAskToSaveFirstAndDecliningLeavesTheClipboard) {
  open(3, true);
  select({1});
  dispatchFromGrid(CopyIntent());
  dispatchFromGrid(CutIntent());
  EXPECT_EQ(alerts, (std::vector<std::string>{"organizer_save_prompt", "organizer_save_prompt"}));
  EXPECT_TRUE(clipboardWrites.empty());
  EXPECT_EQ(order(), (std::vector<int>{0, 1, 2})) << "a declined cut removes nothing";
  // Blank pages come from no file: nothing to save first, nothing to ask.
  press("organizer_add_page");
  // Place 2 is the added blank page, which went in behind the selected tile at place 1. The count
  // of alerts staying at two depends on that.
  select({2});
  dispatchFromGrid(CopyIntent());
  EXPECT_EQ(alerts.size(), 2u);
}

TEST_F(OrganizerTest, ExtractingOnlyBlankPagesWarnsWithoutAPanel) {
  open(2);
  press("organizer_add_page");
  press("organizer_add_page");
  EXPECT_EQ(order(), (std::vector<int>{0, 1, -1, -1}));
  select({2, 3});
  press("organizer_extract");
  EXPECT_TRUE(logged("Can not extract a blank page!"));
  EXPECT_TRUE(savePanels.empty());
  // Blank pages turn too, and are sent turned.
  press("organizer_rotate");
  press("organizer_done");
  ASSERT_EQ(reorganizations().size(), 1u);
  // A blank page turned once is 65535 + 16777216 = 16842751.
  EXPECT_EQ(reorganizations()[0]["entries"].dump(), "[0,1,16842751,16842751]");
}

TEST_F(OrganizerTest, ExportAsImagesOpensTheDialogOnTheSelectedPagesWithTheirTurns) {
  open(4);
  select({3});
  press("organizer_rotate");
  select({3, 1});
  press("organizer_export_images");
  ASSERT_TRUE(tester.any(ui::find::byType<ExportImagesDialog>()));
  const ExportImagesDialog& dialog = tester.widget<ExportImagesDialog>(ui::find::byType<ExportImagesDialog>());
  // The places were given as 3 then 1, yet the dialog gets the pages in rising order, each with
  // its own turn.
  EXPECT_EQ(dialog.props.selected, (std::vector<ExportPage>{{.index = 1, .rotation = 0}, {.index = 3, .rotation = 90}}));
  nav().pop();
  settle();
  ASSERT_FALSE(tester.any(ui::find::byType<ExportImagesDialog>()));

  // Only blank pages selected: a warning, no dialog.
  press("organizer_add_page");
  // Adding a page moves the selection onto it, so no select() is needed before this press.
  press("organizer_export_images");
  EXPECT_TRUE(logged("[organizer] 选中的页都还不在文档里,没有可导出的"));
  EXPECT_FALSE(tester.any(ui::find::byType<ExportImagesDialog>()));
}

TEST_F(OrganizerTest, TheSelectedPagesAreExportedByTheirPlaceInTheDocumentWithTheirTurns) {
  open(4);
  // The first page removed here: the tiles' places no longer match the pages' indexes.
  select({0});
  press("organizer_remove");
  ASSERT_EQ(order(), (std::vector<int>{1, 2, 3}));
  select({2});
  press("organizer_rotate");
  // Places 2 and 0 now hold the pages with index 3 and 1; mixing the two up would export the wrong
  // pages.
  select({2, 0});
  const std::filesystem::path out = directory / "out";
  std::filesystem::create_directories(out);
  host->on("/OpenPanel.Open", [&out](const ui::Json&) {
    return ui::Json::object({{"items", ui::Json::array({out.string()})}});
  });
  // Records the indexes asked of the engine in their order, to tell document indexes from places
  // in the grid.
  std::vector<std::int64_t> drawn;
  engine->answerWith("/Thumb.Load", [&drawn](const ui::Json& request) {
    drawn.push_back(request["pageIndex"].asInt());
    testing::drawPage(request);
    return ui::Json::object();
  });

  press("organizer_export_images");
  ASSERT_TRUE(tester.any(ui::find::text("Selected pages (2)")));
  tester.tap(ui::find::byKey(ExportImagesDialog::pngKey));
  tester.tap(ui::find::byKey(ExportImagesDialog::exportKey));
  // Waits with a real deadline because encoding may run on worker threads; opening the file viewer
  // marks the end of the export.
  ASSERT_TRUE(waitFor([&] { return !host->requestsNamed("/FileViewer.Open").empty(); }));
  settle();
  EXPECT_FALSE(tester.any(ui::find::byType<ExportImagesDialog>()));
  EXPECT_EQ(drawn, (std::vector<std::int64_t>{1, 3}));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(out)) names.push_back(entry.path().filename().string());
  // directory_iterator gives no fixed order, so the names are sorted before the comparison. The
  // number in a name is the index plus one: pages 1 and 3 give 2 and 4.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Report-2.png", "Report-4.png"}));
  const ui::Image plain = ui::decodeImageFile(out / "Report-2.png");
  const ui::Image turned = ui::decodeImageFile(out / "Report-4.png");
  ASSERT_TRUE(plain && turned);
  // Needs a page that is not square, otherwise the swapped width and height below would hold
  // without any turn.
  EXPECT_NE(plain.width(), plain.height());
  EXPECT_EQ(turned.width(), plain.height());
  EXPECT_EQ(turned.height(), plain.width());
  // Turned clockwise: the page's left (red) half is on top.
  EXPECT_EQ(turned.pixel(turned.width() / 2, 0), ui::Color(0xFFFF0000u));
  EXPECT_EQ(turned.pixel(turned.width() / 2, turned.height() - 1), ui::Color(0xFF0000FFu));
  // Of the exported files, the first in page order is the one shown to the user.
  EXPECT_EQ(host->requestsNamed("/FileViewer.Open")[0]["url"].asString(), (out / "Report-2.png").string());
}

}  // namespace
}  // namespace vellora
