// Every command of a document window's menu bar, chosen as a person chooses it: the menu bar's
// items are read from the window itself, the module enables and disables them as a press on the
// menu bar has it do, and each enabled one is run through its menu action. Each shows what its
// menu says: a dialog that opens and closes, the page or the zoom that changes, a file written, a
// tab, a tool, a sidebar, the program's end. An item the walk does not know fails the test, so a
// command added later cannot go unseen.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/linux/tests/support/program_fixture.h"
#include "host/linux/tests/support/program_run.h"
#include "host/linux/tests/support/program_window.h"
#include "host/linux/tests/support/window_shot.h"
#include "pdf_factory.h"

// Last: X11's macros would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace gui {
namespace {

namespace fs = std::filesystem;
using testing::Eventually;
using testing::HostLabel;
using testing::PressKeys;
using testing::ProgramRun;
using testing::ProgramWindow;
using testing::ShownView;
using testing::ViewMatch;
using testing::ViewOfType;
using testing::ViewWithText;

// How long each step may take at the most.
constexpr std::chrono::seconds kWait = testing::kProgramDeadline;

// An item of the menu bar as the probe describes it.
struct MenuItem {
  std::string path;  // "File/Compress...": its menu's titles and its label
  std::string intent, action;
  bool enabled = false;
};

std::vector<MenuItem> MenuItems(const ProgramRun& run, int window) {
  std::vector<MenuItem> items;
  const std::optional<nlohmann::json> answer = run.Ask({{"menus", true}});
  if (!answer) return items;
  for (const auto& entry : answer->value("windows", nlohmann::json::array())) {
    if (entry.value("index", -1) != window) continue;
    for (const auto& item : entry["menus"]) {
      std::string path;
      for (const auto& title : item["menu"]) path += title.get<std::string>() + "/";
      items.push_back({path + item.value("label", ""), item.value("intent", ""), item.value("action", ""),
                       item.value("enabled", false)});
    }
  }
  return items;
}

// Where the frames last showed the document (VELLORA_LOG_VIEW), from the program's log.
struct ShownPlace {
  double y = 0, zoom = 0;
  int page = -1;  // 0-based
};

std::optional<ShownPlace> LastPlace(const std::string& log) {
  // Only the last line: the log grows by one with every frame.
  const std::size_t at = log.rfind("[view] y=");
  if (at == std::string::npos) return std::nullopt;
  static const std::regex line(R"(^\[view\] y=(\S+) page=(\d+) zoom=(\S+) )");
  std::smatch found;
  const std::string text = log.substr(at, log.find('\n', at) - at);
  if (!std::regex_search(text, found, line)) return std::nullopt;
  return ShownPlace{std::stod(found[1]), std::stod(found[3]), std::stoi(found[2])};
}

// The window's pixels within `box` (window pixels) as 0xRRGGBB, row by row.
std::vector<std::uint32_t> Pixels(Display* dpy, const ProgramWindow& window, const testing::Box& box) {
  std::vector<std::uint32_t> pixels;
  const int width = int(box.x1 - box.x0), height = int(box.y1 - box.y0);
  if (width <= 0 || height <= 0) return pixels;
  XImage* shot = XGetImage(dpy, window.id, int(box.x0), int(box.y0), unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (shot == nullptr) return pixels;
  pixels.reserve(std::size_t(width) * std::size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(std::uint32_t(XGetPixel(shot, x, y)) & 0xffffffu);
  XDestroyImage(shot);
  return pixels;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

bool Has(const std::vector<ShownView>& views, const ViewMatch& match) {
  return std::any_of(views.begin(), views.end(), match);
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class MenuProgramTest : public testing::ProgramFixture {
protected:
  MenuProgramTest() : ProgramFixture("menus") {}

  void SetUp() override {
    ProgramFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The desktop's handler of web pages and folders writes what it was given into a file.
    opened = home / "opened.txt";
    fs::create_directories(home / "data" / "applications");
    std::ofstream(home / "data" / "applications" / "recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=sh -c 'echo \"$0\" >> " << opened.string()
        << "' %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;inode/directory;\nNoDisplay=true\n";
    std::ofstream(home / "config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=recorder.desktop\nx-scheme-handler/https=recorder.desktop\n"
           "inode/directory=recorder.desktop\n";
  }

  // The item of `intent`, its `nth` in the menu bar's order; none when the menu bar has no such.
  std::optional<MenuItem> Item(const std::string& intent, int nth = 0, int window = 0) const {
    for (const MenuItem& item : MenuItems(*run, window)) {
      if (item.intent == intent && nth-- == 0) return item;
    }
    return std::nullopt;
  }

  // Has the module enable and disable the items, as a press on the menu bar does, and waits until
  // the item shows `enabled`.
  ::testing::AssertionResult Shows(const std::string& intent, bool enabled, int nth = 0, int window = 0) {
    if (!run->Ask({{"validate", window}})) return ::testing::AssertionFailure() << "the probe does not answer\n" << run->Log();
    std::optional<MenuItem> item;
    const bool shown = Eventually([&] { return (item = Item(intent, nth, window)) && item->enabled == enabled; },
                                  kWait);
    if (shown) return ::testing::AssertionSuccess();
    if (!item) return ::testing::AssertionFailure() << "no " << intent << " in the menu bar";
    return ::testing::AssertionFailure() << item->path << " stays " << (enabled ? "disabled" : "enabled");
  }

  // Chooses the item of `intent` once the module has enabled it.
  ::testing::AssertionResult Choose(const std::string& intent, int nth = 0, int window = 0) {
    if (::testing::AssertionResult enabled = Shows(intent, true, nth, window); !enabled) return enabled;
    const std::optional<MenuItem> item = Item(intent, nth, window);
    if (!item) return ::testing::AssertionFailure() << intent << " left the menu bar";
    const std::optional<nlohmann::json> answer = run->Ask({{"window", window}, {"activate", item->action}});
    if (!answer || !answer->value("activated", false))
      return ::testing::AssertionFailure() << item->path << " did not run";
    chosen.insert(item->path);
    return ::testing::AssertionSuccess();
  }

  // Gives the keyboard to the window.
  void Focus() {
    XSetInputFocus(dpy, window->id, RevertToParent, CurrentTime);
    XFlush(dpy);
  }

  // The dialog `type` opens, and Escape closes it; a dialog that leaves the keyboard where it was
  // closes with a click on the dimmed window around it.
  void OpensAndCloses(const std::string& type, bool byBarrier = false) {
    ASSERT_TRUE(run->WaitForViews([&](const nlohmann::json& answer) {
      const auto views = testing::ShownViews(answer);
      return std::any_of(views.begin(), views.end(), ViewOfType(type));
    })) << type << " did not open\n" << run->Log();
    Focus();
    if (byBarrier) testing::ClickAt(dpy, window->x + 20, window->y + window->height - 20);
    else PressKeys(dpy, {XK_Escape});
    ASSERT_TRUE(run->WaitForNoView(ViewOfType(type), kWait)) << type << " did not close\n" << run->Log();
  }

  // Waits until the frames show what `holds` accepts.
  bool ShowsPlace(const std::function<bool(const ShownPlace&)>& holds) {
    return Eventually([&] {
      const std::optional<ShownPlace> place = LastPlace(run->Log());
      return place && holds(*place);
    }, kWait);
  }
  std::string Place() {
    const std::optional<ShownPlace> place = LastPlace(run->Log());
    if (!place) return "nothing shown";
    return "page " + std::to_string(place->page) + " y " + std::to_string(place->y) + " zoom " + std::to_string(place->zoom);
  }

  // The preferences as the program keeps them.
  nlohmann::json Prefs() const {
    const nlohmann::json settings = nlohmann::json::parse(ReadText(home / "config" / "vellora" / "settings.json"), nullptr, false);
    return settings.is_object() ? settings.value("prefs", nlohmann::json::object()) : nlohmann::json::object();
  }
  bool PrefIs(const std::string& key, const nlohmann::json& value) {
    return Eventually([&] { return Prefs().value(key, nlohmann::json()) == value; }, kWait);
  }

  // Waits until the views hold what `holds` accepts.
  bool ViewsShow(const std::function<bool(const std::vector<ShownView>&)>& holds) {
    return run->WaitForViews([&](const nlohmann::json& answer) { return holds(testing::ShownViews(answer)); }, kWait);
  }

  // Types `text` into the host's newly opened file chooser (not among `before`) and accepts it.
  void ChooseFile(const std::vector<unsigned long>& before, const std::string& path, bool save) {
    std::optional<unsigned long> chooser;
    ASSERT_TRUE(Eventually([&] {
      for (unsigned long w : testing::ViewableWindows(dpy))
        if (std::find(before.begin(), before.end(), w) == before.end()) chooser = w;
      return chooser.has_value();
    }, kWait)) << "no file chooser opened\n" << run->Log();
    ASSERT_TRUE(run->WaitForView(HostLabel("Cancel"))) << run->Log();
    XSetInputFocus(dpy, *chooser, RevertToParent, CurrentTime);
    XFlush(dpy);
    if (save) {
      PressKeys(dpy, {XK_Control_L, XK_a});
      PressKeys(dpy, {XK_BackSpace});
    } else {
      PressKeys(dpy, {XK_Control_L, XK_l});
    }
    for (char c : path) testing::TypeCharacter(dpy, c);
    ASSERT_TRUE(Eventually([&] {
      const std::optional<ShownView> field = testing::ShownNow(*run, testing::HostField());
      return field && field->text.starts_with(path);
    }, kWait)) << "the chooser's field does not show " << path << "\n" << run->Log();
    PressKeys(dpy, {XK_Return});
    ASSERT_TRUE(Eventually([&] {
      const auto now = testing::ViewableWindows(dpy);
      return std::find(now.begin(), now.end(), *chooser) == now.end();
    }, kWait)) << "the chooser stays open\n" << run->Log();
  }

  // A new top-level window (a chooser, the print dialog) opens; Escape closes it.
  void WindowOpensAndCloses(const std::vector<unsigned long>& before, const std::string& what) {
    std::optional<unsigned long> opened_window;
    ASSERT_TRUE(Eventually([&] {
      for (unsigned long w : testing::ViewableWindows(dpy))
        if (std::find(before.begin(), before.end(), w) == before.end()) opened_window = w;
      return opened_window.has_value();
    }, kWait)) << what << " did not open\n" << run->Log();
    ASSERT_TRUE(run->WaitForView(HostLabel("Cancel"))) << what << " shows no Cancel\n" << run->Log();
    ASSERT_TRUE(Eventually([&] {
      XSetInputFocus(dpy, *opened_window, RevertToParent, CurrentTime);
      PressKeys(dpy, {XK_Escape});
      const auto now = testing::ViewableWindows(dpy);
      return std::find(now.begin(), now.end(), *opened_window) == now.end();
    }, std::chrono::seconds(60))) << what << " stays open\n" << run->Log();
  }

  fs::path opened;
  std::unique_ptr<ProgramRun> run;
  std::optional<ProgramWindow> window;
  std::set<std::string> chosen;
};

// The items that stay disabled, and why.
const std::map<std::string, std::string> kDisabled = {
    {"AnnotateEraserIntent", "no tool erases annotations"},
    {"AnnotateArrowIntent", "no tool draws arrows"},
    {"CheckUpdatesIntent", "no updater on this platform"},
};

TEST_F(MenuProgramTest, EveryCommandOfTheMenuBarDoesWhatItsMenuSays) {
  std::vector<orvane::testing::PageSpec> pages = orvane::testing::letterPages(8);
  const fs::path pdf = home / "walk.pdf";
  orvane::testing::writePdf(pdf.string(), pages);
  const fs::path other = home / "other.pdf";
  orvane::testing::writePdf(other.string(), orvane::testing::letterPages(2));
  environment["VELLORA_LOG_VIEW"] = "1";
  run = std::make_unique<ProgramRun>(VELLORA_PROGRAM, std::vector<std::string>{pdf.string()}, environment,
                                     (home / "menus.log").string());
  ASSERT_TRUE(run->WaitForLog("_onLoadSuccess()")) << run->Log();
  ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run->pid())).has_value(); })) << run->Log();
  ASSERT_TRUE(ShowsPlace([](const ShownPlace&) { return true; })) << run->Log();
  Focus();

  // The menu bar as the window shows it: every item is walked below or stays disabled for a reason.
  const std::vector<MenuItem> items = MenuItems(*run, 0);
  ASSERT_GT(items.size(), 80u);
  for (const auto& [intent, reason] : kDisabled) EXPECT_TRUE(Shows(intent, false)) << reason;

  // View: the zoom, as the frames show it and as the preferences keep it.
  ASSERT_TRUE(Choose("ViewZoomFitWidthIntent"));
  EXPECT_TRUE(PrefIs("viewportFittingType", "fitWidth")) << Prefs().dump();
  EXPECT_TRUE(ShowsPlace([](const ShownPlace& p) { return p.zoom > 1.05; })) << Place();
  ASSERT_TRUE(Choose("ViewZoom100Intent"));
  EXPECT_TRUE(ShowsPlace([](const ShownPlace& p) { return std::abs(p.zoom - 1) < 1e-6; })) << Place();
  EXPECT_TRUE(PrefIs("viewportZoom", 1.0)) << Prefs().dump();
  ASSERT_TRUE(Choose("ViewZoomInIntent"));
  EXPECT_TRUE(ShowsPlace([](const ShownPlace& p) { return std::abs(p.zoom - 1.1) < 1e-6; })) << Place();
  ASSERT_TRUE(Choose("ViewZoomOutIntent"));
  EXPECT_TRUE(ShowsPlace([](const ShownPlace& p) { return std::abs(p.zoom - 0.99) < 1e-6; })) << Place();
  ASSERT_TRUE(Choose("ViewZoomFitPageIntent"));
  EXPECT_TRUE(PrefIs("viewportFittingType", "fitPage")) << Prefs().dump();
  EXPECT_TRUE(ShowsPlace([](const ShownPlace& p) { return p.zoom < 0.95; })) << Place();

  // Go: the page the frames show most of.
  const auto onPage = [&](int page) { return ShowsPlace([page](const ShownPlace& p) { return p.page == page; }); };
  ASSERT_TRUE(Choose("PageLastIntent"));
  EXPECT_TRUE(onPage(7)) << Place();
  ASSERT_TRUE(Choose("PageFirstIntent"));
  EXPECT_TRUE(onPage(0)) << Place();
  ASSERT_TRUE(Choose("PageNextIntent"));
  EXPECT_TRUE(onPage(1)) << Place();
  ASSERT_TRUE(Choose("PageNextIntent"));
  EXPECT_TRUE(onPage(2)) << Place();
  ASSERT_TRUE(Choose("PagePrevIntent"));
  EXPECT_TRUE(onPage(1)) << Place();
  const double top = LastPlace(run->Log())->y;
  ASSERT_TRUE(Choose("PageDownIntent"));
  EXPECT_TRUE(ShowsPlace([&](const ShownPlace& p) { return p.y > top + 100; })) << Place();
  ASSERT_TRUE(Choose("PageUpIntent"));
  EXPECT_TRUE(ShowsPlace([&](const ShownPlace& p) { return std::abs(p.y - top) < 1; })) << Place();
  ASSERT_TRUE(Choose("PageLastIntent"));
  EXPECT_TRUE(onPage(7)) << Place();
  ASSERT_TRUE(Choose("PageBackIntent"));
  EXPECT_TRUE(onPage(1)) << Place();
  ASSERT_TRUE(Choose("PageForwardIntent"));
  EXPECT_TRUE(onPage(7)) << Place();
  ASSERT_TRUE(Choose("PageChooseToJumpIntent"));
  const std::optional<ShownView> dialog = run->WaitForView(ViewOfType("GotoPageDialog"), kWait);
  ASSERT_TRUE(dialog) << "the go-to-page dialog did not open\n" << run->Log();
  ASSERT_TRUE(run->WaitForTextInput()) << run->Log();
  const ViewMatch pageField = testing::ViewInside(*dialog, ViewOfType("EditableTextWidget"));
  ASSERT_TRUE(run->EraseAndConfirm(dpy, pageField, 1)) << run->Log();
  ASSERT_TRUE(run->TypeAndConfirm(dpy, pageField, "4")) << run->Log();
  PressKeys(dpy, {XK_Return});
  EXPECT_TRUE(onPage(3)) << Place();

  // Two pages side by side show two squares in a row; one page a column of them.
  const auto squares = [&] { return testing::TakeShot(dpy, *window).redBox(); };
  ASSERT_TRUE(Choose("ViewTwoPagesIntent"));
  EXPECT_TRUE(Eventually([&] {
    const auto box = squares();
    return box && box->x1 - box->x0 > 2 * (box->y1 - box->y0);
  }, kWait)) << "no two pages side by side\n" << run->Log();
  ASSERT_TRUE(Choose("ViewSinglePageIntent"));
  EXPECT_TRUE(Eventually([&] {
    const auto box = squares();
    return box && box->x1 - box->x0 < 1.2 * (box->y1 - box->y0);
  }, kWait)) << "still two pages side by side\n" << run->Log();

  // The sidebar on each of its tabs, then none.
  for (const auto& [intent, contents] : std::vector<std::pair<std::string, std::string>>{
           {"SidebarThumbsIntent", "ThumbContents"}, {"SidebarOutlineIntent", "OutlineContents"},
           {"SidebarAnnotationsIntent", "AnnotationContents"}}) {
    ASSERT_TRUE(Choose(intent));
    EXPECT_TRUE(ViewsShow([&](const std::vector<ShownView>& views) { return Has(views, ViewOfType(contents)); }))
        << intent << " did not show " << contents;
  }
  ASSERT_TRUE(Choose("SidebarNoneIntent"));
  EXPECT_TRUE(ViewsShow([&](const std::vector<ShownView>& views) {
    return !Has(views, [](const ShownView& v) { return v.type == "Sidebar" && v.width > 1; });
  })) << "the sidebar stays";

  // The theme as the preferences keep it.
  for (const auto& [intent, mode] : std::vector<std::pair<std::string, std::string>>{
           {"ViewThemeModeDarkIntent", "dark"}, {"ViewThemeModeLightIntent", "light"}, {"ViewThemeModeSystemIntent", "system"}}) {
    ASSERT_TRUE(Choose(intent));
    EXPECT_TRUE(PrefIs("themeMode", mode)) << Prefs().dump();
  }

  // The toolbar goes and comes back.
  const auto titlebarHeight = [&](const std::vector<ShownView>& views) {
    for (const ShownView& v : views)
      if (v.type == "Titlebar") return v.height;
    return 0.0;
  };
  ASSERT_TRUE(Choose("ViewToggleTitlebarIntent"));
  EXPECT_TRUE(ViewsShow([&](const std::vector<ShownView>& views) { return titlebarHeight(views) < 1; })) << "the toolbar stays";
  ASSERT_TRUE(Choose("ViewToggleTitlebarIntent"));
  EXPECT_TRUE(ViewsShow([&](const std::vector<ShownView>& views) { return titlebarHeight(views) > 30; })) << "no toolbar";

  // Dialogs of the document.
  for (const auto& [intent, type, byBarrier] : std::vector<std::tuple<std::string, std::string, bool>>{
           {"ExportImagesIntent", "ExportImagesDialog", false},
           {"DocumentShowPropertiesIntent", "DocumentPropertiesDialog", false},
           {"AboutIntent", "AboutAppDialog", true},
           {"PrefsIntent", "PrefsDialog", true},
           {"HelpFeedbackIntent", "FeedbackDialog", false}}) {
    ASSERT_TRUE(Choose(intent));
    ASSERT_NO_FATAL_FAILURE(OpensAndCloses(type, byBarrier)) << intent;
  }
  for (int nth : {0, 1}) {
    ASSERT_TRUE(Choose("CompressIntent", nth));
    ASSERT_NO_FATAL_FAILURE(OpensAndCloses("CompressDialog"));
    ASSERT_TRUE(Choose("ChangePasswordIntent", nth));
    ASSERT_NO_FATAL_FAILURE(OpensAndCloses("ChangePasswordDialog"));
  }
  {
    const auto before = testing::ViewableWindows(dpy);
    ASSERT_TRUE(Choose("PrintIntent"));
    ASSERT_NO_FATAL_FAILURE(WindowOpensAndCloses(before, "the print dialog"));
  }
  Focus();

  // The desktop opens the document's folder and the web pages.
  ASSERT_TRUE(Choose("DocumentShowInFinderIntent"));
  for (const char* intent : {"HelpCenterIntent", "HelpGetStartedIntent", "HelpPrivacyPolicyIntent", "HelpTermsOfServiceIntent"})
    ASSERT_TRUE(Choose(intent));
  EXPECT_TRUE(Eventually([&] { return Occurrences(ReadText(opened), "\n") == 5; }, kWait)) << ReadText(opened);
  const std::string shown = ReadText(opened);
  EXPECT_NE(shown.find(home.string() + "\n"), std::string::npos) << shown;
  for (const char* page : {"/help?", "/help/get_started?", "privacy", "terms"})
    EXPECT_NE(shown.find(page), std::string::npos) << page << " not opened: " << shown;

  // Edit: in the search field, the text typed, cut, pasted, copied and pasted again.
  ASSERT_TRUE(Choose("FindIntent"));
  ASSERT_TRUE(run->WaitForTextInput()) << "Find gave no field the keyboard\n" << run->Log();
  const ViewMatch search = [](const ShownView& v) { return v.type == "EditableTextWidget" && v.y < 52; };
  ASSERT_TRUE(run->TypeAndConfirm(dpy, search, "age")) << run->Log();
  const auto searchShows = [&](const std::string& text) {
    return ViewsShow([&](const std::vector<ShownView>& views) {
      return Has(views, [&](const ShownView& v) { return search(v) && v.text == text; });
    });
  };
  ASSERT_TRUE(Choose("SelectAllIntent"));
  ASSERT_TRUE(Choose("CutIntent"));
  EXPECT_TRUE(searchShows("")) << "Cut left the text";
  ASSERT_TRUE(Choose("PasteIntent"));
  EXPECT_TRUE(searchShows("age")) << "Paste did not bring it back";
  ASSERT_TRUE(Choose("SelectAllIntent"));
  ASSERT_TRUE(Choose("CopyIntent"));
  PressKeys(dpy, {XK_End});
  ASSERT_TRUE(Choose("PasteIntent"));
  EXPECT_TRUE(searchShows("ageage")) << "Copy did not copy";
  Focus();
  PressKeys(dpy, {XK_Escape});

  // Annotate and Edit PDF: each tool shows itself chosen on its bar, unlike any other.
  const auto toolsLook = [&](const std::string& bar, const std::vector<std::string>& tools) {
    std::vector<std::vector<std::uint32_t>> looks;
    std::optional<testing::Box> box;
    for (const std::string& tool : tools) {
      ASSERT_TRUE(Choose(tool));
      if (!box) {
        const std::optional<ShownView> shown = run->WaitForView(ViewOfType(bar), kWait);
        ASSERT_TRUE(shown) << tool << " showed no " << bar;
        box = testing::Box{float(shown->x - window->x), float(shown->y - window->y),
                           float(shown->x - window->x + shown->width), float(shown->y - window->y + shown->height)};
      }
      // A look counts once it held for three polls in a row, so no frame of a transition is taken.
      std::vector<std::uint32_t> look, previous;
      int same = 0;
      EXPECT_TRUE(Eventually([&] {
        look = Pixels(dpy, *window, *box);
        same = look == previous ? same + 1 : 0;
        previous = look;
        return same >= 2 && std::find(looks.begin(), looks.end(), look) == looks.end();
      }, kWait)) << tool << " looks like an earlier tool";
      looks.push_back(look);
    }
  };
  ASSERT_NO_FATAL_FAILURE(toolsLook("AnnotationModebar",
                                    {"AnnotateHighlightIntent", "AnnotateUnderlineIntent", "AnnotateStrikeoutIntent",
                                     "AnnotateTextIntent", "AnnotatePenIntent", "AnnotateNoteIntent", "AnnotateStampIntent",
                                     "AnnotateSignatureIntent", "AnnotateOvalIntent", "AnnotateLineIntent",
                                     "AnnotateRectangleIntent"}));

  // The rectangle tool draws beside the page's square; Undo takes it away and Redo brings it back.
  EXPECT_TRUE(Shows("DocumentSaveIntent", false)) << "Save is offered for an unchanged document";
  std::optional<testing::Box> square;
  ASSERT_TRUE(Eventually([&] { return (square = squares()).has_value(); })) << run->Log();
  const float side = square->x1 - square->x0;
  const testing::Box beside{square->x1 + side * 0.5f, square->y0, square->x1 + side * 1.7f, square->y1};
  // Pixels clearly not white beside the square: the rectangle's border.
  const auto marked = [&] {
    const std::vector<std::uint32_t> pixels = Pixels(dpy, *window, beside);
    return std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) {
             return ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) < 3 * 255 - 48;
           }) > std::ptrdiff_t(pixels.size() / 50);
  };
  EXPECT_FALSE(marked());
  testing::DragLikeAHand(dpy, window->x + beside.x0 + 10, window->y + beside.y0 + 10, window->x + beside.x1 - 10,
                         window->y + beside.y1 - 10);
  EXPECT_TRUE(Eventually(marked, kWait)) << "the rectangle tool drew nothing\n" << run->Log();
  Focus();
  PressKeys(dpy, {XK_Escape});
  ASSERT_TRUE(Choose("UndoIntent"));
  EXPECT_TRUE(Eventually([&] { return !marked(); }, kWait)) << "Undo kept the rectangle";
  ASSERT_TRUE(Choose("RedoIntent"));
  EXPECT_TRUE(Eventually(marked, kWait)) << "Redo did not bring the rectangle back";
  const auto written = fs::last_write_time(pdf);
  ASSERT_TRUE(Choose("DocumentSaveIntent"));
  EXPECT_TRUE(Eventually([&] { return fs::last_write_time(pdf) != written; }, kWait)) << "Save wrote nothing";
  EXPECT_TRUE(Eventually([&] {
    const auto annotations = orvane::testing::readAnnotations(pdf.string(), 3);
    return std::any_of(annotations.begin(), annotations.end(), [](const auto& a) { return a.subtype == "Square"; });
  }, kWait)) << "the saved page has no rectangle";

  ASSERT_NO_FATAL_FAILURE(toolsLook("ContentModebar", {"EditContentTextIntent", "EditContentImageIntent",
                                                       "EditContentLinkIntent", "EditContentRedactIntent"}));
  ASSERT_TRUE(Choose("ToolToggleOrganizerIntent"));
  EXPECT_TRUE(run->WaitForView(ViewOfType("PageOrganizer"), kWait)) << "Edit Pages showed no organizer";
  ASSERT_TRUE(Choose("ToolToggleOrganizerIntent"));
  EXPECT_TRUE(run->WaitForNoView(ViewOfType("PageOrganizer"), kWait)) << "Edit Pages did not leave the organizer";

  // The document's line selected, it becomes an outline item.
  {
    const float scale = side / float(orvane::testing::kSquareSize);
    const auto at = [&](double x, double y) {
      return std::pair<double, double>{window->x + square->x0 + (x - orvane::testing::kSquareLeft) * scale,
                                       window->y + square->y0 + (y - orvane::testing::kSquareTop) * scale};
    };
    const double middle = orvane::testing::kTextBaseline - orvane::testing::kTextSize * 0.35;
    const auto [fromX, fromY] = at(orvane::testing::kTextLeft - 6, middle);
    const auto [toX, toY] = at(orvane::testing::kTextLeft + 80, middle);
    testing::DragLikeAHand(dpy, fromX, fromY, toX, toY);
    ASSERT_TRUE(Choose("OutlineItemAddIntent"));
    EXPECT_TRUE(ViewsShow([&](const std::vector<ShownView>& views) {
      return Has(views, ViewOfType("OutlineContents")) && Has(views, ViewWithText("Page 4"));
    })) << "no outline item of the selected line\n" << run->Log();
  }

  // Save As writes a copy where the chooser says.
  {
    const fs::path copy = home / "copy.pdf";
    const auto before = testing::ViewableWindows(dpy);
    ASSERT_TRUE(Choose("DocumentSaveAsIntent"));
    ASSERT_NO_FATAL_FAILURE(ChooseFile(before, copy.string(), true));
    EXPECT_TRUE(Eventually([&] { return fs::exists(copy) && fs::file_size(copy) > 0; }, kWait)) << "Save As wrote no copy";
  }
  Focus();

  // File: choosers that open and close, and the file chosen to open becomes a tab.
  for (const char* intent : {"DocumentNewFromImagesIntent", "DocumentNewFromFileIntent"}) {
    const auto before = testing::ViewableWindows(dpy);
    ASSERT_TRUE(Choose(intent));
    ASSERT_NO_FATAL_FAILURE(WindowOpensAndCloses(before, intent));
    Focus();
  }
  const auto tabs = [&](std::size_t count) {
    return ViewsShow([&](const std::vector<ShownView>& views) {
      return std::count_if(views.begin(), views.end(), ViewOfType("TabView")) == std::ptrdiff_t(count);
    });
  };
  {
    const auto before = testing::ViewableWindows(dpy);
    ASSERT_TRUE(Choose("DocumentChooseFilesIntent"));
    ASSERT_NO_FATAL_FAILURE(ChooseFile(before, other.string(), false));
    EXPECT_TRUE(Eventually([&] { return Occurrences(run->Log(), "_onLoadSuccess()") == 2; }, kWait)) << run->Log();
    EXPECT_TRUE(tabs(2)) << "Open made no tab";
  }
  Focus();
  ASSERT_TRUE(Choose("DocumentNewEmptyIntent"));
  EXPECT_TRUE(tabs(3)) << "Empty Document made no tab";
  ASSERT_TRUE(Choose("DocumentNewFromClipboardIntent"));
  EXPECT_TRUE(tabs(4)) << "From Clipboard made no tab";

  // Tabs: a home tab, its tools, the tabs in turn and closed.
  ASSERT_TRUE(Choose("TabNewIntent"));
  EXPECT_TRUE(tabs(5)) << "New Tab made no tab";
  EXPECT_TRUE(run->WaitForView(ViewOfType("HomeTabContents"), kWait)) << "the new tab is no home tab";
  for (const auto& [intent, nth, text] : std::vector<std::tuple<std::string, int, std::string>>{
           {"ToolMergeIntent", 0, "Add Files"}, {"ToolSplitIntent", 0, "Each"}, {"ToolMergeIntent", 1, "Add Files"},
           {"ToolBatchCompressIntent", 0, "Image Quality:"}, {"ToolBatchChangePasswordIntent", 0, "Encrypt"}}) {
    ASSERT_TRUE(Choose(intent, nth));
    EXPECT_TRUE(run->WaitForView(ViewWithText(text), kWait)) << intent << " did not show its tool";
  }
  EXPECT_TRUE(tabs(5)) << "the tools opened tabs of their own";
  ASSERT_TRUE(Choose("TabNextIntent"));
  EXPECT_TRUE(run->WaitForNoView(ViewOfType("HomeTabContents"), kWait)) << "Next Tab stayed";
  ASSERT_TRUE(Choose("TabPrevIntent"));
  EXPECT_TRUE(run->WaitForView(ViewOfType("HomeTabContents"), kWait)) << "Previous Tab did not come back";
  ASSERT_TRUE(Choose("TabCloseIntent"));
  EXPECT_TRUE(tabs(4)) << "Close Tab left the tab";

  // The window's own commands.
  for (const char* command : {"host:minimize", "host:zoom", "host:full-screen"}) {
    ASSERT_TRUE(Choose(command));
    EXPECT_TRUE(run->WaitForLog(std::string("[menu] ") + command)) << run->Log();
  }

  // A second window, closed by its own Close Window.
  ASSERT_TRUE(Choose("host:new-window"));
  ASSERT_TRUE(run->WaitForLog("[WindowImpl] module started in window 1")) << run->Log();
  ASSERT_TRUE(Choose("WindowCloseIntent", 0, 1));
  EXPECT_TRUE(Eventually([&] { return Occurrences(run->Log(), "[PlatformWindow] disposed") == 1; }, kWait)) << run->Log();

  // Every item of the menu bar was walked but those that end the program.
  std::set<std::string> left;
  for (const MenuItem& item : items) {
    if (!chosen.count(item.path) && !kDisabled.count(item.intent)) left.insert(item.path);
  }
  EXPECT_EQ(left, (std::set<std::string>{"File/Close All Windows", "Vellora/Quit Vellora"}));

  // Close All Windows asks about the changed document first, and Cancel keeps the program; Quit
  // ends it once each changed document is let go without saving.
  ASSERT_TRUE(Choose("WindowCloseAllIntent"));
  ASSERT_TRUE(run->ClickView(dpy, ViewWithText("CANCEL"), 1, kWait)) << "Close All Windows asked nothing\n" << run->Log();
  EXPECT_TRUE(run->WaitForLog("User cancel window closing!", kWait)) << run->Log();
  ASSERT_TRUE(run->WaitForNoView(ViewWithText("CANCEL"), kWait)) << run->Log();
  ASSERT_TRUE(Choose("host:quit"));
  // Each changed document asks in turn, the next prompt right as the last goes: they are told apart
  // by their titles, which name the document.
  const ViewMatch promptTitle = [](const ShownView& v) {
    return v.text.rfind("Do you want to save the changes made to the document", 0) == 0;
  };
  for (int prompts = 0; prompts < 4 && run->running(); ++prompts) {
    const std::optional<ShownView> dontSave = run->WaitForView(ViewWithText("DON'T SAVE"), kWait);
    if (!dontSave) break;
    const std::optional<ShownView> title = testing::ShownNow(*run, promptTitle);
    testing::ClickAt(dpy, dontSave->centerX(), dontSave->centerY());
    Eventually([&] {
      if (!run->running()) return true;
      const std::optional<ShownView> now = testing::ShownNow(*run, promptTitle);
      return !now || !title || now->text != title->text;
    }, kWait);
  }
  const std::optional<int> status = run->WaitForExit(kWait);
  ASSERT_TRUE(status.has_value()) << "Quit did not end the program\n" << run->Log();
  EXPECT_EQ(*status, 0) << run->Log();
}

}  // namespace
}  // namespace gui
