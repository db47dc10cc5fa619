// The annotation summary against the scripted engine: the three formats of a small document
// compared with golden files (markups with and without their context, a note, a link that has
// no entry but an icon, entries without date or author, text with markup characters), an empty
// document, an unknown format, and failures that leave no file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/pdf/annotation/annotation_io.h"
#include "app/pdf/annotation/element_kinds.h"
#include "app/pdf/document.h"
#include "app/tests/pdf/support/document_view_test.h"
#include "toolkit/painting/assets.h"

namespace vellora {
namespace {

using testing::plainItem;

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::filesystem::path goldenPath(const std::string& name) {
  return std::filesystem::path(__FILE__).parent_path() / "golden" / name;
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class AnnotationSummaryTest : public testing::DocumentViewTest {
protected:
  AnnotationSummaryTest() : DocumentViewTest("summary") {
    registry = elementKinds();
    // Dates are shown in the local zone: the tests fix it.
    if (const char* zone = std::getenv("TZ")) savedZone = zone;
    setenv("TZ", "UTC", 1);
    tzset();
    // Small icons of the program's asset layout; the note's is missing.
    assets = directory / "assets";
    writeText(assets / "icons/bold/highlight.svg", "<svg/>");
    writeText(assets / "icons/bold/underline.svg", "<svg>u</svg>");
    writeText(assets / "icons/bold/hyperlink-3.svg", "<svg>link</svg>");
    writeText(assets / "icons/bold/strikeout.svg", "<svg>s</svg>");
    writeText(assets / "icons/bold/sign-badge-rectangular-alternate.svg", "<svg>r</svg>");
    ui::setAssetRoot(assets);
    out = directory / "out";
    std::filesystem::create_directories(out);
    engine->answerWith("/GetContextSnippets", [this](const ui::Json& request) {
      if (onSnippets) onSnippets();
      const ui::Json* found = snippets.find(std::to_string(request["id"].intOr(0)));
      if (!found) return ui::Json::object({{"_success", false}, {"_error", "no text there"}});
      return ui::Json::object({{"snippets", *found}});
    });
  }
  ~AnnotationSummaryTest() override {
    ui::setAssetRoot({});
    if (savedZone) setenv("TZ", savedZone->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

  // Two annotated pages, the first and the third, with one of each case.
  void startWithFixture() {
    auto on = [](ui::Json item, std::int64_t pageId, const char* extra) {
      item.set("pageId", pageId);
      const ui::Json more = ui::Json::parse(extra);
      for (const auto& [key, value] : more.asObject()) item.set(key, value);
      return item;
    };
    const Rect r = Rect::fromLTWH(100, 100, 80, 20);
    annotations = {
        on(plainItem(1, r, "Highlight"), 1, R"({"T": "Ann Lee", "M": "D:20260304050607+01'00", "@rects": [[100, 100, 180, 120]]})"),
        on(plainItem(2, r, "Link"), 1, R"({"A": {"type": 2, "uri": "https://example.com"}})"),
        on(plainItem(3, r, "Text"), 1,
           R"({"Contents": "Use <b>bold</b> & \"quotes\" for {{author}}", "T": "Bob & Co", "M": "D:20251231235900Z"})"),
        on(plainItem(4, r, "Underline"), 3, R"({"Contents": "an aside", "@rects": [[100, 100, 180, 120]]})"),
        on(plainItem(5, r, "Square"), 3, R"({"T": "Cy", "M": "not a date"})"),
        on(plainItem(6, r, "StrikeOut"), 3, R"({"T": "Dee", "M": "D:20260101000000Z"})"),
    };
    snippets = ui::Json::parse(R"({"1": {"pre": "The quick ", "curr": "brown <fox>", "post": " jumps over"},
                                   "4": {"pre": "a & ", "curr": "b", "post": " c"}})");
    engine->answer("/GetPagesWithAnnotations", ui::Json::parse(R"({"pages": [0, 2]})"));
    start();
  }

  // Runs the export to the end; whether it wrote the file.
  bool exportSummary(const std::string& format, const std::filesystem::path& path) {
    AnnotationIO io(editor->document());
    io.addListener(this, [this] { ++notified; });
    auto done = io.exportSummary(format, path.string());
    pump();
    EXPECT_TRUE(done.isCompleted());
    return done.isCompleted() && done.get();
  }

  std::filesystem::path assets, out;
  ui::Json snippets = ui::Json::object();
  std::function<void()> onSnippets;
  int notified = 0;
  std::optional<std::string> savedZone;
};

TEST_F(AnnotationSummaryTest, TheThreeFormatsMatchTheirGoldenFiles) {
  startWithFixture();
  for (const char* format : {"html", "markdown", "text"}) {
    SCOPED_TRACE(format);
    const std::string extension = std::string(format) == "html" ? ".html" : std::string(format) == "text" ? ".txt" : ".md";
    const std::filesystem::path path = out / ("summary" + extension);
    notified = 0;
    ASSERT_TRUE(exportSummary(format, path));
    const std::string golden = readText(goldenPath("annotation_summary" + extension));
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(readText(path), golden);
    // One notice per entry (the link has none), one at the end.
    EXPECT_EQ(notified, 6);
  }
  // A markup's context is asked for until it comes: the two that came once, the third each time.
  EXPECT_EQ(engine->requests("/GetContextSnippets").size(), 5u);
  // Nothing but the three files is left, and the missing icon only warned.
  EXPECT_EQ(namesIn(out), (std::vector<std::string>{"summary.html", "summary.md", "summary.txt"}));
  EXPECT_TRUE(printedContains("icons/bold/messages-bubble-square-text.svg"));
  for (const auto& e : crashes->events) ADD_FAILURE() << e.message;
}

TEST_F(AnnotationSummaryTest, ADocumentWithoutAnnotationsHasAHeaderAndNoEntries) {
  engine->answer("/GetPagesWithAnnotations", ui::Json::parse(R"({"pages": []})"));
  start();
  ASSERT_TRUE(exportSummary("text", out / "empty.txt"));
  EXPECT_EQ(readText(out / "empty.txt"), "Annotation Summary of a.pdf\n\n");
  ASSERT_TRUE(exportSummary("markdown", out / "empty.md"));
  EXPECT_EQ(readText(out / "empty.md"), "# Annotation Summary of a.pdf\n\n");
  ASSERT_TRUE(exportSummary("html", out / "empty.html"));
  const std::string html = readText(out / "empty.html");
  EXPECT_EQ(html.find(".icon-"), std::string::npos);
  EXPECT_EQ(html.find("<tr"), std::string::npos);
  const std::string tail = "    }\n\n    \n\n  </style>\n</head>\n\n<body>\n  <h1>a</h1>\n  <table class=\"main-table\">\n\n\n"
                           "  </table>\n  </div>\n</body>\n\n</html>\n\n";
  ASSERT_GT(html.size(), tail.size());
  EXPECT_EQ(html.substr(html.size() - tail.size()), tail);
  EXPECT_EQ(notified, 3);
}

TEST_F(AnnotationSummaryTest, AFailedExportIsReportedAndLeavesNoFile) {
  startWithFixture();
  const std::filesystem::path target = out / "summary.txt";
  struct Case {
    const char* name;
    const char* format;
    bool existing;                  // a file of an earlier summary is there
    std::function<void()> partway;  // done while the markups' context is asked for
  } cases[] = {
      {"unknown format", "pdf", false, nullptr},
      {"unknown format over a file", "HTML", true, nullptr},
      // The target becomes a folder meanwhile: the summary cannot take its place.
      {"target taken", "text", false, [&] { std::filesystem::create_directories(target); }},
      // Its folder goes meanwhile.
      {"folder gone", "markdown", false, [&] { std::filesystem::remove_all(out); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    if (c.existing) writeText(target, "an earlier summary\n");
    onSnippets = c.partway;
    crashes->events.clear();
    notified = 0;
    EXPECT_FALSE(exportSummary(c.format, target));
    ASSERT_EQ(crashes->events.size(), 1u);
    // Listeners hear of the end all the same.
    EXPECT_GE(notified, 1);
    if (!std::filesystem::exists(out)) continue;
    if (c.existing) {
      EXPECT_EQ(readText(target), "an earlier summary\n");
      EXPECT_EQ(namesIn(out), (std::vector<std::string>{"summary.txt"}));
    } else if (c.partway) {
      // Only the folder that took the target's name: no partial file under any name.
      EXPECT_TRUE(std::filesystem::is_directory(target));
      EXPECT_EQ(namesIn(out), (std::vector<std::string>{"summary.txt"}));
      EXPECT_TRUE(namesIn(target).empty());
    } else {
      EXPECT_TRUE(namesIn(out).empty());
    }
  }
  EXPECT_NE(crashes->events[0].message.find("summary"), std::string::npos);
}

}  // namespace
}  // namespace vellora
