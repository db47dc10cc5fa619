// A text block on the scripted engine: an editor with one page whose content bucket holds one text
// item, and a stand-in of the engine's paragraph that keeps the block's text, styles and undo
// history and answers the paragraph messages with full replies (one line per line feed, glyphs 10
// units wide). Replies to "/Edit" can be held back to play a slow engine.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/base/json_ex.h"
#include "app/pdf/editor.h"
#include "app/pdf/para/para.h"
#include "app/pdf/processor.h"
#include "app/tests/pdf/support/editor_fixture.h"
#include "app/tests/pdf/support/plain_element.h"

namespace vellora::testing {

// Plays the engine's side of one text block and builds a Para on top of it. A test sets the
// scripted text and opens the block; Para's messages then reach the handlers that
// answerAsParagraph installs, which read or change the one ScriptedParagraph the fixture owns. An
// edit is answered with the full new state, while undo and redo answer only with a rectangle and a
// selection, so the text has to be fetched again with "/LoadData". The handlers hold a reference
// to the paragraph, so it must outlive their use.
class ScriptedParagraph {
public:
  static constexpr double kAdvance = 10, kHeight = 20, kAscent = 16, kLeading = 4;
  // These indexes stand for a kind of change, not its values: text inserted by a command with a
  // font name gets 9, a range restyled by UPDATE gets 5, whatever size or colour was asked for.
  static constexpr int kCaretStyle = 9, kRestyled = 5;

  // The part that undo and redo restore. Styles run parallel to the text, one index per UTF-16
  // unit, and an edit must keep both the same length.
  struct State {
    std::u16string text;
    std::vector<int> styles;
    std::string alignment = "left";
  };

  State state;
  Rect rect = Rect::fromLTRB(100, 200, 400, 260);
  int beginningStyle = 0;
  // Undo history of the engine: every "/Edit" is one step, even one that changes nothing.
  std::vector<std::pair<State, State>> history;
  // Number of steps now applied: entries before this index can be undone, those from it on can be
  // redone.
  std::size_t done = 0;

  void setText(const std::u16string& text, int style = 1) {
    state.text = text;
    state.styles.assign(text.size(), style);
  }

  ui::Json reply() const {
    ui::Json codes = ui::Json::array(), styles = ui::Json::array(), advances = ui::Json::array();
    for (std::size_t i = 0; i < state.text.size(); ++i) {
      codes.push_back(static_cast<int>(state.text[i]));
      styles.push_back(state.styles[i]);
      advances.push_back(kAdvance);
    }
    ui::Json lines = ui::Json::array();
    const int n = static_cast<int>(state.text.size());
    int start = 0;
    // Runs one step past the last character so that the end of the text closes the last line. For
    // "ab", a line feed and "cd" this gives 0..3 with a hard break and 3..5 without.
    for (int i = 0; i <= n; ++i) {
      if (i == n || state.text[i] == u'\n') {
        const int end = i == n ? n : i + 1;
        // An empty text still gets one line, 0..0, but a text ending in a line feed gets no empty
        // line after it.
        if (end > start || lines.empty()) {
          lines.push_back(ui::Json::object({{"start", start}, {"end", end}, {"left", 0.0}, {"width", (end - start) * kAdvance},
                                            {"height", kHeight}, {"ascent", kAscent}, {"descent", 4.0},
                                            {"leading", kLeading}, {"hardBreak", i < n}}));
        }
        start = end;
      }
    }
    ui::Json words = ui::Json::array();
    for (int i = 0; i <= n; ++i) {
      // The checks for 0 and n come first to keep both index reads inside the text. A boundary
      // lies where a space meets a non-space: "ab cd" gives 0, 2, 3 and 5.
      const bool edge = i == 0 || i == n || (state.text[i - 1] == u' ') != (state.text[i] == u' ');
      if (edge) words.push_back(i);
    }
    ui::Json delta = ui::Json::object({{"type", "FULL"},
                                       {"chars", ui::Json::object({{"codes", codes}, {"styles", styles}, {"advances", advances}})},
                                       {"lines", lines},
                                       {"wordBoundaries", words}});
    return ui::Json::object(
        {{"props", ui::Json::object({{"rect", JSONRect::toJSON(rect)}})},
         {"para", ui::Json::object({{"inited", true}, {"alignment", state.alignment}, {"beginningStyle", beginningStyle},
                                    {"delta", delta}})}});
  }

  // Applies an edit command as the engine does (offsets clamped; REPLACE without "end" runs to
  // the end of the text) and takes its undo step.
  ui::Json edit(const ui::Json& command) {
    const State before = state;
    const std::string name = command["name"].stringOr("");
    const int n = static_cast<int>(state.text.size());
    auto clampTo = [](std::int64_t v, int lo, int hi) { return static_cast<int>(std::clamp<std::int64_t>(v, lo, hi)); };
    if (name == "DELETE" || name == "INSERT" || name == "REPLACE") {
      // The start is clamped to the text and the end to start..n, so a reversed or overlong range
      // stays inside: deleting 5..9 from six characters removes 5..6.
      const int s = clampTo(command["start"].intOr(0), 0, n);
      int e = s;
      if (name == "DELETE") e = clampTo(command["end"].intOr(0), s, n);
      if (name == "REPLACE") e = command.contains("end") ? clampTo(command["end"].intOr(0), s, n) : n;
      std::u16string inserted;
      for (const ui::Json& code : command["codes"].isArray() ? command["codes"].asArray() : ui::Json::Array{})
        inserted.push_back(static_cast<char16_t>(code.intOr(0)));
      // Chosen before the erase below, because a replacement at 0 copies the style of the very
      // glyph it removes. Elsewhere the glyph on the left gives the style, and in an empty block
      // the beginning style.
      int style = s > 0 ? state.styles[s - 1] : n > 0 ? state.styles[0] : beginningStyle;
      if (command.contains("fontName")) style = kCaretStyle;
      state.text.replace(s, e - s, inserted);
      state.styles.erase(state.styles.begin() + s, state.styles.begin() + e);
      state.styles.insert(state.styles.begin() + s, inserted.size(), style);
    } else if (command.contains("alignment")) {
      // An alignment command is named UPDATE too, so it is recognised by its key before the range
      // branch, where its missing offsets would give 0..0 and the change would be lost.
      state.alignment = command["alignment"].stringOr("left");
    } else if (name == "UPDATE") {
      const int s = clampTo(command["start"].intOr(0), 0, n);
      // A negative end means the rest of the text. An end of 4 with start 1 restyles glyphs 1, 2
      // and 3.
      const std::int64_t end = command["end"].intOr(0);
      const int e = end < 0 ? n : clampTo(end, s, n);
      for (int i = s; i < e; ++i) state.styles[i] = kRestyled;
    }
    // An edit after an undo drops the steps that could still be redone, since they no longer
    // follow from the current state.
    history.resize(done);
    history.emplace_back(before, state);
    done = history.size();
    return reply();
  }

  // Undo moves the index back and takes that entry's earlier state; redo takes the later state and
  // moves on. At either end it answers with a failure and changes nothing. With d and e typed
  // after "abc", undo reads entry 1 and gives "abcd" with the selection at 4.
  ui::Json step(bool redo) {
    if (redo ? done >= history.size() : done == 0) return ui::Json::object({{"_success", false}, {"_error", "nothing"}});
    state = redo ? history[done++].second : history[--done].first;
    const int caret = static_cast<int>(state.text.size());
    return ui::Json::object(
        {{"data", ui::Json::object({{"props", ui::Json::object({{"rect", JSONRect::toJSON(rect)}})},
                                    {"para", ui::Json::object({{"selection", ui::Json::object({{"start", caret}, {"end", caret}})}})}})}});
  }
};

// Scripts `engine` as the engine behind one text block `blockId` holding `paragraph`, with two faces.
inline void answerAsParagraph(FakeEngine& engine, ScriptedParagraph& paragraph, std::int64_t blockId) {
  engine.answer("/IsAvailableFacesInited", ui::Json::object({{"inited", true}}));
  engine.answer("/LoadAvailableFaces",
                ui::Json::parse(R"({"faces": [{"family": "Helvetica", "name": "Helvetica"},
                                              {"family": "Helvetica", "name": "Helvetica-Bold", "bold": true}]})"));
  engine.answerWith("/Load", [&paragraph, blockId](const ui::Json& request) {
    ui::Json list = ui::Json::array();
    if (request["_handler"] == ui::Json("CONTENT")) {
      list.push_back(ui::Json::object({{"id", blockId}, {"rect", JSONRect::toJSON(paragraph.rect)}, {"type", "Text"}}));
    }
    return ui::Json::object({{"data", list}});
  });
  engine.answerWith("/LoadData", [&paragraph](const ui::Json&) { return ui::Json::object({{"data", paragraph.reply()}}); });
  engine.answerWith("/Edit", [&paragraph](const ui::Json& request) {
    return ui::Json::object({{"data", paragraph.edit(request["command"])}});
  });
  engine.answerWith("/Undo", [&paragraph](const ui::Json&) { return paragraph.step(false); });
  engine.answerWith("/Redo", [&paragraph](const ui::Json&) { return paragraph.step(true); });
  engine.answer("/StartEdit", ui::Json::object());
  engine.answer("/EndEdit", ui::Json::object({{"generatedNewUndo", false}}));
  engine.answer("/StartResize", ui::Json::object());
  engine.answer("/Delete", ui::Json::object());
  // The size encodes the index, so a test can tell from it which style a glyph has: style 1 gives
  // 11, style 9 gives 19 in the bold face.
  engine.answerWith("/Style.Load", [](const ui::Json& request) {
    const std::int64_t index = request["styleIndex"].intOr(0);
    const char* face = index == ScriptedParagraph::kCaretStyle ? "Helvetica-Bold" : "Helvetica";
    return ui::Json::object({{"style", ui::Json::object({{"faceName", face},
                                                         {"fontSize", static_cast<double>(10 + index)},
                                                         {"fillColor", 0xFF000000LL}})}});
  });
}

class ParaTest : public EditorTest {
protected:
  static constexpr std::int64_t kBlockId = 31;

  ParaTest() {
    processor().init();
    app.pump();
    answerAsParagraph(engine, paragraph, kBlockId);
    app.await(faceManager().ensureLoaded());
    elements.contentDecoder = decodePlain;
  }
  ~ParaTest() override { para.reset(); }

  // The block's paragraph, made once the page's content has loaded; `text` is what the engine holds.
  Para& open(const std::u16string& text, bool loadIt = true) {
    // The engine's text must be in place before init reads it. Without `loadIt` the Para stays
    // unloaded, so a test can still change the styles or silence "/LoadData".
    paragraph.setText(text);
    _released = 0;
    editor = &loaded(FakeEngine::pages(1));
    frame(*editor);
    app.pump();
    Bucket& bucket = *editor->getPageAtIndex(0)->contentBucket;
    app.await(bucket.load());
    block = bucket.elementsNow().at(0);
    para = std::make_unique<Para>(*block);
    if (loadIt) app.await(para->init());
    app.pump();
    return *para;
  }
  Para& editing(const std::u16string& text) {
    Para& p = open(text);
    app.await(p.onStartEdit());
    return p;
  }
  UndoManager& undo() { return editor->undoManager(); }

  // Types `text` as the input method does, at the caret or where the input method's own caret is.
  void type(const std::u16string& text, std::optional<int> where = std::nullopt) {
    const ui::TextEditingValue& v = para->value();
    // While edits are held back the Para's caret lags behind, so a second insertion must name its
    // place: after d at 3, e goes in at 4 although the selection still says 3.
    const int at = where ? *where : v.selection.start();
    const int caret = at + static_cast<int>(text.size());
    para->updateWithTextEditingDelta(
        ui::TextEditingDelta::insertion(v.text, at, text, ui::TextSelection::collapsed(caret)), TextEditingDeltaSource::ime);
  }
  std::vector<ui::Json> commands() {
    std::vector<ui::Json> out;
    for (const ui::Json& r : engine.requests("/Edit")) out.push_back(r["command"]);
    return out;
  }
  // Holds the engine's answers to "/Edit" back until `release`.
  void holdEdits() { engine.silence("/Edit"); }
  // Answers the oldest held "/Edit" as the engine would.
  void releaseEdit() {
    // Requests are counted from the first one recorded, so holding must start before the block's
    // first edit. The command changes the scripted paragraph only now, and "_to" pairs the answer
    // with its request.
    const std::vector<ui::Json> edits = engine.requests("/Edit");
    ASSERT_LT(_released, edits.size());
    const ui::Json& request = edits[_released++];
    ui::Json answer = ui::Json::object({{"_name", "RE:/Edit"}, {"_to", request["_id"]}, {"data", paragraph.edit(request["command"])}});
    engine.emit(answer);
    app.pump();
  }
  void advance(std::chrono::milliseconds d) {
    app.loop().advance(d);
    app.pump();
  }
  bool warned(const std::string& text) const { return printedContains(text); }
  std::vector<std::string> undoLabels() const {
    std::vector<std::string> out;
    for (const UndoAction& a : editor->undoManager().undoStack()) out.push_back(a.label);
    return out;
  }
  std::vector<std::string> redoLabels() const {
    std::vector<std::string> out;
    for (const UndoAction& a : editor->undoManager().redoStack()) out.push_back(a.label);
    return out;
  }

  ScriptedParagraph paragraph;
  Editor* editor = nullptr;
  PDFElement* block = nullptr;
  std::unique_ptr<Para> para;

private:
  std::size_t _released = 0;
};

}  // namespace vellora::testing
