// The sidebar's outline and annotations panels against the scripted engine: the outline following
// the reading position and adding bookmarks, the annotation list, its keys, its syncs and the
// summary export's menu, save panel and failure.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/base/temp_path.h"
#include "app/controls/my_button.h"
#include "app/pdf/annotation/annotation.h"
#include "app/pdf/outline_manager.h"
#include "app/pdf/pdf_page.h"
#include "app/pdf/viewport.h"
#include "app/system/system.h"
#include "app/tests/pdf/support/engine_view_test.h"
#include "app/window/application_window.h"
#include "app/workspace/arena/arena.h"
#include "app/workspace/arena/goto/page_locator.h"
#include "app/workspace/arena/sidebar/annotation_contents.h"
#include "app/workspace/arena/sidebar/outline_contents.h"
#include "app/workspace/workspace.h"
#include "toolkit/services/logical_keys.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/text.h"

namespace vellora {
namespace {

using testing::FakeEngine;
using namespace std::chrono_literals;

TEST(FormatExtentsionTest, MapsEachExportFormatToItsExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"text", "txt"},        {"html", "html"},          {"markdown", "md"},  {"rtf", "rtf"},       {"image/tiff", "tiff"},
      {"image/jpeg", "jpg"}, {"image/jpeg2000", "jp2"}, {"image/gif", "gif"}, {"image/png", "png"}, {"pdf", "pdf"},
      {"Markdown", ""},      {"md", ""},                {"", ""},            {"image/bmp", ""},
  };
  for (const auto& [format, extension] : cases) EXPECT_EQ(formatExtentsion(format), extension) << format;
}

// One
// Five
// Nine
// Chapter (collapsed)
//   Sub
constexpr const char* kBookmarks = R"([
    {"title": "One", "page": 0, "x": 0, "y": 0},
    {"title": "Five", "page": 4, "x": 0, "y": 0},
    {"title": "Nine", "page": 8, "x": 0, "y": 0},
    {"title": "Chapter", "page": 10, "x": 0, "y": 0, "children": [{"title": "Sub", "page": 12, "x": 0, "y": 0}]}])";

class SidebarPanelsTest : public testing::EngineViewTest {
protected:
  static constexpr int kPages = 20;

  SidebarPanelsTest() : EngineViewTest("sidebar-panels-test") {
    host->on("/File.GetXAttr", [](const ui::Json&) { return ui::Json::object({{"value", ""}}); });
    host->on("/Thumb.Load", [](const ui::Json& request) {
      ui::Image::blank(4, 5, ui::Color(0xFF336699u)).writePng(request["output"].asString());
      return ui::Json::object();
    });
    host->on("/PopupMenu", [this](const ui::Json& request) {
      menus.push_back(request);
      return ui::Json::object({{"intent", menuChoice ? ui::Json(*menuChoice) : ui::Json()}});
    });
    host->on("/SavePanel.Open", [this](const ui::Json& request) {
      savePanels.push_back(request);
      ui::Json items = ui::Json::array();
      if (savePath) items.push_back(*savePath);
      return ui::Json::object({{"items", items}});
    });
    engine->answerWith("/Load", [this](const ui::Json& request) {
      if (request["_handler"] == ui::Json("OUTLINE")) return ui::Json::object({{"data", ui::Json::parse(bookmarks)}});
      ui::Json list = ui::Json::array();
      for (const ui::Json& item : annotations) {
        if (item["pageId"] == request["pageId"]) list.push_back(item);
      }
      return ui::Json::object({{"data", list}});
    });
    engine->answerWith("/GetPagesWithAnnotations", [this](const ui::Json&) {
      ui::Json pages = ui::Json::array();
      for (const ui::Json& item : annotations) {
        const std::int64_t index = item["pageId"].asInt() - 1;
        if (std::find(pages.asArray().begin(), pages.asArray().end(), ui::Json(index)) == pages.asArray().end()) pages.push_back(index);
      }
      return ui::Json::object({{"pages", pages}});
    });
    system().setup(ui::Json::object(), win().channel());
    collaborators.hasRootContext = [] { return true; };
    ui::unawaited(ensureGlobalDirectories());
    pump();
  }
  ~SidebarPanelsTest() override {
    unmount();
    workspace.reset();
  }

  // Loads a tab with the sidebar open on `tab` and shows it.
  void open(const char* tab) {
    workspace = Workspace::withURL(
        "/docs/a.pdf",
        ui::Json::object({{"url", "/docs/a.pdf"},
                          {"sidebar", ui::Json::object({{"visible", true}, {"activeTab", tab}})}}),
        collaborators);
    ui::unawaited(workspace->ensureLoaded());
    pump();
    engine->emit(FakeEngine::dimensions(FakeEngine::pages(kPages)), engine->last());
    pump();
    ASSERT_TRUE(workspace->editor().success());
    // Under a navigator, for the export's progress dialog.
    tester.pumpWidget(ui::make<ui::Navigator>(ui::NavigatorProps{
        .routes = {{"/", [this](ui::BuildContext&) { return ui::make<Arena>(workspace); }}}}));
    settle();
  }
  void settle() {
    for (int i = 0; i < 40; ++i) pump(16ms);
  }
  // The engine's frame at that document height, as it follows a move of the view.
  void frameAt(double y) {
    engine->emit(ui::Json::object({{"_name", "/Frame"}, {"pixelRatio", 1}, {"zoom", 1}, {"x", 0}, {"y", y},
                                   {"extra", ui::Json::object({{"spaceLeft", 0}, {"spaceTop", 0}})}}),
                 engine->connections.at(0));
    settle();
  }
  static double pageTop(int index) { return 8 + 1008.0 * index; }
  void key(const ui::LogicalKeyboardKey& k) {
    tester.sendKey(k);
    settle();
  }
  SidebarData& data() { return workspace->sidebar(); }
  PDFViewport& viewport() { return *workspace->editor().viewport(); }

  // The title drawn white, as on the selected row; "" for none.
  std::string selectedTitle(const std::vector<std::string>& titles = {"One", "Five", "Nine", "Chapter", "Sub", "Untitled", "Quick brown fox"}) {
    for (const std::string& title : titles) {
      for (ui::Element* element : tester.findAll(ui::find::byKey(OutlineContents::titleKey(title)))) {
        const auto& text = static_cast<const ui::RichTextWidget&>(element->widget());
        if (text.props.style.color == ui::Color(0xFFFFFFFF)) return title;
      }
    }
    return "";
  }
  // A toolbar button by its trace name.
  static ui::Finder button(const std::string& name) {
    return ui::find::byWidgetPredicate(name, [name](const ui::Widget& w) {
      auto* button = dynamic_cast<const MyIconButton*>(&w);
      return button && button->props.debugLabel == name;
    });
  }
  bool buttonEnabled(const std::string& name) {
    return static_cast<bool>(static_cast<const MyIconButton&>(tester.element(button(name)).widget()).props.onPressed);
  }

  WorkspaceCollaborators collaborators;
  std::shared_ptr<Workspace> workspace;
  std::string bookmarks = kBookmarks;
  std::vector<ui::Json> annotations;
  std::vector<ui::Json> menus, savePanels;
  std::optional<std::string> menuChoice;
  std::optional<std::string> savePath;
};

TEST_F(SidebarPanelsTest, TheOutlineFollowsTheReadingPositionAndOnlyTheUsersSelectionMovesTheView) {
  open("outline");
  // Above the first bookmark's point the root wins: nothing is selected.
  EXPECT_EQ(selectedTitle(), "");
  workspace->jumpToPage(5);
  frameAt(pageTop(5));
  EXPECT_EQ(selectedTitle(), "Five");
  // Following the view does not move it.
  EXPECT_EQ(viewport().mostVisiblePage(), 5);
  // A bookmark inside a collapsed chapter is shown by the chapter.
  workspace->jumpToPage(13);
  frameAt(pageTop(13));
  EXPECT_EQ(selectedTitle(), "Chapter");
  // The user's pick moves the view, and the selection stays on it as the view lands.
  tester.tap(ui::find::byKey(OutlineContents::titleKey("Nine")));
  settle();
  EXPECT_EQ(viewport().mostVisiblePage(), 8);
  frameAt(pageTop(8));
  EXPECT_EQ(selectedTitle(), "Nine");
  // Escape and Tab give the keyboard focus back to the document.
  for (const ui::LogicalKeyboardKey& k : {ui::LogicalKeyboardKey::escape, ui::LogicalKeyboardKey::tab}) {
    data().focusNode(SidebarTab::outline).requestFocus();
    settle();
    ASSERT_TRUE(data().focusNode(SidebarTab::outline).hasFocus());
    key(k);
    EXPECT_TRUE(workspace->editor().focusScope().hasFocus()) << k.keyLabel();
  }
}

TEST_F(SidebarPanelsTest, BackAboveTheFirstBookmarkThePointClearsTheSelection) {
  bookmarks = R"([{"title": "Five", "page": 4, "x": 0, "y": 0}])";
  open("outline");
  workspace->jumpToPage(5);
  frameAt(pageTop(5));
  ASSERT_EQ(selectedTitle(), "Five");
  workspace->jumpToPage(1);
  frameAt(pageTop(1));
  EXPECT_EQ(selectedTitle(), "");
}

TEST_F(SidebarPanelsTest, ACancelledPageLocatorLeavesTheBookmarkAndTheOutlineUnchanged) {
  open("outline");
  tester.tap(ui::find::byKey(OutlineContents::titleKey("Nine")));
  settle();
  ASSERT_EQ(selectedTitle(), "Nine");
  tester.tap(button("Outline.ChangeDestination"));
  settle();
  ASSERT_TRUE(tester.any(ui::find::byKey(PageLocator::closeKey)));
  tester.tap(ui::find::byKey(PageLocator::closeKey));
  settle();
  EXPECT_FALSE(tester.any(ui::find::byKey(PageLocator::closeKey)));
  OutlineManager& manager = *workspace->editor().outlineManager();
  EXPECT_FALSE(manager.dirty());
  EXPECT_FALSE(workspace->editor().document().dirty());
  const OutlineItem& root = manager.editedRoot() ? *manager.editedRoot() : manager.root();
  ASSERT_EQ(root.children.size(), 4u);
  ASSERT_TRUE(root.children[2]->destination);
  EXPECT_EQ(root.children[2]->destination->page, 8);
  EXPECT_EQ(selectedTitle(), "Nine");
}

TEST_F(SidebarPanelsTest, AddMakesAnUntitledBookmarkInRenameModeAndAnEmptyOutlineShowsTheGuide) {
  bookmarks = "[]";
  open("outline");
  EXPECT_TRUE(tester.any(ui::find::byKey(OutlineContents::emptyGuideKey)));
  EXPECT_FALSE(buttonEnabled("Outline.Delete"));
  EXPECT_FALSE(buttonEnabled("Outline.Rename"));
  const auto page = viewport().mostVisiblePage();
  tester.tap(button("Outline.Add"));
  settle();
  EXPECT_FALSE(tester.any(ui::find::byKey(OutlineContents::emptyGuideKey)));
  // Renaming: the title field, not the title, is shown; the view did not move.
  EXPECT_FALSE(tester.any(ui::find::byKey(OutlineContents::titleKey("Untitled"))));
  EXPECT_EQ(viewport().mostVisiblePage(), page);
  EXPECT_TRUE(workspace->editor().outlineManager()->dirty());
  ASSERT_TRUE(workspace->editor().outlineManager()->editedRoot());
  ASSERT_EQ(workspace->editor().outlineManager()->editedRoot()->children.size(), 1u);
  EXPECT_EQ(workspace->editor().outlineManager()->editedRoot()->children[0]->title, "Untitled");
  EXPECT_FALSE(workspace->editor().outlineManager()->editedRoot()->children[0]->destination);
}

TEST_F(SidebarPanelsTest, TheAddOutlineItemCommandAddsTheSelectedTextAfterTheBookmarkBeforeIt) {
  open("outline");
  // Words at (100, 200) on page 4 (the fourth), quickly selected.
  engine->answer("/Selection.GetDetails",
                 ui::Json::parse(R"({"details": {"text": "  Quick brown fox\n", "rects": {"3": [[100, 200, 300, 220], [90, 230, 200, 250]]}}})"));
  // The text was selected in the document, which has the keyboard.
  workspace->editor().requestFocus();
  settle();
  workspace->addOutlineItemWithCurrentSelection();
  // The rename starts while the new row still slides in.
  pump();
  pump(OutlineContents::kRenameDelay);
  settle();
  OutlineManager& manager = *workspace->editor().outlineManager();
  ASSERT_TRUE(manager.editedRoot());
  const auto& items = manager.editedRoot()->children;
  ASSERT_EQ(items.size(), 5u);
  // After "One" (page 1), the bookmark before page 4.
  EXPECT_EQ(items[1]->title, "Quick brown fox");
  ASSERT_TRUE(items[1]->destination);
  EXPECT_EQ(items[1]->destination->page, 3);
  EXPECT_EQ(items[1]->destination->offset, (Offset{90, 200}));
  // It is being renamed: the field has the keyboard, and what is typed there names it.
  EXPECT_FALSE(tester.any(ui::find::byKey(OutlineContents::titleKey("Quick brown fox"))));
  ASSERT_TRUE(tester.textInput().hasClient());
  tester.typeString("Fox");
  key(ui::LogicalKeyboardKey::enter);
  EXPECT_EQ(items[1]->title, "Fox");
  EXPECT_TRUE(tester.any(ui::find::byKey(OutlineContents::titleKey("Fox"))));

  // An empty selection adds nothing.
  engine->answer("/Selection.GetDetails", ui::Json::parse(R"({"details": {"text": ""}})"));
  workspace->addOutlineItemWithCurrentSelection();
  settle();
  tester.loop().advance(OutlineContents::kRenameDelay);
  settle();
  EXPECT_EQ(manager.editedRoot()->children.size(), 5u);
}

TEST_F(SidebarPanelsTest, ABookmarkWhoseRowArrivesAfterTheRenameDelayIsTheOneRenamed) {
  open("outline");
  engine->answer("/Selection.GetDetails",
                 ui::Json::parse(R"({"details": {"text": "Quick brown fox", "rects": {"3": [[100, 200, 300, 220]]}}})"));
  workspace->editor().requestFocus();
  settle();
  workspace->addOutlineItemWithCurrentSelection();
  // Frames come slowly: the rename delay is over before the frame that measures the new row.
  const auto runWithoutFrames = [this] {
    for (int i = 0; i < 10; ++i) {
      {
        ui::EventLoop::Scope scope(host->loop());
        host->loop().runUntilIdle();
      }
      tester.loop().runUntilIdle();
    }
  };
  runWithoutFrames();
  OutlineManager& manager = *workspace->editor().outlineManager();
  ASSERT_TRUE(manager.editedRoot());
  ASSERT_EQ(manager.editedRoot()->children.size(), 5u);
  tester.loop().advance(OutlineContents::kRenameDelay);
  runWithoutFrames();
  settle();
  // The new bookmark is renamed, not "One" that was selected when it was made.
  const auto& items = manager.editedRoot()->children;
  EXPECT_FALSE(tester.any(ui::find::byKey(OutlineContents::titleKey("Quick brown fox"))));
  EXPECT_TRUE(tester.any(ui::find::byKey(OutlineContents::titleKey("One"))));
  ASSERT_TRUE(tester.textInput().hasClient());
  tester.typeString("Fox");
  key(ui::LogicalKeyboardKey::enter);
  EXPECT_EQ(items[0]->title, "One");
  EXPECT_EQ(items[1]->title, "Fox");
  EXPECT_TRUE(tester.any(ui::find::byKey(OutlineContents::titleKey("Fox"))));
}

ui::Json annotationItem(std::int64_t id, std::int64_t pageId, const char* type, const char* extra = "{}") {
  ui::Json item = ui::Json::object({{"id", id}, {"pageId", pageId}, {"type", type}, {"rect", ui::Json::parse("[100, 100, 180, 120]")}});
  const ui::Json more = ui::Json::parse(extra);
  for (const auto& [k, v] : more.asObject()) item.set(k, v);
  return item;
}

TEST_F(SidebarPanelsTest, AListOfLinksOnlyIsEmptyWithItsButtonsDisabled) {
  annotations = {annotationItem(1, 1, "Link"), annotationItem(2, 3, "Link")};
  open("annotations");
  EXPECT_FALSE(tester.any(ui::find::byKey(AnnotationContents::rowKey(0))));
  for (const char* name : {"Sidebar.Annotation.Delete", "Sidebar.Annotation.Copy", "Sidebar.Annotation.Edit", "Sidebar.Annotation.Export"}) {
    EXPECT_FALSE(buttonEnabled(name)) << name;
  }
}

TEST_F(SidebarPanelsTest, TheListShowsPagesAndAnnotationsAndArrowDownSelectsTheFirst) {
  annotations = {annotationItem(1, 2, "FreeText"), annotationItem(2, 2, "Link"), annotationItem(3, 2, "Text", R"({"Contents": "Look here"})"),
                 annotationItem(4, 5, "Square")};
  open("annotations");
  // Page 2's header, its two annotations, page 5's header and its square; the link is left out.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(tester.any(ui::find::byKey(AnnotationContents::rowKey(i)))) << i;
  EXPECT_FALSE(tester.any(ui::find::byKey(AnnotationContents::rowKey(5))));
  EXPECT_TRUE(tester.any(ui::find::text("PAGE 2")));
  EXPECT_TRUE(tester.any(ui::find::text("PAGE 5")));
  EXPECT_TRUE(tester.any(ui::find::text("( empty )")));
  EXPECT_TRUE(tester.any(ui::find::text("Look here")));
  EXPECT_TRUE(buttonEnabled("Sidebar.Annotation.Export"));
  EXPECT_FALSE(buttonEnabled("Sidebar.Annotation.Delete"));

  data().focusNode(SidebarTab::annotations).requestFocus();
  settle();
  // Arrow Up with nothing selected does nothing; Down selects the first annotation.
  key(ui::LogicalKeyboardKey::arrowUp);
  EXPECT_EQ(workspace->editor().selectedElement(), nullptr);
  key(ui::LogicalKeyboardKey::arrowDown);
  ASSERT_NE(workspace->editor().selectedElement(), nullptr);
  EXPECT_EQ(workspace->editor().selectedElement()->id(), 1);
  EXPECT_TRUE(buttonEnabled("Sidebar.Annotation.Delete"));
  // Down skips the page header to page 5's square; Up comes back.
  key(ui::LogicalKeyboardKey::arrowDown);
  key(ui::LogicalKeyboardKey::arrowDown);
  EXPECT_EQ(workspace->editor().selectedElement()->id(), 4);
  key(ui::LogicalKeyboardKey::arrowDown);
  EXPECT_EQ(workspace->editor().selectedElement()->id(), 4);
  key(ui::LogicalKeyboardKey::arrowUp);
  EXPECT_EQ(workspace->editor().selectedElement()->id(), 3);
}

TEST_F(SidebarPanelsTest, ChangesDuringASyncAreMergedIntoOneMoreSync) {
  annotations = {annotationItem(1, 1, "Square"), annotationItem(2, 1, "Square"), annotationItem(3, 1, "Square"),
                 annotationItem(4, 1, "Square")};
  ui::unawaited(ensureGlobalDirectories());
  open("annotations");
  Document& document = workspace->editor().document();
  AnnotationProvider provider(document);
  provider.sync();
  settle();
  ASSERT_EQ(provider.items().size(), 5u);
  const int before = provider.syncs();
  // Three quick changes: one sync runs, the others make one more.
  for (int i = 0; i < 3; ++i) document.annotationChanges().setValue(document.annotationChanges().value() + 1);
  settle();
  EXPECT_LE(provider.syncs() - before, 2);
  EXPECT_GE(provider.syncs() - before, 1);
  EXPECT_FALSE(provider.syncing());
}

TEST_F(SidebarPanelsTest, TheExportProposesTheNameAndACancelledSavePanelOrAFailedExportOpensNothing) {
  annotations = {annotationItem(1, 1, "Square")};
  open("annotations");
  const ui::Finder exportButton = button("Sidebar.Annotation.Export");
  // The menu closed without a choice ends the export.
  tester.tap(exportButton);
  settle();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0]["menu"]["items"].size(), 3u);
  EXPECT_EQ(menus[0]["menu"]["items"][std::size_t{1}]["label"], ui::Json("Markdown"));
  EXPECT_TRUE(savePanels.empty());

  // Markdown, then the save panel cancelled: no dialog, nothing opened.
  menuChoice = "markdown";
  tester.tap(exportButton);
  settle();
  ASSERT_EQ(savePanels.size(), 1u);
  EXPECT_EQ(savePanels[0]["allowedFileTypes"], ui::Json::parse(R"(["md"])"));
  EXPECT_EQ(savePanels[0]["nameField"], ui::Json("a"));
  EXPECT_FALSE(tester.any(ui::find::byKey(AnnotationContents::progressKey)));
  EXPECT_TRUE(host->requestsNamed("/File.Open").empty());

  // A path that cannot be written: the spinner closes and nothing is opened.
  savePath = "/nonexistent-folder/out.md";
  tester.tap(exportButton);
  settle();
  EXPECT_TRUE(tester.any(ui::find::byKey(AnnotationContents::progressKey)));
  tester.loop().advance(AnnotationContents::kExportDelay);
  settle();
  EXPECT_FALSE(tester.any(ui::find::byKey(AnnotationContents::progressKey)));
  EXPECT_TRUE(host->requestsNamed("/File.Open").empty());

  // A written file is opened.
  const std::string path = (temporaryDirectory() / "sidebar-export-a.md").string();
  savePath = path;
  tester.tap(exportButton);
  settle();
  tester.loop().advance(AnnotationContents::kExportDelay);
  settle();
  EXPECT_TRUE(std::filesystem::exists(path));
  ASSERT_EQ(host->requestsNamed("/File.Open").size(), 1u);
  EXPECT_EQ(host->requestsNamed("/File.Open")[0]["url"], ui::Json(path));
}

}  // namespace
}  // namespace vellora
