/*
 * Holds the fonts of editable text in one list and hands them around as indexes into it, which
 * stay valid because fonts are added but not removed before the destructor drops them. Page fonts,
 * standard faces, catalog files and fontconfig finds all enter through add, which grows the
 * parallel list of sources with them; maps by name, file and character spare repeated lookups.
 * shape is the main user: it asks the style's face for each character's glyph and otherwise goes
 * down a chain of fallbacks, which may add fonts and styles. metrics reads ascent and descent from
 * the same faces.
 */
#include "content_fonts.h"

#include "connection.h"
#include "faces.h"
#include "layout.h"

#include <cstdio>

namespace orvane {

namespace {

constexpr size_t kMaxFonts = 4096;

std::string codePointName(int c) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
  return name;
}

// These characters may go without a glyph: shape gives them a blank advance instead of looking for
// another face. 0xA0 is the no-break space.
bool isSpace(int c) { return c == ' ' || c == '\t' || c == 0xA0; }

}  // namespace

FontBook::~FontBook() {
  for (fz_font* font : _fonts) fz_drop_font(_ctx, font);
}

// The same font pointer gives the same index again, without a second reference. A new font and its
// source are appended together, so one index serves both lists.
int FontBook::add(fz_font* font) {
  for (size_t i = 0; i < _fonts.size(); ++i) {
    if (_fonts[i] == font) return static_cast<int>(i);
  }
  if (_fonts.size() >= kMaxFonts) throw RequestError("the page uses too many fonts");
  _fonts.push_back(fz_keep_font(_ctx, font));
  _sources.emplace_back();
  const int index = static_cast<int>(_fonts.size() - 1);
  // emplace leaves an existing entry alone, so the first font with a name goes on answering for
  // it.
  _byName.emplace(faceName(font), index);
  return index;
}

int FontBook::adopt(fz_font* font) {
  int index = -1;
  try {
    index = add(font);
  } catch (...) {
    // add takes a reference of its own, so the caller's is dropped whether it succeeds or throws.
    fz_drop_font(_ctx, font);
    throw;
  }
  fz_drop_font(_ctx, font);
  return index;
}

std::string FontBook::faceName(fz_font* font) const {
  std::string name = fz_font_name(_ctx, font);
  const size_t plus = name.find('+');
  // A subset's name starts with six capitals and a plus.
  if (plus == 6) name.erase(0, plus + 1);
  return name.empty() ? "Helvetica" : name;
}

// A null font counts as plain sans serif and gives Helvetica. Monospaced is tested before serif,
// so a face that is both gives Courier.
std::string FontBook::substituteFor(fz_font* font) const {
  const bool bold = font != nullptr && fz_font_is_bold(_ctx, font);
  const bool italic = font != nullptr && fz_font_is_italic(_ctx, font);
  if (font != nullptr && fz_font_is_monospaced(_ctx, font)) {
    return bold ? (italic ? "Courier-BoldOblique" : "Courier-Bold") : (italic ? "Courier-Oblique" : "Courier");
  }
  if (font != nullptr && fz_font_is_serif(_ctx, font)) {
    return bold ? (italic ? "Times-BoldItalic" : "Times-Bold") : (italic ? "Times-Italic" : "Times-Roman");
  }
  return bold ? (italic ? "Helvetica-BoldOblique" : "Helvetica-Bold") : (italic ? "Helvetica-Oblique" : "Helvetica");
}

// Looks among the known names first, then the standard faces, then the catalog. The result is
// stored under the name asked for, which may differ from the name the font gives itself.
int FontBook::faceFont(const std::string& name) {
  if (auto it = _byName.find(name); it != _byName.end()) return it->second;
  fz_context* c = _ctx;
  const char* text = name.c_str();
  fz_font* font = nullptr;
  try {
    font = call(c, [&] { return fz_new_base14_font(c, text); });
  } catch (const MuError&) {
    // Not a standard face; the catalog may have it.
  }
  if (font == nullptr && _faceFile) {
    if (auto file = _faceFile(name)) {
      const int index = fileFont(file->first, file->second, name);
      _byName[name] = index;
      return index;
    }
  }
  if (font == nullptr) throw RequestError("no face named " + name);
  const int index = adopt(font);
  _sources[static_cast<size_t>(index)].standard = true;
  _byName[name] = index;
  return index;
}

int FontBook::fileFont(const std::string& file, int faceIndex, const std::string& name) {
  // One face of a file is opened once; a later call gets the first font even when it passes
  // another name.
  if (auto it = _byFile.find({file, faceIndex}); it != _byFile.end()) return it->second;
  fz_context* c = _ctx;
  const char* path = file.c_str();
  const char* text = name.c_str();
  fz_font* font = nullptr;
  try {
    font = call(c, [&] { return fz_new_font_from_file(c, text, path, faceIndex, 0); });
  } catch (const MuError&) {
    throw RequestError("the face " + name + " cannot be read");
  }
  const int index = adopt(font);
  _sources[static_cast<size_t>(index)].file = file;
  _sources[static_cast<size_t>(index)].index = faceIndex;
  _byFile[{file, faceIndex}] = index;
  return index;
}

// Both outcomes are remembered, -1 included, so a character that no font has costs one search per
// font and kind of search, not one per occurrence.
int FontBook::fontconfigFontWith(int font, int codePoint, bool sameFamily) {
  auto& known = sameFamily ? _sameFamily : _anyFamily;
  if (auto it = known.find({font, codePoint}); it != known.end()) return it->second;
  fz_font* f = this->font(font);
  int found = -1;
  if (f != nullptr) {
    FaceLook look{faceName(f), fz_font_is_bold(_ctx, f) != 0, fz_font_is_italic(_ctx, f) != 0,
                  fz_font_is_serif(_ctx, f) != 0, fz_font_is_monospaced(_ctx, f) != 0};
    if (auto face = findFontWith(look, {codePoint}, sameFamily)) {
      try {
        found = fileFont(face->file, face->index, face->name);
        // The face is known by its name from now on, unless the name is taken.
        _byName.emplace(face->name, found);
      } catch (const RequestError&) {
        // A face that fontconfig lists but that cannot be read counts as not found, so shape can
        // go on to its next fallback.
        found = -1;
      }
    }
  }
  known[{font, codePoint}] = found;
  return found;
}

// Glyph 0 is the missing glyph, so an unknown font index reads the same as a font without the
// character.
int FontBook::encode(int font, int codePoint) const {
  fz_font* f = this->font(font);
  if (f == nullptr) return 0;
  fz_context* c = _ctx;
  return call(c, [&] { return fz_encode_character(c, f, codePoint); });
}

double FontBook::advance(int font, int gid, double size) const {
  fz_font* f = this->font(font);
  if (f == nullptr || gid < 0) return 0;
  fz_context* c = _ctx;
  // MuPDF gives the advance for a font size of 1, hence the factor of size before the change to
  // page units.
  return call(c, [&] { return fz_advance_glyph(c, f, gid, 0); }) * size * kUnitsPerPoint;
}

std::vector<ParaGlyph> FontBook::shape(int style, const std::u16string& text) {
  std::vector<ParaGlyph> glyphs;
  glyphs.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    int c = text[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
    // Rejects a low surrogate on its own and a high one that no low one follows; a valid pair's
    // low half is skipped at the end of the loop, so it does not arrive here.
    if (low || (high && (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF))) {
      throw RequestError("the text is not valid UTF-16 at " + std::to_string(i));
    }
    // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (high) c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      throw RequestError("the text holds the control character " + codePointName(c));
    }
    const TextStyle* found = _styles.at(style);
    if (found == nullptr) throw RequestError("no style " + std::to_string(style));
    // A copy: adding a style below may move the table's entries.
    const TextStyle copy = *found;
    const TextStyle* look = &copy;
    ParaGlyph glyph;
    glyph.code = text[i];
    glyph.style = style;
    // Line breaks keep their place in the result but get no font, glyph or advance.
    if (c == '\n' || c == '\r') {
      glyphs.push_back(glyph);
      continue;
    }
    int font = faceFont(look->faceName);
    int gid = encode(font, c);
    if (gid <= 0 && !isSpace(c)) {
      // The style's font lacks it (a subset, or a face without that script): the same family from
      // fontconfig draws it in the same style, else a standard face of the same kind in its own.
      const int family = sameFamilyFontWith(font, c);
      if (family >= 0 && encode(family, c) > 0) {
        gid = encode(family, c);
        font = family;
      } else {
        // The style names its face, so a glyph from another family needs a style of its own; the
        // substitute's name goes into it along with the old size and colour.
        std::string substitute = substituteFor(this->font(font));
        int other = faceFont(substitute);
        int otherGid = encode(other, c);
        if (otherGid <= 0) {
          // No standard face has it either: any font fontconfig finds with it, nearest in kind.
          other = anyFontWith(font, c);
          otherGid = other >= 0 ? encode(other, c) : 0;
          // The new style must name the face actually used, not the standard one that failed.
          if (otherGid > 0) substitute = faceName(this->font(other));
        }
        if (otherGid <= 0) throw RequestError("no face can draw " + codePointName(c) + " in " + look->faceName);
        const auto substituted = _styles.ensure({substitute, look->fontSize, look->fillColor});
        if (!substituted) throw RequestError("the style table is full");
        glyph.style = *substituted;
        font = other;
        gid = otherGid;
      }
    }
    glyph.font = font;
    if (gid > 0) {
      glyph.gid = gid;
      glyph.advance = advance(font, gid, look->fontSize);
    } else {
      // A blank without a glyph is a quarter of the font size wide; a tab is four blanks, so at
      // size 12 such a tab takes 4 x 3 = 12 points.
      glyph.advance = 0.25 * look->fontSize * kUnitsPerPoint;
    }
    if (c == '\t') glyph.advance *= 4;
    glyphs.push_back(glyph);
    // The low half gets an entry without glyph or width, which keeps one entry per code unit while
    // the pair's advance counts once.
    if (high) {
      ParaGlyph second = glyph;
      second.code = text[++i];
      second.advance = 0;
      second.gid = -1;
      glyphs.push_back(second);
    }
  }
  return glyphs;
}

// Starts from usual proportions, 8 and 2 points at size 10, and replaces them with the face's own
// where those are plausible. An unknown style is measured as size 12.
StyleMetrics FontBook::metrics(int style) {
  StyleMetrics m;
  const TextStyle* look = _styles.at(style);
  const double size = (look != nullptr ? look->fontSize : 12) * kUnitsPerPoint;
  m.size = size;
  m.ascent = 0.8 * size;
  m.descent = 0.2 * size;
  if (look == nullptr) return m;
  try {
    fz_font* font = this->font(faceFont(look->faceName));
    fz_context* c = _ctx;
    const float ascender = call(c, [&] { return fz_font_ascender(c, font); });
    const float descender = call(c, [&] { return fz_font_descender(c, font); });
    if (ascender > 0 && ascender < 3) m.ascent = ascender * size;
    // MuPDF's descender is negative below the baseline, while the result is a positive distance.
    if (descender < 0 && descender > -3) m.descent = -descender * size;
  } catch (const std::exception&) {
    // A face that cannot be had keeps the usual proportions.
  }
  return m;
}

}  // namespace orvane
