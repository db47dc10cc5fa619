// Writes edited text blocks into a page's content: the glyphs the page drew for them are filtered
// out of its content stream and their text is appended, each glyph in a font that has it: the
// page's own font when its encoding reaches the glyph, a standard face for the characters its
// encodings hold, else a subset of the font (or of a font of the same family) embedded for it.
#pragma once

#include "content_fonts.h"
#include "mupdf.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace orvane {

class GlyphKeys;

// One glyph to write, placed in display space (points).
struct GlyphToWrite {
  int font = -1;      // the font book's font that drew it
  int gid = -1;
  int codePoint = 0;  // what it reads as
  fz_point origin{};
  float size = 0;
  uint32_t argb = 0xff000000u;
  int line = 0;       // glyphs of one line are written together
};

class TextWriter {
 public:
  TextWriter(fz_context* ctx, pdf_document* document, int page, FontBook& fonts);
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Finds a font and code for every glyph, adding the fonts it needs to the document; throws
  // RequestError for a glyph no font can write. The page is not touched yet.
  void prepare(std::vector<GlyphToWrite> glyphs);
  // Removes the page's glyphs whose display-space origins are in `hide` and appends the prepared
  // text. Answers the display-space origins of the glyphs it wrote.
  std::vector<fz_point> commit(const GlyphKeys& hide);

 private:
  struct WriteFont;
  struct Encoded {
    WriteFont* font = nullptr;
    int code = 0;
  };
  WriteFont* pageFontFor(int font);
  WriteFont* standardFontFor(int font, int encoding);
  WriteFont* embeddedFont(int font, const std::vector<int>& gids, const std::vector<int>& codePoints);
  WriteFont* load(pdf_obj* dict, bool ours);
  std::optional<int> codeFor(WriteFont& font, int gid, int codePoint);
  std::string content();

  fz_context* _ctx;
  pdf_document* _document;
  int _page;
  FontBook& _fonts;
  fz_matrix _toUser = fz_identity;  // display space to the page's user space
  std::vector<GlyphToWrite> _glyphs;
  std::vector<Encoded> _encoded;
  std::vector<std::unique_ptr<WriteFont>> _writeFonts;
  std::map<int, WriteFont*> _pageFonts;                   // by font book font
  std::map<std::pair<int, int>, WriteFont*> _standard;    // by font book font and encoding
  std::map<uint32_t, std::string> _alphaStates;  // fill alpha (0-255) to its graphics state name
  bool _pageFontsScanned = false;
  std::vector<std::pair<pdf_obj*, pdf_font_desc*>> _pageFontDicts;
};

}  // namespace orvane
