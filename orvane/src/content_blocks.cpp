/*
 * Reads a page's text into editable paragraphs, applies the module's edits to them and writes the
 * result back into the page's content. A page is read on first use and its blocks are kept under
 * the page's id, so `setDocument` has to come before anything else. Edits go to a block's
 * `Paragraph`; `changed` then marks what was drawn as out of date and records the page.
 * `writePage` takes the old glyphs out by the position keys gathered while reading, writes the new
 * ones and gives the blocks fresh keys. Boxes and advances are kept in shadow units, while glyph
 * origins from the page are in points.
 */
#include "content_blocks.h"

#include "content_writer.h"

#include "layout.h"
#include "page_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

// Bounds on numbers that come in with a message, applied before layout works with them.
constexpr double kMaxCoordinate = 1e6;
constexpr double kMaxBlockFontSize = 10000;
// 1,048,576 UTF-16 units in one command.
constexpr size_t kMaxCodes = 1 << 20;
// A new block without a width of its own.
constexpr double kNewBlockWidth = 300;

// One character of a line as the page shows it; `font` null for a space put between two runs.
struct SourceChar {
  // A code point, not a UTF-16 unit; `extract` splits those above 0xFFFF.
  int c = ' ';
  fz_point origin{};
  float right = 0;
  float size = 0;
  fz_font* font = nullptr;
  int color = 0;
};

// `sourceLines` skips lines without characters, so `chars` is not empty in what it returns; later
// code uses front() and back() on that ground. `baseline` is the first character's and `size` the
// largest in the line.
struct SourceLine {
  std::vector<SourceChar> chars;
  float baseline = 0, size = 0;
};

// Lets through a tilt of about half a degree. The test on `dir.x` refuses upside-down text, whose
// `dir.y` is near 0 as well.
bool horizontal(const fz_stext_line* line) {
  return line->wmode == 0 && std::abs(line->dir.y) < 0.01f && line->dir.x > 0.99f;
}

// The horizontal lines of a block in reading order, lines on one baseline joined; empty when the
// block holds turned text, which is not edited.
std::vector<SourceLine> sourceLines(const fz_stext_block* block) {
  std::vector<SourceLine> lines;
  for (const fz_stext_line* line = block->u.t.first_line; line != nullptr; line = line->next) {
    if (!horizontal(line)) return {};
    if (line->first_char == nullptr) continue;
    SourceLine next;
    for (const fz_stext_char* ch = line->first_char; ch != nullptr; ch = ch->next) {
      const fz_rect box = fz_rect_from_quad(ch->quad);
      // The right edge is kept from lying left of the origin, which the joining test below and the
      // last advance of a line depend on.
      next.chars.push_back({ch->c, ch->origin, std::max(box.x1, ch->origin.x), ch->size, ch->font, ch->color});
      next.size = std::max(next.size, ch->size);
    }
    next.baseline = next.chars.front().origin.y;
    if (!lines.empty()) {
      SourceLine& last = lines.back();
      const float size = std::max(last.size, next.size);
      // At size 10, baselines 2 points apart are joined (under 3) and baselines 4 apart are not.
      // The next piece may overlap the last by a point at most; one that starts further left stays
      // a line of its own.
      if (std::abs(last.baseline - next.baseline) < 0.3f * size && next.chars.front().origin.x >= last.chars.back().right - 1) {
        // The gap between two pieces gets one space as wide as itself, unless either side has a
        // space there. Its font stays null, which tells `extract` that the page draws no such
        // glyph.
        if (last.chars.back().c != ' ' && next.chars.front().c != ' ') {
          SourceChar space;
          space.origin = fz_make_point(last.chars.back().right, last.baseline);
          space.right = next.chars.front().origin.x;
          space.size = last.chars.back().size;
          space.color = last.chars.back().color;
          last.chars.push_back(space);
        }
        last.chars.insert(last.chars.end(), next.chars.begin(), next.chars.end());
        last.size = size;
        continue;
      }
    }
    lines.push_back(std::move(next));
  }
  return lines;
}

// Where a block's lines part into paragraphs: a wider gap than the lines before, a line that is
// not below the last, or another size of text.
std::vector<std::vector<SourceLine>> paragraphsOf(std::vector<SourceLine> lines) {
  std::vector<std::vector<SourceLine>> paragraphs;
  // The distance between the first two lines of the current paragraph; 0 until it has a second
  // line.
  float firstGap = 0;
  for (SourceLine& line : lines) {
    if (!paragraphs.empty()) {
      const SourceLine& last = paragraphs.back().back();
      const float gap = line.baseline - last.baseline;
      const float size = std::max(last.size, line.size);
      const bool sameSize = std::abs(last.size - line.size) <= 0.2f * size;
      // At size 10 the second line may follow by more than 5 and less than 19 points. If it
      // follows by 12, later lines must come within 15.6, so a slightly larger gap starts a new
      // paragraph.
      const bool near = gap > 0.5f * size && gap < 1.9f * size && (firstGap == 0 || gap < 1.3f * firstGap);
      if (sameSize && near) {
        if (firstGap == 0) firstGap = gap;
        paragraphs.back().push_back(std::move(line));
        continue;
      }
    }
    firstGap = 0;
    paragraphs.push_back({std::move(line)});
  }
  return paragraphs;
}

// An absent key and a value of another type give the same empty result.
std::optional<int64_t> integerAt(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int64_t>();
}

int64_t requiredInteger(const Json& object, const char* key) {
  auto value = integerAt(object, key);
  if (!value) throw RequestError(std::string("no \"") + key + "\" given");
  return *value;
}

// Offsets out of range are pulled in rather than refused. `low` must not exceed `high`, and as
// `high` is a glyph count in the callers, the result fits an int.
int clampOffset(int64_t value, int64_t low, int64_t high) { return static_cast<int>(std::clamp(value, low, high)); }

// The count is checked before memory is reserved for it. Units are checked one by one, so an
// unpaired surrogate passes.
std::u16string codesOf(const Json& command) {
  auto it = command.find("codes");
  if (it == command.end() || !it->is_array()) throw RequestError("no \"codes\" given");
  if (it->size() > kMaxCodes) throw RequestError("too many codes");
  std::u16string text;
  text.reserve(it->size());
  for (const Json& code : *it) {
    if (!code.is_number_integer() || code.get<int64_t>() < 0 || code.get<int64_t>() > 0xFFFF) {
      throw RequestError("\"codes\" must be UTF-16 code units");
    }
    text.push_back(static_cast<char16_t>(code.get<int64_t>()));
  }
  return text;
}

// The attributes an UPDATE or a caret style sets; each only when given.
struct StyleChange {
  // Replaces the face of every glyph it is applied to, whereas `faceMap` replaces only the faces
  // it names.
  std::optional<std::string> face;
  std::optional<double> size;
  std::optional<uint32_t> fill;
  std::map<std::string, std::string> faceMap;
  bool any() const { return face || size || fill || !faceMap.empty(); }
  // The map is looked up with the old face, and a plain face set afterwards wins. With a map from
  // A to B, text in A becomes B and text in C stays, but a `face` of D turns both into D.
  TextStyle applied(TextStyle style) const {
    if (auto it = faceMap.find(style.faceName); it != faceMap.end()) style.faceName = it->second;
    if (face) style.faceName = *face;
    if (size) style.fontSize = *size;
    if (fill) style.fillColor = *fill;
    return style;
  }
};

// An absent key leaves its attribute unset; a key that is there with a bad value refuses the whole
// command.
StyleChange styleChangeOf(const Json& command) {
  StyleChange change;
  if (auto it = command.find("fontName"); it != command.end()) {
    if (!it->is_string() || it->get<std::string>().empty() || it->get<std::string>().size() > 256) {
      throw RequestError("\"fontName\" is not a face name");
    }
    change.face = it->get<std::string>();
  }
  if (auto it = command.find("fontSize"); it != command.end()) {
    // Written as a negated comparison so that a NaN would be refused too.
    if (!it->is_number() || !(it->get<double>() > 0) || it->get<double>() > kMaxBlockFontSize) {
      throw RequestError("\"fontSize\" is not a font size");
    }
    change.size = it->get<double>();
  }
  if (auto it = command.find("fillColor"); it != command.end()) {
    // The range check comes before the cast, which would otherwise cut a larger number down to
    // some other colour.
    if (!it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > 0xffffffffLL) {
      throw RequestError("\"fillColor\" is not a colour");
    }
    change.fill = static_cast<uint32_t>(it->get<int64_t>());
  }
  if (auto it = command.find("fontMap"); it != command.end()) {
    if (!it->is_object()) throw RequestError("\"fontMap\" is not an object");
    for (const auto& [from, to] : it->items()) {
      if (!to.is_string() || to.get<std::string>().empty()) throw RequestError("\"fontMap\" maps to a face name");
      change.faceMap[from] = to.get<std::string>();
    }
  }
  return change;
}

bool lowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The character a glyph stands for, a surrogate pair joined.
int codePointAt(const std::vector<ParaGlyph>& glyphs, size_t i) {
  // The units D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its
  // partner is returned as it is.
  const char16_t c = glyphs[i].code;
  if (c >= 0xD800 && c <= 0xDBFF && i + 1 < glyphs.size() && lowSurrogate(glyphs[i + 1].code)) {
    return 0x10000 + ((c - 0xD800) << 10) + (glyphs[i + 1].code - 0xDC00);
  }
  return c;
}

bool isAlignment(const std::string& a) { return a == "left" || a == "center" || a == "right"; }

}  // namespace

ContentBlocks::ContentBlocks(fz_context* ctx, StyleTable& styles)
    : _ctx(ctx), _styles(styles), _fonts(std::make_unique<FontBook>(ctx, styles)) {}

ContentBlocks::~ContentBlocks() {
  // Display lists go before the fonts they draw with.
  _pages.clear();
}

// `pageIds` and `bounds` run in parallel, indexed by page number. Blocks are kept under the page's
// id instead, so edits and block ids survive when pages of the same document move; pages whose id
// is gone lose their blocks.
void ContentBlocks::setDocument(pdf_document* document, const std::vector<int64_t>& pageIds,
                                std::vector<fz_rect> bounds) {
  // Must come before `_document` is replaced: page ids of one document mean nothing in another.
  if (document != _document) _pages.clear();
  _document = document;
  _pageIds = pageIds;
  _bounds = std::move(bounds);
  for (auto it = _pages.begin(); it != _pages.end();) {
    if (std::find(_pageIds.begin(), _pageIds.end(), it->first) == _pageIds.end()) {
      it = _pages.erase(it);
    } else {
      it->second.filteredValid = false;
      ++it;
    }
  }
}

// These four convert between points on the page and shadow units, the second pair undoing the
// first. The page's own corner is subtracted, so with x0 = 10 a point at x = 12 lies 2 *
// kUnitsPerPoint right of kShadowLeft.
double ContentBlocks::unitsX(int page, double x) const { return kShadowLeft + (x - _bounds.at(page).x0) * kUnitsPerPoint; }
double ContentBlocks::unitsY(int page, double y) const { return kShadowTop + (y - _bounds.at(page).y0) * kUnitsPerPoint; }
double ContentBlocks::pointsX(int page, double x) const { return _bounds.at(page).x0 + (x - kShadowLeft) / kUnitsPerPoint; }
double ContentBlocks::pointsY(int page, double y) const { return _bounds.at(page).y0 + (y - kShadowTop) / kUnitsPerPoint; }

// The way to a page's blocks that checks the page number and reads the page when needed. After a
// MuPDF failure the partly read blocks are dropped and `loaded` stays false, so the next call
// starts afresh.
ContentBlocks::PageBlocks& ContentBlocks::blocksOf(int page) {
  if (_document == nullptr || page < 0 || static_cast<size_t>(page) >= _pageIds.size()) {
    throw RequestError("no such page");
  }
  PageBlocks& blocks = _pages[_pageIds[page]];
  if (!blocks.loaded) {
    try {
      extract(page, blocks);
    } catch (const MuError& e) {
      blocks.blocks.clear();
      throw RequestError(std::string("the page's text cannot be read: ") + e.what());
    }
    blocks.loaded = true;
  }
  return blocks;
}

// Finds deleted blocks too, as `undelete` needs them; callers for which that matters test
// `deleted`. The reference holds only until a block is added to the page.
ContentBlocks::Block& ContentBlocks::blockOf(int page, int64_t id) {
  for (Block& block : blocksOf(page).blocks) {
    if (block.id == id) return block;
  }
  throw RequestError("no text block " + std::to_string(id) + " on that page");
}

// Runs the page once through two devices: the structured text gives lines and characters, and the
// tracer notes which glyph was drawn at which origin. The text is then cut into paragraphs, and
// each one with something visible becomes a block that repeats the page's line breaks, advances
// and positions.
void ContentBlocks::extract(int page, PageBlocks& into) {
  fz_context* c = _ctx;
  fz_document* document = &_document->super;
  Page loaded(c, call(c, [&] { return fz_load_page(c, document, page); }));
  fz_page* p = loaded.get();
  const fz_rect bounds = _bounds.at(page);
  StextPage text(c, call(c, [&] { return fz_new_stext_page(c, bounds); }));
  fz_stext_page* tp = text.get();
  PageGlyphs traced;
  {
    fz_stext_options options{};
    Device device(c, call(c, [&] { return fz_new_stext_device(c, tp, &options); }));
    fz_device* reader = device.get();
    PageGlyphs* found = &traced;
    Device tracer(c, call(c, [&] { return newGlyphTracer(c, reader, found); }));
    fz_device* dev = tracer.get();
    // The page's content (its annotations left out).
    call(c, [&] { fz_run_page_contents(c, p, dev, fz_identity, nullptr); });
    // Both devices are closed before the text is read, because closing is what finishes the
    // structured text. The tracer, made around the other device, goes first.
    tracer.close();
    device.close();
  }

  for (const fz_stext_block* block = tp->first_block; block != nullptr; block = block->next) {
    if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
    for (std::vector<SourceLine>& lines : paragraphsOf(sourceLines(block))) {
      std::vector<ParaGlyph> glyphs;
      std::vector<ParaLine> pageLines;
      std::vector<uint64_t> keys;
      // The paragraph's box spans its leftmost start and its rightmost end; the indent of a line
      // is measured from that left edge.
      float left = lines.front().chars.front().origin.x, right = left;
      for (const SourceLine& line : lines) {
        left = std::min(left, line.chars.front().origin.x);
        right = std::max(right, line.chars.back().right);
      }
      bool visible = false;
      std::vector<double> tops, gaps;
      for (size_t l = 0; l < lines.size(); ++l) {
        const SourceLine& line = lines[l];
        ParaLine out;
        out.start = static_cast<int>(glyphs.size());
        out.left = (line.chars.front().origin.x - left) * kUnitsPerPoint;
        int lastStyle = 0;
        for (size_t k = 0; k < line.chars.size(); ++k) {
          const SourceChar& ch = line.chars[k];
          // The advance is the distance to the next character's origin rather than the font's own
          // width, so the page's kerning and spacing are kept. The last character uses its right
          // edge.
          const float next = k + 1 < line.chars.size() ? line.chars[k + 1].origin.x : ch.right;
          ParaGlyph glyph;
          glyph.advance = std::max(0.0f, next - ch.origin.x) * kUnitsPerPoint;
          fz_font* font = ch.font;
          const std::string face = font != nullptr ? _fonts->faceName(font) : "Helvetica";
          // Rounding to hundredths lets 11.9999 and 12 share one style instead of filling the
          // table with near copies.
          const double size = std::round(ch.size * 100) / 100;
          // The page's colour has 24 bits; the top byte is set to make it opaque.
          const auto style = _styles.ensure({face, size > 0 ? size : 1, 0xff000000u | (static_cast<uint32_t>(ch.color) & 0xffffffu)});
          if (!style) throw RequestError("the style table is full");
          glyph.style = lastStyle = *style;
          // Spaces the page draws are its glyphs too: written back, they keep the words apart
          // for readers that extract the text.
          if (font != nullptr) {
            glyph.font = _fonts->add(font);
            // The key is recorded whether or not a glyph id is found, since `writePage` needs it
            // to take the page's own glyph out.
            const uint64_t key = glyphKey(ch.origin);
            keys.push_back(key);
            // The traced glyph is the exact one the page drew, so it is tried first, but only if
            // its entry is marked single and the font agrees. Next the font is asked for the
            // character's glyph, and last a substitute face. If that has none either, -1 keeps the
            // character in the text while `writePage` leaves it undrawn.
            auto seen = traced.find(key);
            if (seen != traced.end() && seen->second.single && seen->second.font == font) {
              glyph.gid = seen->second.gid;
            } else if (int gid = _fonts->encode(glyph.font, ch.c); gid > 0) {
              glyph.gid = gid;
            } else if (ch.c != ' ') {
              glyph.font = _fonts->faceFont(_fonts->substituteFor(font));
              const int other = _fonts->encode(glyph.font, ch.c);
              glyph.gid = other > 0 ? other : -1;
            }
            if (ch.c != ' ') visible = true;
          }
          // The text is indexed in UTF-16 units, so such a character takes two entries. The first
          // carries the glyph and the advance; the second has no advance and no glyph, so nothing
          // is drawn or counted twice.
          if (ch.c > 0xFFFF) {
            const int v = ch.c - 0x10000;
            glyph.code = static_cast<char16_t>(0xD800 + (v >> 10));
            glyphs.push_back(glyph);
            glyph.code = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
            glyph.advance = 0;
            glyph.gid = -1;
          } else {
            // A negative code, which stands for no character, becomes U+FFFD.
            glyph.code = static_cast<char16_t>(ch.c >= 0 ? ch.c : 0xFFFD);
          }
          glyphs.push_back(glyph);
        }
        double ascent = 0, descent = 0;
        for (const SourceChar& ch : line.chars) {
          if (ch.font == nullptr) continue;
          fz_font* font = ch.font;
          const float up = call(c, [&] { return fz_font_ascender(c, font); });
          const float down = call(c, [&] { return fz_font_descender(c, font); });
          // Metrics of 3 em or more, or with the wrong sign, are ignored. A line left without any
          // falls back to 0.8 and 0.2 of its size.
          if (up > 0 && up < 3) ascent = std::max<double>(ascent, up * ch.size);
          if (down < 0 && down > -3) descent = std::max<double>(descent, -down * ch.size);
        }
        if (ascent <= 0) ascent = 0.8 * line.size;
        if (descent <= 0) descent = 0.2 * line.size;
        // `seen` adds up every advance, while `width` stops at the last character that is not a
        // space. Advances 5, 5 and a trailing space of 3 give a width of 10.
        double width = 0, seen = 0;
        for (int g = out.start; g < static_cast<int>(glyphs.size()); ++g) {
          seen += glyphs[g].advance;
          if (glyphs[g].code != u' ') width = seen;
        }
        // The page's line break becomes a space, unless the line ends in one or in a hyphen.
        const int lastCode = line.chars.back().c;
        // 0xAD is the soft hyphen. The space is added after the width is taken, so it does not
        // widen the line.
        if (l + 1 < lines.size() && lastCode != ' ' && lastCode != '-' && lastCode != 0xAD) {
          ParaGlyph space;
          space.code = u' ';
          space.style = lastStyle;
          glyphs.push_back(space);
        }
        // The added space belongs to this line, so the next one starts exactly where this one ends
        // and the ranges leave no gap.
        out.end = static_cast<int>(glyphs.size());
        out.width = width;
        out.ascent = ascent * kUnitsPerPoint;
        out.descent = descent * kUnitsPerPoint;
        out.height = out.ascent + out.descent;
        tops.push_back((line.baseline - ascent) * kUnitsPerPoint);
        // Measured in multiples of the text size; the floor of 0.1 avoids a division by zero.
        if (l > 0) gaps.push_back((line.baseline - lines[l - 1].baseline) / std::max(0.1f, line.size));
        pageLines.push_back(out);
      }
      // A paragraph of nothing but spaces does not become a block.
      if (!visible) continue;
      // Height and leading together must equal the step to the next line's top, or the lines would
      // drift from where the page has them. With a height of 14, a step of 15 leaves a leading of
      // 1; a step of 12 would leave -2, so the height becomes 12 and the leading 0.
      for (size_t l = 0; l + 1 < pageLines.size(); ++l) {
        const double step = tops[l + 1] - tops[l];
        pageLines[l].leading = step - pageLines[l].height;
        if (pageLines[l].leading < 0) {
          pageLines[l].height = std::max(0.0, step);
          pageLines[l].leading = 0;
        }
      }
      // The median, so one odd gap does not count: 1.2, 1.2 and 1.5 give 1.2. A single line has no
      // gap to measure and keeps the default.
      double lineGap = 1.2;
      if (!gaps.empty()) {
        std::sort(gaps.begin(), gaps.end());
        lineGap = gaps[gaps.size() / 2];
      }
      const ParaBox rect{unitsX(page, left), unitsY(page, lines.front().baseline) - pageLines.front().ascent,
                         unitsX(page, right), 0};
      Block out;
      // The counter is shared by the pages and does not go back, so an id is not used again for
      // another block.
      out.id = _nextId++;
      const int beginning = glyphs.front().style;
      out.para = std::make_unique<Paragraph>(*_fonts, std::move(glyphs), std::move(pageLines), rect, beginning, lineGap);
      out.pageGlyphs = std::move(keys);
      into.blocks.push_back(std::move(out));
    }
  }
}

Json ContentBlocks::rectOf(const Block& block) const {
  const ParaBox& r = block.para->rect();
  return Json::array({r.left, r.top, r.right, r.bottom});
}

// Checks a box from a message before layout sees it. Zero width or height is allowed, and `insert`
// relies on that for a bare corner point.
ParaBox ContentBlocks::boxOf(const Json& rect) const {
  if (!rect.is_array() || rect.size() != 4) throw RequestError("\"rect\" is not [left, top, right, bottom]");
  double v[4];
  for (size_t i = 0; i < 4; ++i) {
    if (!rect[i].is_number() || !std::isfinite(rect[i].get<double>()) || std::abs(rect[i].get<double>()) > kMaxCoordinate) {
      throw RequestError("\"rect\" holds something other than a coordinate");
    }
    v[i] = rect[i].get<double>();
  }
  if (v[2] < v[0] || v[3] < v[1]) throw RequestError("\"rect\" is turned inside out");
  return {v[0], v[1], v[2], v[3]};
}

// Describes a block by the style of its first glyph, or by its beginning style when it is empty. A
// style index the table does not know is reported as black, at size 12 and without a face.
Json ContentBlocks::item(int, const Block& block) const {
  const Paragraph& para = *block.para;
  const int styleIndex = para.glyphs().empty() ? para.beginningStyle() : para.glyphs().front().style;
  const TextStyle* style = _styles.at(styleIndex);
  Json item = {{"id", block.id}, {"type", "Text"}, {"rect", rectOf(block)}};
  item["color"] = style != nullptr ? style->fillColor : 0xff000000u;
  item["textMetrics"] = {{"face", style != nullptr ? style->faceName : ""},
                         {"fontSize", style != nullptr ? style->fontSize : 12.0},
                         {"align", para.alignment()}};
  item["beginningStyle"] = para.beginningStyle();
  item["alignment"] = para.alignment();
  return item;
}

Json ContentBlocks::load(int page) {
  Json items = Json::array();
  for (const Block& block : blocksOf(page).blocks) {
    if (!block.deleted) items.push_back(item(page, block));
  }
  return items;
}

Json ContentBlocks::loadOne(int page, int64_t id) {
  const Block& block = blockOf(page, id);
  if (block.deleted) throw RequestError("the text block was deleted");
  return item(page, block);
}

// Describes a change as old offsets deleted and new glyphs put in their place. It reads the
// paragraph as it is now, so it must be called after the edit. Two units inserted at 5 give a
// deletion from 5 to 5 and the codes of glyphs 5 and 6. Lines and word boundaries are sent whole,
// since a small edit can break later lines anew.
Json ContentBlocks::paragraphReply(const Block& block, int deleteStart, int deleteEnd, int insertStart, int insertEnd,
                                   bool full) const {
  const Paragraph& para = *block.para;
  Json codes = Json::array(), styles = Json::array(), advances = Json::array();
  for (int i = insertStart; i < insertEnd; ++i) {
    const ParaGlyph& g = para.glyphs()[i];
    codes.push_back(static_cast<int>(g.code));
    styles.push_back(g.style);
    advances.push_back(g.advance);
  }
  Json lines = Json::array();
  for (const ParaLine& l : para.lines()) {
    lines.push_back({{"start", l.start}, {"end", l.end}, {"left", l.left}, {"width", l.width}, {"height", l.height},
                     {"ascent", l.ascent}, {"descent", l.descent}, {"leading", l.leading}, {"hardBreak", l.hardBreak}});
  }
  Json delta = {{"type", full ? "FULL" : "INCREMENTAL"},
                {"deleteStart", deleteStart},
                {"deleteEnd", deleteEnd},
                {"insertStart", insertStart},
                {"chars", {{"codes", std::move(codes)}, {"styles", std::move(styles)}, {"advances", std::move(advances)}}},
                {"lines", std::move(lines)},
                {"wordBoundaries", para.wordBoundaries()}};
  return {{"props", {{"rect", rectOf(block)}}},
          {"para",
           {{"inited", true},
            {"alignment", para.alignment()},
            {"beginningStyle", para.beginningStyle()},
            {"delta", std::move(delta)}}}};
}

// To be called after a change, with `wasHidden` read before it. The filtered page is made anew
// only when the block goes from hidden to shown or back; further edits of a hidden block leave it
// valid.
void ContentBlocks::changed(int page, Block& block, bool wasHidden) {
  block.drawnValid = false;
  block.drawn.reset();
  PageBlocks& blocks = _pages[_pageIds.at(page)];
  if (wasHidden != hidden(block)) blocks.filteredValid = false;
  _redrawn.insert(page);
  // The set lets a page through once, so it is reported as newly changed at its first edit and
  // again only after `writePage` has taken it out.
  if (hidden(block) && _changedPages.insert(_pageIds.at(page)).second) _newlyChanged.push_back(page);
}

// Hands over the pages collected since the last call and starts an empty set.
std::vector<int> ContentBlocks::takeRedrawnPages() {
  std::vector<int> pages(_redrawn.begin(), _redrawn.end());
  _redrawn.clear();
  return pages;
}

std::vector<int> ContentBlocks::takeNewlyChangedPages() { return std::exchange(_newlyChanged, {}); }

// The whole paragraph, sent as an insertion at 0 with nothing deleted.
Json ContentBlocks::loadData(int page, int64_t id) {
  const Block& block = blockOf(page, id);
  return paragraphReply(block, 0, 0, 0, static_cast<int>(block.para->glyphs().size()), true);
}

// Carries out one command on a block's text and answers with the delta. Finding the block stays
// outside the try, since without a block there is no undo history to keep in step.
Json ContentBlocks::edit(int page, int64_t id, const Json& command) {
  Block& block = blockOf(page, id);
  Paragraph& para = *block.para;
  const bool wasHidden = hidden(block);
  try {
    if (!command.is_object()) throw RequestError("no \"command\" given");
    auto nameIt = command.find("name");
    if (nameIt == command.end() || !nameIt->is_string()) throw RequestError("the command has no name");
    const std::string name = nameIt->get<std::string>();
    // A reference to the paragraph's live glyphs: styles and offsets have to be read from it
    // before `para.edit` changes them, and `n` is the length before the edit.
    const std::vector<ParaGlyph>& glyphs = para.glyphs();
    const int64_t n = static_cast<int64_t>(glyphs.size());
    // Typed text takes the style of the glyph before it, or of the first glyph at the start.
    auto styleAt = [&](int at) { return at > 0 ? glyphs[at - 1].style : n > 0 ? glyphs[0].style : para.beginningStyle(); };
    Json reply;
    if (name == "DELETE") {
      // With 10 glyphs, a start of 12 and an end of 3 both become 10, and nothing is deleted.
      // Clamping the end from `s` upwards is what keeps the range from turning round.
      const int s = clampOffset(requiredInteger(command, "start"), 0, n);
      const int e = clampOffset(requiredInteger(command, "end"), s, n);
      para.edit(s, e, {});
      reply = paragraphReply(block, s, e, s, s, false);
    } else if (name == "INSERT" || name == "REPLACE") {
      const int s = clampOffset(requiredInteger(command, "start"), 0, n);
      int e = s;
      // Without an end, REPLACE runs to the end of the text; INSERT keeps the empty range at `s`.
      if (name == "REPLACE") e = command.contains("end") ? clampOffset(requiredInteger(command, "end"), s, n) : static_cast<int>(n);
      const std::u16string text = codesOf(command);
      // Text put in place of other text takes the style of the first glyph it replaces.
      int style = s < e ? glyphs[s].style : styleAt(s);
      const StyleChange caret = styleChangeOf(command);
      if (caret.any()) {
        // The change is applied to an empty style, with no earlier look to fill in what is not
        // given, so a font map alone is refused as well.
        if (!caret.face || !caret.size || !caret.fill) throw RequestError("a caret style needs its face, size and colour");
        const auto ensured = _styles.ensure(caret.applied({}));
        if (!ensured) throw RequestError("the style table is full");
        style = *ensured;
      }
      std::vector<ParaGlyph> inserted = _fonts->shape(style, text);
      // Counted before the glyphs are moved away. The reply uses this count, the number of glyphs
      // shaped, not the number of codes sent.
      const int count = static_cast<int>(inserted.size());
      para.edit(s, e, std::move(inserted));
      reply = paragraphReply(block, s, e, s, s + count, false);
    } else if (name == "UPDATE" && command.contains("alignment")) {
      auto alignment = command["alignment"];
      if (!alignment.is_string() || !isAlignment(alignment.get<std::string>())) {
        throw RequestError("the alignment is not left, center or right");
      }
      // The range is empty, so the text stays; the reply holds no characters but the lines as they
      // now stand.
      para.edit(0, 0, {}, alignment.get<std::string>());
      reply = paragraphReply(block, 0, 0, 0, 0, false);
    } else if (name == "UPDATE") {
      const int s = clampOffset(requiredInteger(command, "start"), 0, n);
      const int64_t end = requiredInteger(command, "end");
      // A negative end stands for the end of the text.
      const int e = end < 0 ? static_cast<int>(n) : clampOffset(end, s, n);
      const StyleChange change = styleChangeOf(command);
      // Gives the index of a style with the change applied. The loop below depends on equal looks
      // getting equal indexes: otherwise a run would not take in even its own first glyph.
      auto restyled = [&](int style) {
        const TextStyle* look = _styles.at(style);
        if (look == nullptr) throw RequestError("no style " + std::to_string(style));
        const auto ensured = _styles.ensure(change.applied(*look));
        if (!ensured) throw RequestError("the style table is full");
        return *ensured;
      };
      // Runs of one new style are shaped together, so that surrogate pairs stay whole.
      std::vector<ParaGlyph> inserted;
      // If glyphs of styles 1, 1 and 2 come out with the same new look, they form one run of
      // three.
      for (int i = s; i < e;) {
        const int style = restyled(glyphs[i].style);
        std::u16string run;
        int j = i;
        for (; j < e && restyled(glyphs[j].style) == style; ++j) run.push_back(glyphs[j].code);
        std::vector<ParaGlyph> shaped = _fonts->shape(style, run);
        inserted.insert(inserted.end(), shaped.begin(), shaped.end());
        i = j;
      }
      std::optional<int> beginning;
      // A change that starts at the beginning also restyles the beginning style, which text typed
      // into an empty paragraph takes. This makes an update of an empty paragraph count.
      if (s == 0) beginning = restyled(para.beginningStyle());
      const int count = static_cast<int>(inserted.size());
      para.edit(s, e, std::move(inserted), std::nullopt, beginning);
      reply = paragraphReply(block, s, e, s, s + count, false);
    } else {
      throw RequestError("unknown edit command: " + name);
    }
    changed(page, block, wasHidden);
    return reply;
  } catch (const std::exception&) {
    // The module registered its undo entry already; the engine's step keeps the two in step.
    para.emptyStep();
    throw;
  }
}

// Only checks that the block exists: `edit` has already applied its changes, so there is no
// further undo step to report.
Json ContentBlocks::endEdit(int page, int64_t id) {
  blockOf(page, id);
  return {{"generatedNewUndo", false}};
}

void ContentBlocks::startResize(int page, int64_t id) { blockOf(page, id).para->startResize(); }

// Whether the resize made an undo step is the paragraph's answer; the module is told so and gets
// the final box.
Json ContentBlocks::endResize(int page, int64_t id) {
  Block& block = blockOf(page, id);
  const bool step = block.para->endResize();
  return {{"generatedNewUndo", step}, {"data", {{"props", {{"rect", rectOf(block)}}}}}};
}

// The reply carries the box and the selection to restore, not the text.
Json ContentBlocks::undo(int page, int64_t id, bool redo) {
  Block& block = blockOf(page, id);
  const bool wasHidden = hidden(block);
  const auto selection = redo ? block.para->redo() : block.para->undo();
  if (!selection) throw RequestError(redo ? "nothing to redo" : "nothing to undo");
  changed(page, block, wasHidden);
  return {{"data",
           {{"props", {{"rect", rectOf(block)}}},
            {"para", {{"selection", {{"start", selection->start}, {"end", selection->end}}}}}}}};
}

// Takes only "rect" from the properties and ignores others. The reply has no characters but does
// have the lines, as a new box can break them differently.
Json ContentBlocks::update(int page, int64_t id, const Json& props) {
  Block& block = blockOf(page, id);
  if (!props.is_object()) throw RequestError("\"props\" is not an object");
  if (block.deleted) throw RequestError("the text block was deleted");
  const bool wasHidden = hidden(block);
  if (auto rect = props.find("rect"); rect != props.end()) {
    block.para->setRect(boxOf(*rect));
    changed(page, block, wasHidden);
  }
  return paragraphReply(block, 0, 0, 0, 0, false);
}

// Makes a block from a box or a corner point, with text, style and alignment optional.
Json ContentBlocks::insert(int page, const Json& props) {
  if (!props.is_object()) throw RequestError("\"props\" is not an object");
  // Called for its checks: a bad page number or an unreadable page fails here, before a style is
  // added.
  blocksOf(page);
  ParaBox box;
  if (auto rect = props.find("rect"); rect != props.end()) {
    box = boxOf(*rect);
  } else if (auto topLeft = props.find("topLeft"); topLeft != props.end()) {
    if (!topLeft->is_array() || topLeft->size() != 2) throw RequestError("\"topLeft\" is not [x, y]");
    // A box of no size, built so that the point goes through the same coordinate checks as a
    // rectangle.
    box = boxOf(Json::array({(*topLeft)[0], (*topLeft)[1], (*topLeft)[0], (*topLeft)[1]}));
  } else {
    throw RequestError("no \"rect\" or \"topLeft\" given");
  }
  // A corner at [40, 60] becomes a box from 40 to 340.
  if (box.width() < 1) box.right = box.left + kNewBlockWidth;
  int style = 0;
  // A negative index counts as none given and leads to the default style, while an index the table
  // does not hold is refused.
  if (auto beginning = integerAt(props, "beginningStyle"); beginning && *beginning >= 0) {
    if (_styles.at(*beginning) == nullptr) throw RequestError("no style " + std::to_string(*beginning));
    style = static_cast<int>(*beginning);
  } else {
    const auto ensured = _styles.ensure({"Helvetica", 14, 0xff000000u});
    if (!ensured) throw RequestError("the style table is full");
    style = *ensured;
  }
  std::string alignment = "left";
  if (auto it = props.find("alignment"); it != props.end()) {
    if (!it->is_string() || !isAlignment(it->get<std::string>())) throw RequestError("the alignment is not left, center or right");
    alignment = it->get<std::string>();
  }
  const std::u16string text = props.contains("codes") ? codesOf(props) : std::u16string();
  return item(page, addBlock(page, std::make_unique<Paragraph>(*_fonts, _fonts->shape(style, text), box, style, alignment)));
}

// Takes ownership of the paragraph. The returned reference is good until the next block is added
// to that page.
ContentBlocks::Block& ContentBlocks::addBlock(int page, std::unique_ptr<Paragraph> para) {
  PageBlocks& blocks = blocksOf(page);
  Block block;
  block.id = _nextId++;
  block.inserted = true;
  block.para = std::move(para);
  // Its glyphs are not in the page's content until it is written there.
  block.para->markUnwritten();
  blocks.blocks.push_back(std::move(block));
  Block& added = blocks.blocks.back();
  // A new block was not hidden before, hence false.
  changed(page, added, false);
  return added;
}

// Unlike `blockOf`, this neither reads a page nor throws: an unknown page, one not read yet, and a
// deleted or unknown block all give null.
const ContentBlocks::Block* ContentBlocks::shownBlock(int page, int64_t id) const {
  if (page < 0 || static_cast<size_t>(page) >= _pageIds.size()) return nullptr;
  auto it = _pages.find(_pageIds[static_cast<size_t>(page)]);
  if (it == _pages.end() || !it->second.loaded) return nullptr;
  for (const Block& block : it->second.blocks) {
    if (block.id == id && !block.deleted) return &block;
  }
  return nullptr;
}

// Copies a block from this document or another one. Within one document, style and font numbers
// can be kept; from another, looks and fonts are entered in this document's own tables and the
// glyphs renumbered. The source is not changed unless the copy is added to it.
int64_t ContentBlocks::paste(int page, fz_point topLeft, const ContentBlocks& source, int sourcePage, int64_t id) {
  if (!std::isfinite(topLeft.x) || !std::isfinite(topLeft.y) || std::abs(topLeft.x) > kMaxCoordinate ||
      std::abs(topLeft.y) > kMaxCoordinate) {
    throw RequestError("\"topLeft\" is not a point on the page");
  }
  // Reads the target page first, so that a bad page fails before styles or fonts are added.
  blocksOf(page);
  // Ids come from reading a page, so a page never read holds nothing the module could name.
  const Block* original = source.shownBlock(sourcePage, id);
  if (original == nullptr) throw RequestError("the referenced text block is not there");
  const Paragraph& para = *original->para;
  const bool sameDocument = &source == this;
  auto styleOf = [&](int style) {
    if (sameDocument) return style;
    const TextStyle* look = source._styles.at(style);
    if (look == nullptr) throw RequestError("no style " + std::to_string(style));
    const auto ensured = _styles.ensure(*look);
    if (!ensured) throw RequestError("the style table is full");
    return *ensured;
  };
  std::vector<ParaGlyph> glyphs = para.glyphs();
  for (size_t i = 0; i < glyphs.size(); ++i) {
    ParaGlyph& glyph = glyphs[i];
    glyph.style = styleOf(glyph.style);
    // Looked up in the source's font book, because `glyph.font` is still the source's number at
    // this point.
    fz_font* font = source._fonts->font(glyph.font);
    if (font == nullptr || sameDocument) continue;
    if (fz_font_t3_procs(_ctx, font) == nullptr) {
      glyph.font = _fonts->add(font);
    } else if (lowSurrogate(glyph.code) && i > 0) {
      glyph.font = glyphs[i - 1].font;
      glyph.style = glyphs[i - 1].style;
    } else {
      // A Type 3 glyph is drawn by its own document, which may be busy or close: a standard face of
      // the same kind stands in.
      const TextStyle look = *_styles.at(glyph.style);
      const std::string face = source._fonts->substituteFor(font);
      const auto substituted = _styles.ensure({face, look.fontSize, look.fillColor});
      if (!substituted) throw RequestError("the style table is full");
      glyph.style = *substituted;
      glyph.font = _fonts->faceFont(face);
      const int gid = _fonts->encode(glyph.font, codePointAt(glyphs, i));
      // Without a glyph in the substitute face, the character stays in the text with its old
      // advance, so the following ones do not move.
      glyph.gid = gid > 0 ? gid : -1;
      if (gid > 0) glyph.advance = _fonts->advance(glyph.font, gid, look.fontSize);
    }
  }
  const ParaBox& from = para.rect();
  const int beginning = styleOf(para.beginningStyle());
  std::unique_ptr<Paragraph> copy;
  if (para.original()) {
    // As the page shows it: the copy keeps the page's line breaks until it is edited, as the original does.
    const ParaBox box{topLeft.x, topLeft.y, topLeft.x + from.width(), topLeft.y + from.height()};
    copy = std::make_unique<Paragraph>(*_fonts, std::move(glyphs), para.lines(), box, beginning, para.lineGap());
  } else {
    // Already edited text is laid out anew from its width, so the box starts without a height.
    const ParaBox box{topLeft.x, topLeft.y, topLeft.x + from.width(), topLeft.y};
    copy = std::make_unique<Paragraph>(*_fonts, std::move(glyphs), box, beginning, para.alignment());
  }
  // The original may move in memory from here on when it lies on the same page.
  return addBlock(page, std::move(copy)).id;
}

// Writes the changed blocks of a page into its content; false when there is nothing to write.
// Blocks are updated only after `commit`, so if writing throws, they still count as unwritten and
// a later call can try again.
bool ContentBlocks::writePage(int page) {
  PageBlocks& blocks = blocksOf(page);
  GlyphKeys hide;
  std::vector<GlyphToWrite> glyphs;
  std::vector<std::pair<Block*, size_t>> written;  // each block written, with its first glyph
  // Numbers lines across the whole page: if the first block has 3 lines, the second starts at 3,
  // so lines of different blocks are not taken for one.
  int line = 0;
  for (Block& block : blocks.blocks) {
    if (!hidden(block)) continue;
    hide.insert(block.pageGlyphs.begin(), block.pageGlyphs.end());
    // A deleted block adds its old glyphs to those taken out and writes nothing in their place.
    if (block.deleted) continue;
    written.emplace_back(&block, glyphs.size());
    const std::vector<ParaGlyph>& all = block.para->glyphs();
    placeGlyphs(page, block, [&](const PlacedGlyph& placed) {
      const ParaGlyph& g = *placed.glyph;
      // This also passes over the second half of a surrogate pair, whose glyph id is -1; its
      // character is joined to the first half below.
      if (g.gid <= 0 || placed.style == nullptr) return;
      int codePoint = g.code;
      // The glyph's index in the paragraph, which requires `placed.glyph` to point into that very
      // vector. It is needed to look at the unit that follows.
      const size_t at = static_cast<size_t>(placed.glyph - all.data());
      if (g.code >= 0xD800 && g.code <= 0xDBFF && at + 1 < all.size()) {
        codePoint = 0x10000 + ((g.code - 0xD800) << 10) + (all[at + 1].code - 0xDC00);
      }
      glyphs.push_back({g.font, g.gid, codePoint, placed.origin, static_cast<float>(placed.style->fontSize),
                        placed.style->fillColor, line + placed.line});
    });
    line += static_cast<int>(block.para->lines().size());
  }
  // Both are empty when, for instance, the only hidden block was inserted and then deleted before
  // being written.
  if (hide.empty() && written.empty()) return false;
  TextWriter writer(_ctx, _document, page, *_fonts);
  writer.prepare(glyphs);
  writer.commit(hide);
  // The page's content now shows every block as it is.
  for (size_t w = 0; w < written.size(); ++w) {
    Block& block = *written[w].first;
    // A block's glyphs end where the next one's begin: with starts at 0 and 40 and 55 glyphs in
    // all, the ranges are 0 to 39 and 40 to 54.
    const size_t end = w + 1 < written.size() ? written[w + 1].second : glyphs.size();
    block.pageGlyphs.clear();
    for (size_t g = written[w].second; g < end; ++g) {
      // The keys of the old glyphs no longer match the page. These, taken from the positions just
      // written, let the next write find them.
      block.pageGlyphs.push_back(glyphKey(glyphs[g].origin));
    }
    block.para->markWritten();
    block.drawnValid = false;
    block.drawn.reset();
  }
  // The page no longer holds these blocks' glyphs, so there are no keys to keep, and a block
  // undeleted later has to be written again.
  for (Block& block : blocks.blocks) {
    if (!block.deleted) continue;
    block.pageGlyphs.clear();
    block.para->markUnwritten();
  }
  blocks.filteredValid = false;
  blocks.filtered.reset();
  // From here the next edit counts as the page's first change again.
  _changedPages.erase(_pageIds.at(page));
  _redrawn.insert(page);
  return true;
}

// Page numbers in rising order. Pages that were not read are passed over, as they cannot hold an
// edit.
std::vector<int> ContentBlocks::unwrittenPages() const {
  std::vector<int> pages;
  for (size_t i = 0; i < _pageIds.size(); ++i) {
    auto it = _pages.find(_pageIds[i]);
    if (it == _pages.end()) continue;
    for (const Block& block : it->second.blocks) {
      if (hidden(block)) {
        pages.push_back(static_cast<int>(i));
        break;
      }
    }
  }
  return pages;
}

// Only marks the block, which keeps its text, id and undo history so that `undelete` can bring it
// back.
void ContentBlocks::remove(int page, int64_t id) {
  Block& block = blockOf(page, id);
  if (block.deleted) throw RequestError("the text block was deleted already");
  const bool wasHidden = hidden(block);
  block.deleted = true;
  changed(page, block, wasHidden);
}

// Refuses a block that is not deleted, as `remove` refuses one that is, so a repeated request is
// reported instead of passing unnoticed.
void ContentBlocks::undelete(int page, int64_t id) {
  Block& block = blockOf(page, id);
  if (!block.deleted) throw RequestError("the text block is not deleted");
  const bool wasHidden = hidden(block);
  block.deleted = false;
  changed(page, block, wasHidden);
}

}  // namespace orvane
