/*
 * Lays out a tree of styled text with Pango, answers caret, selection and hit-test queries about
 * it, and draws it. ensureLayout turns the props into an Impl on first need, and setProps throws
 * that Impl away. layout() then fixes the width and the number of visible lines, which line
 * metrics, selection boxes and clipping read, so it has to run before them. Callers count in
 * UTF-16 units while Pango counts in UTF-8 bytes, so positions cross over through the two index
 * maps in Impl.
 */
#include "toolkit/painting/text_painter.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

double fromPango(int v) { return double(v) / PANGO_SCALE; }
// Pango measures in integers of 1/1024 unit, so 0.5 becomes 512; rounding to the nearest keeps the
// error within half a step.
int toPango(double v) { return int(std::lround(v * PANGO_SCALE)); }

template <class T, void (*Free)(T*)>
struct GDeleter {
  void operator()(T* p) const { Free(p); }
};
// g_object_unref takes an untyped pointer, so these typed wrappers give it the signature that
// GDeleter expects.
void unrefObject(PangoLayout* p) { g_object_unref(p); }
void unrefContext(PangoContext* p) { g_object_unref(p); }
using LayoutPtr = std::unique_ptr<PangoLayout, GDeleter<PangoLayout, unrefObject>>;
using ContextPtr = std::unique_ptr<PangoContext, GDeleter<PangoContext, unrefContext>>;

// Returns a description that the caller must free. The absolute size is in device units rather
// than points, so a font size of 14 is not multiplied by a resolution.
PangoFontDescription* fontFor(const TextStyle& s, double scale) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, s.fontFamily.value_or("sans-serif").c_str());
  pango_font_description_set_absolute_size(d, s.fontSize.value_or(14) * scale * PANGO_SCALE);
  pango_font_description_set_weight(d, PangoWeight(int(s.fontWeight.value_or(FontWeights::normal))));
  pango_font_description_set_style(d, s.italic.value_or(false) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}

// Covers the bytes from `start` up to but not including `end`. The list takes ownership of the
// attribute, so callers must not free it.
void insert(PangoAttrList* list, PangoAttribute* a, int start, int end) {
  a->start_index = unsigned(start);
  a->end_index = unsigned(end);
  pango_attr_list_insert(list, a);
}

// Adds the attributes of `span` (under the inherited `style`) and returns the end byte.
int addSpan(PangoAttrList* list, const TextSpan& span, const TextStyle& inherited, int start, double scale) {
  TextStyle s = inherited.merge(span.style);
  int end = start + int(span.text.size());
  // A span without text of its own adds no attributes, but its style still reaches its children
  // below.
  if (end > start) {
    PangoFontDescription* d = fontFor(s, scale);
    // The attribute keeps its own copy of the description, which is why it can be freed right
    // after.
    insert(list, pango_attr_font_desc_new(d), start, end);
    pango_font_description_free(d);
    Color c = s.color.value_or(Colors::black);
    // Multiplying by 257 stretches 8 bits to 16 exactly: 0 stays 0 and 255 becomes 65535.
    insert(list, pango_attr_foreground_new(guint16(c.red() * 257), guint16(c.green() * 257), guint16(c.blue() * 257)),
           start, end);
    // Pango reads an alpha of 0 as "unset" and draws opaque; 1 of 65535 draws nothing visible.
    insert(list, pango_attr_foreground_alpha_new(std::max<guint16>(1, guint16(c.alpha() * 257))), start, end);
    if (s.height)
      insert(list, pango_attr_line_height_new_absolute(toPango(*s.height * s.fontSize.value_or(14) * scale)), start, end);
    if (s.letterSpacing && *s.letterSpacing != 0)
      insert(list, pango_attr_letter_spacing_new(toPango(*s.letterSpacing * scale)), start, end);
    auto deco = s.decoration.value_or(TextDecoration::none);
    const auto decoStyle = s.decorationStyle.value_or(TextDecorationStyle::solid);
    if (deco == TextDecoration::underline) {
      // Pango draws no dotted or dashed lines: those stay solid.
      const PangoUnderline kind = decoStyle == TextDecorationStyle::doubleLine ? PANGO_UNDERLINE_DOUBLE
                                  : decoStyle == TextDecorationStyle::wavy  ? PANGO_UNDERLINE_ERROR
                                                                            : PANGO_UNDERLINE_SINGLE;
      // Without a decoration colour the line takes the colour of the text.
      insert(list, pango_attr_underline_new(kind), start, end);
      if (s.decorationColor) {
        const Color d = *s.decorationColor;
        insert(list, pango_attr_underline_color_new(guint16(d.red() * 257), guint16(d.green() * 257), guint16(d.blue() * 257)),
               start, end);
      }
    }
    if (deco == TextDecoration::lineThrough) {
      insert(list, pango_attr_strikethrough_new(TRUE), start, end);
      if (s.decorationColor) {
        const Color d = *s.decorationColor;
        insert(list,
               pango_attr_strikethrough_color_new(guint16(d.red() * 257), guint16(d.green() * 257), guint16(d.blue() * 257)),
               start, end);
      }
    }
    // A fully transparent background is left out altogether, so the alpha of 0 that Pango reads as
    // unset never reaches it.
    if (s.backgroundColor && s.backgroundColor->alpha() > 0) {
      const Color b = *s.backgroundColor;
      insert(list, pango_attr_background_new(guint16(b.red() * 257), guint16(b.green() * 257), guint16(b.blue() * 257)),
             start, end);
      insert(list, pango_attr_background_alpha_new(guint16(b.alpha() * 257)), start, end);
    }
  }
  // Each child starts at the byte where the one before it ended. This order, own text first and
  // then the children, has to match the order in which the plain text is joined.
  for (const auto& child : span.children) end = addSpan(list, child, s, end, scale);
  return end;
}

// Copies the span tree with every text made valid UTF-8, so byte offsets stay consistent.
TextSpan sanitized(const TextSpan& span) {
  TextSpan r{.text = {}, .style = span.style, .children = {}};
  // Returns a newly allocated string even when the text was valid already, so it is freed in every
  // case.
  gchar* valid = g_utf8_make_valid(span.text.data(), gssize(span.text.size()));
  r.text = valid;
  g_free(valid);
  for (const auto& c : span.children) r.children.push_back(sanitized(c));
  return r;
}

}  // namespace

// Everything derived from one set of props. The maps and the layout describe the same `text`, so
// none of them may be replaced alone.
struct TextPainter::Impl {
  ContextPtr context;
  LayoutPtr layout;
  std::string text;
  std::vector<int> u16ToByte;  // size: UTF-16 length + 1
  std::vector<int> byteToU16;  // size: byte length + 1; bytes inside a character map to its start
  int visibleLines = 0;
  double visibleHeight = 0;
  bool clipToHeight = false;
  // Filled on first request. They do not depend on the widths given to layout(), so they last
  // until the Impl is dropped.
  mutable std::optional<double> minIntrinsic, maxIntrinsic;

  // Out-of-range positions are clamped to the start or end of the text instead of failing.
  int byteOf(int u16) const { return u16ToByte[std::clamp(u16, 0, int(u16ToByte.size()) - 1)]; }
  int u16Of(int byte) const { return byteToU16[std::clamp(byte, 0, int(byteToU16.size()) - 1)]; }

  // Walks the text one character at a time, taking the length from its lead byte; this relies on
  // the text being valid UTF-8. Characters of four bytes take two UTF-16 units, and both units map
  // to the first byte. For characters of 1, 2 and 4 bytes in a row, u16ToByte becomes 0, 1, 3, 3,
  // 7 and byteToU16 becomes 0, 1, 1, 2, 2, 2, 2, 4.
  void buildIndexMaps() {
    u16ToByte.clear();
    byteToU16.assign(text.size() + 1, 0);
    int u16 = 0;
    for (std::size_t i = 0; i < text.size();) {
      auto lead = static_cast<unsigned char>(text[i]);
      int len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      int units = len == 4 ? 2 : 1;
      for (int k = 0; k < len && i + k < text.size(); ++k) byteToU16[i + k] = u16;
      for (int k = 0; k < units; ++k) u16ToByte.push_back(int(i));
      u16 += units;
      i += len;
    }
    // The extra last entry in both maps lets the position after the final character be converted
    // too.
    u16ToByte.push_back(int(text.size()));
    byteToU16[text.size()] = u16;
  }

  double lineWidthLimit(double available) const {
    // Pango takes -1 as no width limit.
    return std::isfinite(available) ? available : -1;
  }

  // Works on a copy, so the width, wrapping and ellipsis that layout() set on the real one are
  // untouched.
  double measure(int widthPango, PangoWrapMode wrap) const {
    LayoutPtr copy(pango_layout_copy(layout.get()));
    pango_layout_set_width(copy.get(), widthPango);
    pango_layout_set_wrap(copy.get(), wrap);
    pango_layout_set_ellipsize(copy.get(), PANGO_ELLIPSIZE_NONE);
    pango_layout_set_height(copy.get(), -1);
    PangoRectangle logical;
    pango_layout_get_extents(copy.get(), nullptr, &logical);
    return fromPango(logical.width);
  }
};

TextPainter::TextPainter() : TextPainter(Props{}) {}
TextPainter::TextPainter(Props props) : _props(std::move(props)) {}
// The destructor and the moves are defined here because Impl is a complete type only from this
// point on.
TextPainter::~TextPainter() = default;
TextPainter::TextPainter(TextPainter&&) noexcept = default;
TextPainter& TextPainter::operator=(TextPainter&&) noexcept = default;

void TextPainter::setProps(Props props) {
  _props = std::move(props);
  // The width given to layout() is lost with the Impl, so layout() has to be called again before
  // sizes and visible lines describe the new text.
  _impl.reset();
}

void TextPainter::ensureLayout() const {
  if (_impl) return;
  auto* self = const_cast<TextPainter*>(this);
  auto impl = std::make_unique<Impl>();
  PangoFontMap* map = pango_cairo_font_map_get_default();
  impl->context.reset(pango_font_map_create_context(map));
  // Unhinted metrics keep layout identical at every device pixel ratio.
  cairo_font_options_t* opts = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(impl->context.get(), opts);
  cairo_font_options_destroy(opts);
  // Lets glyphs sit at fractional positions, so widths scale evenly instead of jumping by whole
  // units.
  pango_context_set_round_glyph_positions(impl->context.get(), FALSE);
  bool rtl = _props.textDirection == TextDirection::rtl;
  pango_context_set_base_dir(impl->context.get(), rtl ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);

  TextSpan span = sanitized(_props.text);
  // Taken from the cleaned tree, the same one addSpan walks below, so attribute offsets, index
  // maps and layout text agree.
  impl->text = span.toPlainText();
  impl->buildIndexMaps();
  impl->layout.reset(pango_layout_new(impl->context.get()));
  PangoLayout* layout = impl->layout.get();
  // The base direction comes from the props, not from the first strong character of the text.
  pango_layout_set_auto_dir(layout, FALSE);
  pango_layout_set_text(layout, impl->text.c_str(), int(impl->text.size()));
  double scale = _props.textScaleFactor;
  // The layout's own font decides the line height where no attribute applies, as in an empty text,
  // which still needs a caret height.
  TextStyle base = defaultTextStyle().merge(span.style);
  PangoFontDescription* d = fontFor(base, scale);
  pango_layout_set_font_description(layout, d);
  pango_font_description_free(d);
  PangoAttrList* attrs = pango_attr_list_new();
  // Passes the default style, not `base`, because addSpan merges the root span's style itself.
  addSpan(attrs, span, defaultTextStyle(), 0, scale);
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);

  TextAlign align = _props.textAlign;
  if (align == TextAlign::start) align = rtl ? TextAlign::right : TextAlign::left;
  if (align == TextAlign::end) align = rtl ? TextAlign::left : TextAlign::right;
  if (align == TextAlign::justify) {
    pango_layout_set_justify(layout, TRUE);
    // Lines that are not stretched, such as the last of a paragraph, line up on the side where
    // reading starts.
    align = rtl ? TextAlign::right : TextAlign::left;
  }
  pango_layout_set_alignment(layout, align == TextAlign::center  ? PANGO_ALIGN_CENTER
                                     : align == TextAlign::right ? PANGO_ALIGN_RIGHT
                                                                 : PANGO_ALIGN_LEFT);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  // Stored only once it is complete, since a set _impl is what marks the layout as ready.
  self->_impl = std::move(impl);
}

int TextPainter::length() const {
  ensureLayout();
  // The map has one entry more than the text has UTF-16 units.
  return int(_impl->u16ToByte.size()) - 1;
}

void TextPainter::layout(double minWidth, double maxWidth) {
  ensureLayout();
  Impl& im = *_impl;
  PangoLayout* layout = im.layout.get();
  double limit = im.lineWidthLimit(maxWidth);
  pango_layout_set_width(layout, limit < 0 ? -1 : toPango(limit));
  if (_props.ellipsis) {
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    // A negative height is a limit in lines, counted per paragraph. -1 keeps each paragraph to one
    // line, so an ellipsis without maxLines means a single line.
    pango_layout_set_height(layout, _props.maxLines ? -std::max(1, *_props.maxLines) : -1);
  } else {
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    pango_layout_set_height(layout, -1);
  }

  int lines = pango_layout_get_line_count(layout);
  im.visibleLines = lines;
  im.clipToHeight = false;
  _exceeded = pango_layout_is_ellipsized(layout);
  // Without an ellipsis Pango still lays out every line. The surplus ones are left out of
  // visibleLines, which the queries respect, and paint() clips them away.
  if (!_props.ellipsis && _props.maxLines && lines > *_props.maxLines) {
    im.visibleLines = std::max(0, *_props.maxLines);
    im.clipToHeight = true;
    _exceeded = true;
  }

  // Width: the widest visible line, within the bounds; then lines align within that width.
  double natural = 0, bottom = 0;
  PangoLayoutIter* it = pango_layout_get_iter(layout);
  for (int i = 0; i < im.visibleLines; ++i) {
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(it, nullptr, &logical);
    natural = std::max(natural, fromPango(logical.width));
    bottom = fromPango(logical.y + logical.height);
    if (!pango_layout_iter_next_line(it)) break;
  }
  pango_layout_iter_free(it);
  // With nothing cut off, the height of the whole layout is used instead of the bottom of the last
  // line.
  if (im.visibleLines == lines) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    bottom = fromPango(logical.height);
  }
  // A natural width of 73.2 within 0 to 200 gives 74, while 40.0000001 stays 40 thanks to the
  // small subtraction. The inner max keeps the upper bound from falling below the lower one, which
  // std::clamp requires.
  double width = std::clamp(std::ceil(natural - 1e-6), minWidth, std::max(minWidth, maxWidth));
  // Never narrower than the natural width, or rounding could wrap a line that fitted.
  if (std::isfinite(width)) pango_layout_set_width(layout, toPango(std::max(width, natural)) + 1);
  im.visibleHeight = bottom;
  _size = {width, std::ceil(bottom - 1e-6)};
}

double TextPainter::minIntrinsicWidth() const {
  ensureLayout();
  // A width of 0 with word wrapping breaks at every opportunity, so the widest line left is the
  // longest unbreakable piece.
  if (!_impl->minIntrinsic) _impl->minIntrinsic = std::ceil(_impl->measure(0, PANGO_WRAP_WORD) - 1e-6);
  return *_impl->minIntrinsic;
}

double TextPainter::maxIntrinsicWidth() const {
  ensureLayout();
  // Without a width limit only the line breaks in the text itself count.
  if (!_impl->maxIntrinsic) _impl->maxIntrinsic = std::ceil(_impl->measure(-1, PANGO_WRAP_WORD) - 1e-6);
  return *_impl->maxIntrinsic;
}

double TextPainter::computeDistanceToActualBaseline(TextBaseline baseline) const {
  ensureLayout();
  auto lines = computeLineMetrics();
  // No lines are visible until layout() has run, so the answer is 0 before that.
  if (lines.empty()) return 0;
  // The ideographic baseline is taken as the bottom of the first line: its baseline plus its
  // descent.
  return baseline == TextBaseline::alphabetic ? lines[0].baseline : lines[0].baseline + lines[0].descent;
}

std::vector<LineMetrics> TextPainter::computeLineMetrics() const {
  ensureLayout();
  std::vector<LineMetrics> out;
  PangoLayoutIter* it = pango_layout_get_iter(_impl->layout.get());
  for (int i = 0; i < _impl->visibleLines; ++i) {
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(it, nullptr, &logical);
    double baseline = fromPango(pango_layout_iter_get_baseline(it));
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
    int endByte = line->start_index + line->length;
    // A line's length leaves out its paragraph separator, so the byte just after the line tells a
    // real break from a wrap. The end of the text counts as a hard break too.
    bool hard = endByte >= int(_impl->text.size()) || _impl->text[endByte] == '\n' || _impl->text[endByte] == '\r';
    double top = fromPango(logical.y);
    out.push_back({.hardBreak = hard,
                   .ascent = baseline - top,
                   .descent = top + fromPango(logical.height) - baseline,
                   .height = fromPango(logical.height),
                   .width = fromPango(logical.width),
                   .left = fromPango(logical.x),
                   .baseline = baseline,
                   .lineNumber = i,
                   .startIndex = _impl->u16Of(line->start_index),
                   .endIndex = _impl->u16Of(endByte)});
    if (!pango_layout_iter_next_line(it)) break;
  }
  pango_layout_iter_free(it);
  return out;
}

Offset TextPainter::getOffsetForCaret(TextPosition position) const {
  ensureLayout();
  PangoRectangle strong;
  // Where text directions meet, a position can have two carets. This takes the strong one, which
  // belongs to text running in the base direction.
  pango_layout_get_cursor_pos(_impl->layout.get(), _impl->byteOf(position.offset), &strong, nullptr);
  return {fromPango(strong.x), fromPango(strong.y)};
}

double TextPainter::getFullHeightForCaret(TextPosition position) const {
  ensureLayout();
  PangoRectangle strong;
  pango_layout_get_cursor_pos(_impl->layout.get(), _impl->byteOf(position.offset), &strong, nullptr);
  return fromPango(strong.height);
}

std::vector<TextBox> TextPainter::getBoxesForSelection(int start, int end) const {
  ensureLayout();
  std::vector<TextBox> boxes;
  // A selection dragged backwards covers the same range.
  if (end < start) std::swap(start, end);
  int s = _impl->byteOf(start), e = _impl->byteOf(end);
  if (s == e) return boxes;
  PangoLayoutIter* it = pango_layout_get_iter(_impl->layout.get());
  for (int i = 0; i < _impl->visibleLines; ++i) {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
    int ls = line->start_index, le = line->start_index + line->length;
    // Cuts the selection down to this line; an empty overlap adds no box.
    int from = std::max(s, ls), to = std::min(e, le);
    if (from < to) {
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(it, nullptr, &logical);
      int* ranges = nullptr;
      int n = 0;
      // Where directions are mixed, one stretch of text can appear as several separate pieces, and
      // each becomes its own box. The values are measured from the layout's left edge, so the
      // line's own offset is already in them.
      pango_layout_line_get_x_ranges(line, from, to, &ranges, &n);
      auto dir = pango_layout_line_get_resolved_direction(line) == PANGO_DIRECTION_RTL ? TextDirection::rtl
                                                                                        : TextDirection::ltr;
      for (int k = 0; k < n; ++k) {
        boxes.push_back({fromPango(ranges[2 * k]), fromPango(logical.y), fromPango(ranges[2 * k + 1]),
                         fromPango(logical.y + logical.height), dir});
      }
      g_free(ranges);
    }
    if (!pango_layout_iter_next_line(it)) break;
  }
  pango_layout_iter_free(it);
  return boxes;
}

TextPosition TextPainter::getPositionForOffset(Offset offset) const {
  ensureLayout();
  // Points below the cut land in the last visible line instead of a hidden one.
  double y = _impl->clipToHeight ? std::min(offset.dy, _impl->visibleHeight - 0.5) : offset.dy;
  int index = 0, trailing = 0;
  pango_layout_xy_to_index(_impl->layout.get(), toPango(offset.dx), toPango(y), &index, &trailing);
  const char* base = _impl->text.c_str();
  // `index` is the start of the character hit, and `trailing` counts the characters to step over
  // when the point lies on its far half.
  int byte = int(g_utf8_offset_to_pointer(base + index, trailing) - base);
  // Upstream affinity ties the position to the character before it, which tells the end of a
  // wrapped line from the start of the next.
  return {_impl->u16Of(byte), trailing > 0 ? TextAffinity::upstream : TextAffinity::downstream};
}

std::pair<int, int> TextPainter::getWordBoundary(int offset) const {
  ensureLayout();
  int n = 0;
  const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(_impl->layout.get(), &n);
  const char* base = _impl->text.c_str();
  // The attributes describe the positions between characters, so there is one more than there are
  // characters.
  int chars = n - 1;
  // The attributes are indexed by character, a third unit besides bytes and UTF-16, so the offset
  // goes through bytes to get here and back through bytes below.
  int at = int(g_utf8_pointer_to_offset(base, base + _impl->byteOf(offset)));
  at = std::clamp(at, 0, chars);
  // The run between the nearest word boundaries around `at` (a word, or the gap between words).
  auto boundary = [&](int i) { return attrs[i].is_word_start || attrs[i].is_word_end; };
  int first = at;
  while (first > 0 && !boundary(first)) --first;
  // Starts one past `at`, so the run is not empty unless `at` is the end of the text. In "hello
  // big", offset 2 gives 0 to 5, offset 5 gives the space, 5 to 6, and offset 9 gives 9 to 9.
  int last = std::min(at + 1, chars);
  while (last < chars && !boundary(last)) ++last;
  auto u16 = [&](int ch) { return _impl->u16Of(int(g_utf8_offset_to_pointer(base, ch) - base)); };
  return {u16(first), u16(last)};
}

void TextPainter::paint(Canvas& canvas, Offset offset) const {
  ensureLayout();
  cairo_t* cr = canvas.cairo();
  cairo_save(cr);
  cairo_translate(cr, offset.dx, offset.dy);
  if (_impl->clipToHeight) {
    // Very wide on both sides, so only the height is cut and glyphs that overhang the edges stay
    // whole.
    cairo_rectangle(cr, -1e6, 0, 2e6, _impl->visibleHeight);
    cairo_clip(cr);
  }
  // Spans with text carry their own colour; setting black here keeps the source left by earlier
  // drawing from mattering.
  cairo_set_source_rgb(cr, 0, 0, 0);
  pango_cairo_show_layout(cr, _impl->layout.get());
  cairo_restore(cr);
}

}  // namespace ui
