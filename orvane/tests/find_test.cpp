// Find: results in document order with their context, progress, case, stop, a new search replacing
// the old one, and choosing a result.
#include "engine_harness.h"
#include "pdf_factory.h"

#include <cmath>
#include <map>

namespace orvane::testing {
namespace {

class FindTest : public OpenDocumentTest {
 protected:
  // Pages with a title line and body lines "<n> The quick brown fox jumps over the lazy dog, ...".
  void openBody(int pages, int lines) {
    std::vector<PageSpec> specs = letterPages(pages);
    for (PageSpec& spec : specs) spec.extraLines = lines;
    openDocument(specs);
  }
  void start(const std::string& text, bool caseSensitive = false) {
    _client->send({{"_name", "/Find.Stop"}});
    _client->send({{"_name", "/Find.Start"}, {"text", text}, {"caseSensitive", caseSensitive}, {"contextLength", 48}});
  }
  // The progress events up to the one that ends the search.
  std::vector<Json> progressUntilDone() {
    std::vector<Json> progress;
    for (;;) {
      Json event = _client->event("/Find.Progress");
      progress.push_back(event);
      if (event["finded"] == event["total"]) return progress;
    }
  }
  // The events named `name` that arrived since the last call.
  std::vector<Json> newEvents(const std::string& name) {
    std::vector<Json> out;
    const auto& messages = _client->messages();
    for (size_t i = _seen[name]; i < messages.size(); ++i) {
      if (messages[i].value("_name", std::string()) == name) out.push_back(messages[i]);
    }
    _seen[name] = messages.size();
    return out;
  }
  std::vector<Json> results() { return newEvents("/Find.Result"); }

  std::map<std::string, size_t> _seen;
};

TEST_F(FindTest, ResultsComeInDocumentOrderWithTheirContext) {
  openBody(3, 2);
  start("brown");
  std::vector<Json> progress = progressUntilDone();
  ASSERT_EQ(progress.size(), 3u);
  for (size_t i = 0; i < progress.size(); ++i) {
    EXPECT_EQ(progress[i]["finded"], i + 1);
    EXPECT_EQ(progress[i]["total"], 3);
  }
  std::vector<Json> found = results();
  ASSERT_EQ(found.size(), 6u);
  for (size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(found[i].dump());
    EXPECT_EQ(found[i]["index"], i);
    EXPECT_EQ(found[i]["pageIndex"], i / 2);
    EXPECT_EQ(found[i]["text"], "brown");
    EXPECT_EQ(found[i]["post"].get<std::string>().substr(0, 16), " fox jumps over ");
    EXPECT_EQ(found[i]["post"].get<std::string>().size(), 48u);
    const std::string pre = found[i]["pre"];
    EXPECT_EQ(pre.substr(pre.size() - 10), "The quick ");
  }
  // The first body line follows the page's title line on the first page: 48 characters reach it.
  EXPECT_EQ(found[0]["pre"].get<std::string>(), "Page 1 0 The quick ");
  EXPECT_EQ(found[1]["pre"].get<std::string>().size(), 48u);
}

TEST_F(FindTest, CaseIsIgnoredUnlessAsked) {
  openBody(2, 1);
  struct Case {
    const char* text;
    bool caseSensitive;
    size_t expected;
  };
  for (const Case& c : {Case{"BROWN", false, 2}, Case{"BROWN", true, 0}, Case{"The", true, 2},
                        Case{"the", true, 4}, Case{"the", false, 6}, Case{"over the lazy", false, 2}}) {
    SCOPED_TRACE(std::string(c.text) + (c.caseSensitive ? " (case)" : ""));
    start(c.text, c.caseSensitive);
    progressUntilDone();
    EXPECT_EQ(results().size(), c.expected);
  }
}

TEST_F(FindTest, StopEndsASearchAndANewSearchReplacesIt) {
  openBody(300, 4);
  start("fox");
  _client->send({{"_name", "/Find.Stop"}});
  // A request after the stop: every event of the stopped search came before its reply.
  _client->request({{"_name", "/Selection.IsEmpty"}});
  std::vector<Json> progress = newEvents("/Find.Progress");
  // Stopped before the first page, or some way through.
  if (!progress.empty()) {
    EXPECT_LT(progress.back()["finded"].get<int>(), 300);
  }
  results();

  start("lazy");
  start("jumps");
  progressUntilDone();
  // The replaced search's results come first, fewer than a whole search would give; then the new
  // search's, numbered from 0.
  std::vector<Json> found = results();
  ASSERT_GE(found.size(), 1200u);
  const size_t replaced = found.size() - 1200;
  EXPECT_LT(replaced, 1200u);
  for (size_t i = 0; i < replaced; ++i) EXPECT_EQ(found[i]["text"], "lazy");
  for (size_t i = replaced; i < found.size(); ++i) {
    EXPECT_EQ(found[i]["text"], "jumps");
    EXPECT_EQ(found[i]["index"], i - replaced);
  }
}

TEST_F(FindTest, ChoosingAResultHighlightsItAndScrollsToIt) {
  openBody(3, 2);
  _client->send({{"_name", "/DidChangeView"}, {"target", ""}, {"zoom", 1}, {"pixelRatio", 1}, {"width", 900},
                 {"height", 700}, {"x", 0}, {"y", 0}});
  start("brown");
  progressUntilDone();
  ASSERT_EQ(results().size(), 6u);

  _client->send({{"_name", "/Find.Select"}, {"index", 4}});
  Json scroll = _client->event("setScrollPosition");
  // The hit on the third page, centred in the view: its page starts 2 * 1074 units down.
  EXPECT_GT(scroll["y"].get<double>(), 2 * 1074.0);
  EXPECT_LT(scroll["y"].get<double>(), 3 * 1074.0);
  EXPECT_EQ(_client->event("/Find.SelectionChanged")["index"], 4);

  // Once the view is there, the hit is tinted.
  const double y = scroll["y"];
  _client->send({{"_name", "/DidChangeView"}, {"target", ""}, {"zoom", 1}, {"pixelRatio", 1}, {"width", 900},
                 {"height", 700}, {"x", 0}, {"y", y}});
  FramePtr frame;
  for (int i = 0; i < 10; ++i) {
    frame = _client->frame();
    ASSERT_NE(frame, nullptr);
    // The frame's corner lies on a whole pixel.
    if (std::abs(Json::parse(OrvaneFrame_GetMetrics(frame.get()))["y"].get<double>() - y) <= 0.5) break;
  }
  int tinted = 0;
  for (int py = 300; py < 400; ++py) {
    for (int px = 0; px < 900; ++px) {
      const uint32_t pixel = pixelAt(frame.get(), px, py);
      if ((pixel & 0xff) < 0x60 && ((pixel >> 16) & 0xff) > 0xf0) ++tinted;
    }
  }
  EXPECT_GT(tinted, 50) << "no orange tint around the middle of the view";

  // Results that are not there change nothing.
  _client->send({{"_name", "/Find.Select"}, {"index", 6}});
  _client->send({{"_name", "/Find.Select"}, {"index", -1}});
  newEvents("/Find.SelectionChanged");
  _client->request({{"_name", "/Selection.IsEmpty"}});
  EXPECT_TRUE(newEvents("/Find.SelectionChanged").empty());
}

}  // namespace
}  // namespace orvane::testing
