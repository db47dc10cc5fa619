// A text block of a PDF made by MuPDF, edited through its paragraph on the real engine stand-in:
// after every edit the module's mirror equals what a fresh "/LoadData" gives, undo and redo return
// to each state, and the saved file shows the edited text.
#include <cctype>
#include <filesystem>
#include <sstream>

#include "app/pdf/para/para.h"
#include "app/pdf/processor.h"
#include "app/tests/pdf/support/engine_test.h"
#include "app/tests/pdf/support/plain_element.h"

namespace vellora {
namespace {

class ParaEngineTest : public testing::EngineTest {
protected:
  // All the backend mirrors of the engine, as comparable text.
  static std::string mirror(const ParaBackend& backend) {
    std::ostringstream out;
    out << ui::toUtf8(backend.text()) << " | " << backend.alignment() << " " << backend.beginningStyle() << " |";
    for (const ParaChar& glyph : backend.glyphs()) out << " " << glyph.code << "/" << glyph.style << "/" << glyph.advance;
    out << " |";
    for (const ParaLineMetrics& line : backend.lines()) {
      out << " " << line.toString() << "/" << line.ascent << "/" << line.leading;
    }
    out << " |";
    for (int boundary : backend.wordBoundaries()) out << " " << boundary;
    return out.str();
  }
  // What the engine holds now, read afresh.
  std::string fresh(Para& para) {
    auto probe = std::make_shared<ParaBackend>(para, _probeAlive);
    ui::Future<void> loading = probe->init();
    EXPECT_TRUE(pumpUntil([&] { return loading.isCompleted(); }));
    return mirror(*probe);
  }
  bool settle(Para& para) {
    return pumpUntil([&] { return !para.backend().busy() && para.backend().queuedTasks() == 0; });
  }
  void type(Para& para, const std::u16string& text, int at) {
    para.updateWithTextEditingDelta(
        ui::TextEditingDelta::insertion(para.value().text, at, text,
                                        ui::TextSelection::collapsed(at + static_cast<int>(text.size()))),
        TextEditingDeltaSource::ime);
  }
  template <class T>
  T wait(ui::Future<T> future) {
    return awaitEngine(std::move(future));
  }

private:
  std::shared_ptr<bool> _probeAlive = std::make_shared<bool>(true);
};

TEST_F(ParaEngineTest, EditsKeepTheMirrorEqualToTheEngineThroughUndoAndRedo) {
  // The engine's faces, for the styles of the selection.
  host->on("/GetAvailableFontFamilies", [](const ui::Json&) { return ui::Json::parse(R"({"families": ["DejaVu Sans"]})"); });
  processor().init();
  const std::string path = dir.path("paragraph.pdf");
  orvane::testing::writePdf(path, {orvane::testing::PageSpec{}});  // "Hello" in Helvetica
  Editor& e = open(path, "", ElementRegistry{.contentDecoder = testing::decodePlain});
  ASSERT_TRUE(pumpUntil([&] { return e.loaded(); }));
  ASSERT_TRUE(e.success()) << e.failureText();
  show(e);
  PDFPage& page = *e.getPageAtIndex(0);
  wait(page.contentBucket->load());
  PDFElement* block = nullptr;
  for (PDFElement* element : page.contentBucket->elementsNow())
    if (element->properties["type"] == ui::Json("Text")) block = element;
  ASSERT_NE(block, nullptr);

  Para para(*block);
  wait(para.init());
  ASSERT_EQ(para.value().text, u"Hello");
  wait(para.onStartEdit());

  struct Step {
    const char* name;
    std::function<void()> edit;
    std::u16string text;
  } steps[] = {
      {"type at the end", [&] { type(para, u" brave new world", 5); }, u"Hello brave new world"},
      {"delete a word",
       [&] {
         para.updateWithTextEditingDelta(ui::TextEditingDelta::deletion(para.value().text, {6, 12}, ui::TextSelection::collapsed(6)),
                                         TextEditingDeltaSource::action);
       },
       u"Hello new world"},
      {"replace a selection",
       [&] {
         para.setSelection(ui::TextSelection{6, 9});
         para.updateWithTextEditingDelta(
             ui::TextEditingDelta::replacement(para.value().text, {6, 9}, u"old", ui::TextSelection::collapsed(9)),
             TextEditingDeltaSource::action);
       },
       u"Hello old world"},
      {"restyle a range",
       [&] {
         para.setSelection(ui::TextSelection{0, 5});
         para.setFontSize(30);
       },
       u"Hello old world"},
      {"type in the caret's own colour",
       [&] {
         para.setSelection(ui::TextSelection::collapsed(15));
         para.setColor(ui::Color(0xFFCC0000u));
         type(para, u"!", 15);
       },
       u"Hello old world!"},
      {"align", [&] { para.setAlign(ui::TextAlign::center); }, u"Hello old world!"},
  };
  std::vector<std::string> states{mirror(para.backend())};
  ASSERT_EQ(states[0], fresh(para));
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.edit();
    ASSERT_TRUE(settle(para));
    EXPECT_EQ(para.value().text, step.text);
    EXPECT_EQ(para.backend().text(), step.text);
    EXPECT_EQ(mirror(para.backend()), fresh(para));
    EXPECT_NE(mirror(para.backend()), states.back());
    states.push_back(mirror(para.backend()));
  }
  EXPECT_EQ(para.alignment(), "center");
  ASSERT_EQ(e.undoManager().undoStack().size(), std::size(steps));
  // The engine's style table names the restyled range's one style.
  para.setSelection(ui::TextSelection{0, 5});
  EXPECT_TRUE(pumpUntil([&] {
    const std::vector<PDFTextStyle> styles = para.selectedStyles();
    return styles.size() == 1 && styles[0].fontSize == 30 && styles[0].face && styles[0].face->name == "Helvetica";
  }));

  for (std::size_t i = std::size(steps); i > 0; --i) {
    SCOPED_TRACE("undo of " + std::string(steps[i - 1].name));
    wait(e.undoManager().undo());
    ASSERT_TRUE(settle(para));
    EXPECT_EQ(mirror(para.backend()), states[i - 1]);
    EXPECT_EQ(para.value().text, para.backend().text());
  }
  for (std::size_t i = 1; i <= std::size(steps); ++i) {
    SCOPED_TRACE("redo of " + std::string(steps[i - 1].name));
    wait(e.undoManager().redo());
    ASSERT_TRUE(settle(para));
    EXPECT_EQ(mirror(para.backend()), states[i]);
  }
  wait(para.onEndEdit());
  EXPECT_FALSE(para.disabled);

  // Saved, the file's text is the edited one.
  const std::string copy = dir.path("paragraph-edited.pdf");
  ASSERT_TRUE(wait(e.save(copy)));
  const orvane::testing::ReadPage saved = orvane::testing::readPage(copy, 0);
  // The block flows into its width; MuPDF reads it back line by line.
  std::string text;
  for (char32_t c : saved.text) {
    if (c != U' ' && c != U'\n') text += ui::codePointToUtf8(c);
  }
  EXPECT_EQ(text, "Hellooldworld!");
  // Another reader draws the same text.
  std::string drawn;
  for (char c : orvane::testing::mutoolText(copy, 0)) {
    if (!std::isspace(static_cast<unsigned char>(c))) drawn += c;  // a page ends in a form feed
  }
  EXPECT_EQ(drawn, "Hellooldworld!");
  noCrashReports();
  awaitEngine(processor().close());
}

}  // namespace
}  // namespace vellora
