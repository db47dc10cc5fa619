// One editable text block: its glyphs (one per UTF-16 code unit) with their styles and advances,
// laid out into lines in page units, with its word boundaries and its own undo history. A block
// taken from a page keeps the page's own line breaks until its width or text changes; from then on
// its text flows into its width and its height follows the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

struct ParaGlyph {
  char16_t code = 0;
  int style = 0;         // index into the document's style table
  double advance = 0;    // page units
  int font = -1;         // the font book's font that draws it; -1 draws nothing
  int gid = -1;          // its glyph in that font; -1 draws nothing
  bool operator==(const ParaGlyph&) const = default;
};

struct ParaLine {
  int start = 0, end = 0;  // code units, end exclusive
  double left = 0;         // from the block's left edge
  double width = 0, height = 0, ascent = 0, descent = 0, leading = 0;
  bool hardBreak = false;
  bool operator==(const ParaLine&) const = default;
};

struct ParaBox {
  double left = 0, top = 0, right = 0, bottom = 0;
  double width() const { return right - left; }
  double height() const { return bottom - top; }
  bool operator==(const ParaBox&) const = default;
};

// What the layout needs to know of a style, in page units.
struct StyleMetrics {
  double ascent = 0, descent = 0, size = 0;
};

class StyleMetricsSource {
 public:
  virtual ~StyleMetricsSource() = default;
  virtual StyleMetrics metrics(int style) = 0;
};

// The selection to show after an undo or redo.
struct ParaSelection {
  int start = 0, end = 0;
};

class Paragraph {
 public:
  // A block as the page shows it: `lines` hold the page's own breaks and their metrics, `rect`
  // their box. `lineGap` is the distance of baselines over the font size.
  Paragraph(StyleMetricsSource& metrics, std::vector<ParaGlyph> glyphs, std::vector<ParaLine> lines, ParaBox rect,
            int beginningStyle, double lineGap);
  // A new block that flows into the width of `rect` from its top-left corner.
  Paragraph(StyleMetricsSource& metrics, std::vector<ParaGlyph> glyphs, ParaBox rect, int beginningStyle,
            std::string alignment);

  const std::vector<ParaGlyph>& glyphs() const { return _glyphs; }
  const std::vector<ParaLine>& lines() const { return _lines; }
  const std::vector<int>& wordBoundaries() const { return _wordBoundaries; }
  const ParaBox& rect() const { return _rect; }
  const std::string& alignment() const { return _alignment; }
  int beginningStyle() const { return _beginningStyle; }
  // The distance of baselines over the font size, for lines it breaks itself.
  double lineGap() const { return _lineGap; }
  std::u16string text() const;
  // Whether the page's own glyphs still show it as it is: nothing done since it was read from the
  // page or written into it, or everything undone.
  bool original() const;
  // The page's content now holds the block as it is; or, for a block taken out of the content,
  // holds none of it.
  void markWritten();
  void markUnwritten() { _written.reset(); }
  // Where the first baseline of a line lies below the block's top.
  double baselineOf(size_t line) const;

  // One undo step: glyphs [start, end) become `inserted`; then, when given, the alignment and the
  // style of an empty block. Offsets must be valid.
  void edit(int start, int end, std::vector<ParaGlyph> inserted, std::optional<std::string> alignment = {},
            std::optional<int> beginningStyle = {});
  // An edit that changes nothing still takes its step, so that undo entries stay one to one.
  void emptyStep();

  // Moves or resizes without an undo step; a new width makes the text flow into it.
  void setRect(const ParaBox& rect);
  // The rect changes between these become one step; `endResize` tells whether it made one.
  void startResize();
  bool endResize();

  bool canUndo() const { return _done > 0; }
  bool canRedo() const { return _done < _history.size(); }
  std::optional<ParaSelection> undo();
  std::optional<ParaSelection> redo();

 private:
  struct State {
    std::vector<ParaGlyph> glyphs;  // the changed range only
    std::string alignment;
    int beginningStyle = 0;
    ParaBox rect;
    bool flowing = false;
  };
  struct Step {
    int start = 0;
    State before, after;
  };
  State capture(int start, int end) const;
  void restore(int start, int replaced, const State& state);
  void record(Step step);
  void placeFrame(const ParaBox& rect);
  void layOut();
  void flow();
  void wordBreaks();

  StyleMetricsSource& _metrics;
  std::vector<ParaGlyph> _glyphs;
  std::vector<ParaLine> _lines;
  std::vector<int> _wordBoundaries;
  ParaBox _rect;
  std::string _alignment = "left";
  int _beginningStyle = 0;
  double _lineGap = 1.2;
  // The page's own line breaks, relative to the block's top-left corner.
  std::vector<ParaLine> _pageLines;
  bool _flowing = false;
  // What the page's content shows of the block, when it shows it.
  struct Written {
    std::vector<ParaGlyph> glyphs;
    std::vector<ParaLine> lines;
    ParaBox rect;
  };
  std::optional<Written> _written;

  std::vector<Step> _history;
  size_t _done = 0;
  std::optional<Step> _resize;
};

}  // namespace orvane
