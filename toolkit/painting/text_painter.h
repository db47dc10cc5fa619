// Lays out and paints a paragraph of styled text with Pango (HarfBuzz shaping, fontconfig
// fallback, bidi). Every text position in this interface counts UTF-16 code units; Pango's UTF-8
// byte indices stay inside.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/painting/canvas.h"
#include "toolkit/painting/text_style.h"

namespace ui {

enum class TextAffinity { upstream, downstream };

struct TextPosition {
  int offset = 0;
  TextAffinity affinity = TextAffinity::downstream;
  bool operator==(const TextPosition&) const = default;
};

struct TextBox {
  double left, top, right, bottom;
  TextDirection direction;
  Rect toRect() const { return {left, top, right, bottom}; }
};

struct LineMetrics {
  bool hardBreak;
  double ascent, descent;
  double height;
  double width;
  double left;
  double baseline;  // from the top of the paragraph
  int lineNumber;
  int startIndex, endIndex;  // UTF-16, end excludes the line break
};

enum class TextBaseline { alphabetic, ideographic };

class TextPainter {
public:
  struct Props {
    TextSpan text;
    TextAlign textAlign = TextAlign::start;
    TextDirection textDirection = TextDirection::ltr;
    std::optional<int> maxLines;
    // Shown at the end of the last line when text is cut by maxLines or width (TextOverflow::ellipsis).
    bool ellipsis = false;
    double textScaleFactor = 1;
  };

  TextPainter();
  explicit TextPainter(Props props);
  ~TextPainter();
  TextPainter(TextPainter&&) noexcept;
  TextPainter& operator=(TextPainter&&) noexcept;

  const Props& props() const { return _props; }
  void setProps(Props props);

  // Lays the text out for a width between the two; must run before any query below.
  void layout(double minWidth = 0, double maxWidth = kInfinity);

  double width() const { return _size.width; }
  double height() const { return _size.height; }
  Size size() const { return _size; }
  double minIntrinsicWidth() const;  // the widest word
  double maxIntrinsicWidth() const;  // the text on lines broken only at hard breaks
  bool didExceedMaxLines() const { return _exceeded; }
  double computeDistanceToActualBaseline(TextBaseline baseline) const;
  std::vector<LineMetrics> computeLineMetrics() const;

  // The top of the caret before the character at `position`, and its height.
  Offset getOffsetForCaret(TextPosition position) const;
  double getFullHeightForCaret(TextPosition position) const;
  // Rectangles covering the UTF-16 range [start, end), one or more per line.
  std::vector<TextBox> getBoxesForSelection(int start, int end) const;
  TextPosition getPositionForOffset(Offset offset) const;
  // The word around `offset` as a UTF-16 range [first, second).
  std::pair<int, int> getWordBoundary(int offset) const;

  void paint(Canvas& canvas, Offset offset) const;

  // Length of the plain text in UTF-16 code units.
  int length() const;

private:
  struct Impl;
  void ensureLayout() const;
  Props _props;
  std::unique_ptr<Impl> _impl;
  Size _size;
  bool _exceeded = false;
};

}  // namespace ui
