// The fonts that editable text blocks are drawn in: the page's own fonts as found, standard faces
// and the faces of the face catalog by name. Turns text in a style into glyphs, falling back to a
// standard face of the same kind when the style's font lacks a character.
#pragma once

#include "mupdf.h"
#include "paragraph.h"
#include "style_table.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

class FontBook : public StyleMetricsSource {
 public:
  // Where a face of the catalog is: its file and face index.
  using FaceFile = std::function<std::optional<std::pair<std::string, int>>(const std::string&)>;

  FontBook(fz_context* ctx, StyleTable& styles) : _ctx(ctx), _styles(styles) {}
  ~FontBook() override;
  FontBook(const FontBook&) = delete;
  FontBook& operator=(const FontBook&) = delete;

  void setFaceFile(FaceFile faceFile) { _faceFile = std::move(faceFile); }

  // Keeps a font the page uses; it also answers for its name when no other font does.
  int add(fz_font* font);
  fz_font* font(int index) const { return index >= 0 && index < static_cast<int>(_fonts.size()) ? _fonts[index] : nullptr; }
  // The font of a face by name; throws RequestError when no font of that name can be had.
  int faceFont(const std::string& name);
  // A font's name without a subset prefix.
  std::string faceName(fz_font* font) const;
  // The standard face that stands in for a font's missing characters.
  std::string substituteFor(fz_font* font) const;
  // A font of the family and style of `font` that fontconfig finds with `codePoint`, or -1.
  int sameFamilyFontWith(int font, int codePoint) { return fontconfigFontWith(font, codePoint, true); }
  // Any font fontconfig finds with `codePoint`, the nearest to `font` first, or -1.
  int anyFontWith(int font, int codePoint) { return fontconfigFontWith(font, codePoint, false); }
  // A font file's font, kept by the book.
  int fileFont(const std::string& file, int index, const std::string& name);
  int fontconfigFontWith(int font, int codePoint, bool sameFamily);

  // Where a font of the book comes from: a standard face, a file, or a page.
  struct Source {
    bool standard = false;
    std::string file;
    int index = 0;
  };
  const Source& source(int font) const { return _sources.at(static_cast<size_t>(font)); }

  // The glyphs of text in a style, one per UTF-16 code unit; the style may change to a substitute
  // face for characters its font lacks. Throws RequestError for text that cannot be drawn.
  std::vector<ParaGlyph> shape(int style, const std::u16string& text);
  // A glyph's advance in a style (page units).
  double advance(int font, int gid, double size) const;
  int encode(int font, int codePoint) const;
  StyleMetrics metrics(int style) override;

 private:
  // Keeps a font made for the book, taking over the caller's reference.
  int adopt(fz_font* font);

  fz_context* _ctx;
  StyleTable& _styles;
  FaceFile _faceFile;
  std::vector<fz_font*> _fonts;
  std::vector<Source> _sources;
  std::map<std::string, int> _byName;
  std::map<std::pair<std::string, int>, int> _byFile;
  // Fonts and characters fontconfig had no font of the same family for.
  std::map<std::pair<int, int>, int> _sameFamily, _anyFamily;
};

}  // namespace orvane
