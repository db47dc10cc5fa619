/*
 * Replaces glyphs on a page: it picks a font and a character code for each new glyph, filters the
 * old glyphs out of the content stream and appends a stream of text operators. prepare() must run
 * before commit(), because it fills _encoded, which runs parallel to _glyphs; an entry without a
 * font means the glyph is left out. commit() then filters the page, enters font and alpha names in
 * its resources and calls content(), which relies on those names. _writeFonts owns the fonts
 * written, while the lookup maps and _encoded hold plain pointers into it.
 */
#include "content_writer.h"

#include "connection.h"
#include "content_blocks.h"
#include "content_images.h"
#include "faces.h"

#include <hb-subset.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace orvane {

namespace {

// The page's own resources count as depth 0, so fonts are collected from forms nested up to three
// deep.
constexpr int kMaxFormDepth = 3;
// prepare() tries these in order, so a glyph that several encodings hold, such as a digit, is
// written with the first.
constexpr int kEncodings[] = {PDF_SIMPLE_ENCODING_LATIN, PDF_SIMPLE_ENCODING_GREEK, PDF_SIMPLE_ENCODING_CYRILLIC};

// Pads to four hex digits, so 0x41 gives "U+0041". Sixteen bytes are enough for "U+", the eight
// digits of a full unsigned and the terminator.
std::string codePointName(int c) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
  return name;
}

// TrueType or OpenType outlines, which a subset can be made of.
bool isSfnt(const fz_font* font) {
  // Twelve bytes is the length of an sfnt header; anything shorter cannot be a font file, and the
  // tests below read the first four.
  if (font == nullptr || font->buffer == nullptr || font->buffer->len < 12) return false;
  const unsigned char* d = font->buffer->data;
  return (d[0] == 0 && d[1] == 1 && d[2] == 0 && d[3] == 0) || std::equal(d, d + 4, "true") ||
         std::equal(d, d + 4, "OTTO") || std::equal(d, d + 4, "ttcf");
}

void dropFontDesc(fz_context* ctx, pdf_font_desc* desc) { pdf_drop_font(ctx, desc); }
using FontDesc = Handle<pdf_font_desc, dropFontDesc>;
using Object = Handle<pdf_obj, pdf_drop_obj>;
using Buffer = Handle<fz_buffer, fz_drop_buffer>;
void dropFont(fz_context* ctx, fz_font* font) { fz_drop_font(ctx, font); }
using Font = Handle<fz_font, dropFont>;
// fz_drop_page takes the generic page, which a pdf_page embeds as its super member.
void dropPdfPage(fz_context* ctx, pdf_page* page) { fz_drop_page(ctx, &page->super); }
using PdfPage = Handle<pdf_page, dropPdfPage>;

// What a code of a font reads as: one character, or -1.
int unicodeOf(pdf_font_desc* desc, int cid) {
  // The font's ToUnicode map goes first. A code it maps to several characters, as for a ligature,
  // gives -1 and so matches no single code point; a code it does not map falls through to
  // cid_to_ucs.
  if (desc->to_unicode != nullptr) {
    int out[8];
    const int n = pdf_lookup_cmap_full(desc->to_unicode, static_cast<unsigned>(cid), out);
    if (n == 1) return out[0];
    if (n > 1) return -1;
  }
  if (cid >= 0 && static_cast<size_t>(cid) < desc->cid_to_ucs_len) return desc->cid_to_ucs[cid];
  return -1;
}

// What commit() hands to the filter callback. The pointers are borrowed and must stay valid during
// the filter calls; matched keeps growing over both passes.
struct FilterState {
  const GlyphKeys* hide;
  fz_matrix pageCtm;
  std::set<uint64_t>* matched;
};

// MuPDF calls this for each character it filters, and a nonzero answer drops it. The glyph origin
// in trm goes through ctm to the page's user space and through pageCtm to display space, where the
// keys to hide lie. No C++ exception may leave it, since its caller is C code that unwinds with
// longjmp.
int dropHiddenText(fz_context*, void* opaque, int*, int, fz_matrix trm, fz_matrix ctm, fz_rect) {
  auto* state = static_cast<FilterState*>(opaque);
  const fz_point user = fz_transform_point(fz_make_point(trm.e, trm.f), ctm);
  const fz_point shown = fz_transform_point(user, state->pageCtm);
  const std::optional<uint64_t> key = state->hide->near(shown);
  if (!key) return 0;
  try {
    // A set counts a position once even if several glyphs are drawn there, so its size can be
    // compared with the number of keys to hide.
    state->matched->insert(*key);
  } catch (const std::bad_alloc&) {
    // Only the count of glyphs found is lost: forms are filtered as well.
  }
  return 1;
}

// Writes at most four decimals and no exponent, which PDF syntax does not allow: 12.5 gives "12.5"
// and 3 gives "3". The decimal point is there when zeros are trimmed, so 100.0000 stops at "100."
// and keeps its whole part.
std::string number(double value) {
  char text[32];
  // Values that would round to zero are made zero first; otherwise -0.00001 would come out as
  // "-0".
  std::snprintf(text, sizeof text, "%.4f", std::abs(value) < 5e-5 ? 0.0 : value);
  std::string out = text;
  while (!out.empty() && out.back() == '0') out.pop_back();
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

}  // namespace

// A font text can be written in, with its dictionary and the descriptor MuPDF loaded from it. Both
// handles hold references of their own.
struct TextWriter::WriteFont {
  fz_context* ctx;
  Object dict;
  FontDesc desc;
  // Set for Type0 fonts, whose codes content() writes as four hex digits instead of two.
  bool twoByte = false;
  bool ours = false;  // made for this text: its codes need no check of what they read as
  // Empty until commit() names the font, so content() cannot run earlier.
  std::string name;   // its resource name on the page
  // Codes found so far, by glyph id and code point. Failed searches are stored as nullopt, so that
  // up to 65536 codes are not searched again for the same glyph.
  std::map<std::pair<int, int>, std::optional<int>> codes;
};

// The context, document and font book are borrowed and must outlive the writer. MuPDF gives the
// matrix from the page's user space to display space; its inverse is kept, since glyphs arrive in
// display space and are written in user space.
TextWriter::TextWriter(fz_context* ctx, pdf_document* document, int page, FontBook& fonts)
    : _ctx(ctx), _document(document), _page(page), _fonts(fonts) {
  fz_context* c = ctx;
  _toUser = call(c, [&] {
    pdf_obj* object = pdf_lookup_page_obj(c, document, page);
    fz_rect media;
    fz_matrix ctm;
    pdf_page_obj_transform(c, object, &media, &ctm);
    return fz_invert_matrix(ctm);
  });
}

// The page scan leaves one reference on each descriptor, which is released here. The dictionaries
// beside them are borrowed from the document and are not dropped.
TextWriter::~TextWriter() {
  for (auto& [dict, desc] : _pageFontDicts) pdf_drop_font(_ctx, desc);
}

// Keeps its own reference to dict, so a caller may drop its handle afterwards. The returned
// pointer stays valid while the writer lives: the vector holds unique_ptrs, and its growth moves
// those, not the fonts.
TextWriter::WriteFont* TextWriter::load(pdf_obj* dict, bool ours) {
  fz_context* c = _ctx;
  pdf_document* doc = _document;
  auto font = std::make_unique<WriteFont>();
  font->ctx = c;
  font->dict = Object(c, pdf_keep_obj(c, dict));
  font->desc = FontDesc(c, call(c, [&] { return pdf_load_font(c, doc, nullptr, dict); }));
  font->twoByte = call(c, [&] { return pdf_name_eq(c, pdf_dict_get(c, dict, PDF_NAME(Subtype)), PDF_NAME(Type0)); });
  font->ours = ours;
  _writeFonts.push_back(std::move(font));
  return _writeFonts.back().get();
}

// Finds the page's own font for a font book font, or nullptr. The first call collects the loadable
// fonts of the page and its forms; later calls only match against that list. Misses are cached
// too.
TextWriter::WriteFont* TextWriter::pageFontFor(int font) {
  if (auto it = _pageFonts.find(font); it != _pageFonts.end()) return it->second;
  fz_context* c = _ctx;
  pdf_document* doc = _document;
  if (!_pageFontsScanned) {
    _pageFontsScanned = true;
    // The fonts of the page's resources and of the forms it draws, as MuPDF loads them.
    std::vector<std::pair<pdf_obj*, int>> resources;
    // Resources may be inherited from a parent node of the page tree, so a lookup on the page
    // alone could miss them.
    resources.emplace_back(call(c, [&] {
      return pdf_dict_get_inheritable(c, pdf_lookup_page_obj(c, doc, _page), PDF_NAME(Resources));
    }), 0);
    // Object numbers of the forms already queued. A form drawn by several others, or one that
    // refers back to itself, is scanned once.
    std::set<int> seen;
    // A breadth-first walk over a list that grows as forms are found, with at most 64 resource
    // dictionaries. The entry is copied out first because emplace_back may move the elements.
    for (size_t r = 0; r < resources.size() && r < 64; ++r) {
      pdf_obj* res = resources[r].first;
      const int depth = resources[r].second;
      pdf_obj* fonts = call(c, [&] { return pdf_dict_get(c, res, PDF_NAME(Font)); });
      const int count = call(c, [&] { return pdf_dict_len(c, fonts); });
      for (int i = 0; i < count; ++i) {
        pdf_obj* dict = call(c, [&] { return pdf_dict_get_val(c, fonts, i); });
        // A Type0 font qualifies only with Identity-H, where the two-byte code is the CID itself.
        // codeFor() relies on this: under another CMap the CID it finds would not be the code to
        // write.
        const bool usable = call(c, [&] {
          pdf_obj* subtype = pdf_dict_get(c, dict, PDF_NAME(Subtype));
          if (pdf_name_eq(c, subtype, PDF_NAME(Type0))) {
            return pdf_name_eq(c, pdf_dict_get(c, dict, PDF_NAME(Encoding)), PDF_NAME(Identity_H)) != 0;
          }
          return pdf_name_eq(c, subtype, PDF_NAME(Type1)) || pdf_name_eq(c, subtype, PDF_NAME(TrueType)) ||
                 pdf_name_eq(c, subtype, PDF_NAME(MMType1)) != 0;
        });
        if (!usable) continue;
        try {
          pdf_font_desc* desc = call(c, [&] { return pdf_load_font(c, doc, res, dict); });
          _pageFontDicts.emplace_back(dict, desc);
        } catch (const MuError&) {
          // A font MuPDF cannot load is not one the page's text was read in.
        }
      }
      // The fonts of this level are already collected; only the descent into its forms stops.
      if (depth >= kMaxFormDepth) continue;
      pdf_obj* forms = call(c, [&] { return pdf_dict_get(c, res, PDF_NAME(XObject)); });
      const int formCount = call(c, [&] { return pdf_dict_len(c, forms); });
      for (int i = 0; i < formCount; ++i) {
        const auto [inner, objectNumber] = call(c, [&] {
          pdf_obj* form = pdf_dict_get_val(c, forms, i);
          const bool isForm = pdf_name_eq(c, pdf_dict_get(c, form, PDF_NAME(Subtype)), PDF_NAME(Form));
          return std::pair<pdf_obj*, int>(isForm ? pdf_dict_get(c, form, PDF_NAME(Resources)) : nullptr,
                                          pdf_to_num(c, form));
        });
        // A form without resources of its own adds nothing to scan.
        if (inner != nullptr && seen.insert(objectNumber).second) resources.emplace_back(inner, depth + 1);
      }
    }
  }
  fz_font* wanted = _fonts.font(font);
  WriteFont* found = nullptr;
  if (wanted != nullptr) {
    const std::string name = fz_font_name(c, wanted);
    // The very font object wins over any match by name, wherever it stands in the list. The name
    // is the fallback for a font that is present as another object.
    for (bool byName : {false, true}) {
      for (auto& [dict, desc] : _pageFontDicts) {
        if (found == nullptr && (byName ? name == fz_font_name(c, desc->font) : desc->font == wanted)) {
          found = load(dict, false);
        }
      }
    }
  }
  _pageFonts[font] = found;
  return found;
}

// Adds the face to the document once for each encoding asked for and reuses it after that. The
// font may turn out not to hold the glyph; commit() names just the fonts that _encoded refers to.
TextWriter::WriteFont* TextWriter::standardFontFor(int font, int encoding) {
  if (auto it = _standard.find({font, encoding}); it != _standard.end()) return it->second;
  fz_context* c = _ctx;
  pdf_document* doc = _document;
  fz_font* f = _fonts.font(font);
  Object dict(c, call(c, [&] { return pdf_add_simple_font(c, doc, f, encoding); }));
  // A simple encoding: its codes read as its glyph names say.
  WriteFont* written = load(dict.get(), false);
  _standard[{font, encoding}] = written;
  return written;
}

// Makes a subset of the face with HarfBuzz, opens it as a MuPDF font and adds it to the document
// as a CID font. The font needs a buffer with sfnt data, which prepare() checks with isSfnt().
// Each call adds another font, so the caller passes all glyphs of a face at once.
TextWriter::WriteFont* TextWriter::embeddedFont(int font, const std::vector<int>& gids, const std::vector<int>& codePoints) {
  fz_context* c = _ctx;
  fz_font* f = _fonts.font(font);
  const FontBook::Source& source = _fonts.source(font);
  // The blob borrows the font's bytes without a copy, so f must stay alive until the subset is
  // made.
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(f->buffer->data), static_cast<unsigned>(f->buffer->len),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(std::max(0, source.index)));
  // The face holds its own reference to the blob; this gives up the local one.
  hb_blob_destroy(blob);
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  hb_face_t* subset = nullptr;
  if (input != nullptr) {
    hb_set_t* glyphs = hb_subset_input_glyph_set(input);
    // Glyph 0 is the one shown for missing characters, and font files are expected to have it.
    hb_set_add(glyphs, 0);
    for (int gid : gids) hb_set_add(glyphs, static_cast<hb_codepoint_t>(gid));
    // The code points keep their character map entries in the subset along with the glyphs.
    hb_set_t* unicodes = hb_subset_input_unicode_set(input);
    for (int cp : codePoints) hb_set_add(unicodes, static_cast<hb_codepoint_t>(cp));
    // The codes written are the font's glyph ids.
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
    // Without RETAIN_GIDS the glyphs would be renumbered: of the set {0, 36}, glyph 36 would
    // become 1, and the gids that prepare() passes to codeFor() would point elsewhere.
    subset = hb_subset_or_fail(face, input);
    hb_subset_input_destroy(input);
  }
  hb_face_destroy(face);
  // Reached with nullptr both when the input could not be created and when subsetting failed.
  if (subset == nullptr) throw RequestError(std::string("the font ") + fz_font_name(c, f) + " cannot be subset");
  hb_blob_t* out = hb_face_reference_blob(subset);
  hb_face_destroy(subset);
  unsigned length = 0;
  const char* data = hb_blob_get_data(out, &length);
  Buffer buffer;
  try {
    // The bytes are copied because the blob is released right after, here or in the handler if the
    // copy fails.
    buffer = Buffer(c, call(c, [&] {
      return fz_new_buffer_from_copied_data(c, reinterpret_cast<const unsigned char*>(data), length);
    }));
  } catch (...) {
    hb_blob_destroy(out);
    throw;
  }
  hb_blob_destroy(out);
  fz_buffer* bytes = buffer.get();
  const char* name = fz_font_name(c, f);
  // Index 0 whatever the source index was: the subset holds a single face even when it came from a
  // collection.
  Font smaller(c, call(c, [&] { return fz_new_font_from_buffer(c, name, bytes, 0, 0); }));
  fz_font* made = smaller.get();
  pdf_document* doc = _document;
  Object dict(c, call(c, [&] { return pdf_add_cid_font(c, doc, made); }));
  // Marked as ours, since the code points were already matched to these glyph ids through the
  // face's own character map.
  return load(dict.get(), true);
}

// Finds the code that both draws gid and reads as codePoint. Both matter: when space and no-break
// space share a glyph, a code that reads as U+0020 is passed over for U+00A0, so that copied text
// stays right. One-byte fonts have their 256 codes tried, two-byte fonts with a CID-to-glyph table
// are searched through it, and others use the glyph id as the code.
std::optional<int> TextWriter::codeFor(WriteFont& font, int gid, int codePoint) {
  if (auto it = font.codes.find({gid, codePoint}); it != font.codes.end()) return it->second;
  fz_context* c = _ctx;
  pdf_font_desc* desc = font.desc.get();
  std::optional<int> code;
  auto reads = [&](int cid) { return font.ours || unicodeOf(desc, cid) == codePoint; };
  if (!font.twoByte) {
    for (int cid = 0; cid < 256 && !code; ++cid) {
      if (call(c, [&] { return pdf_font_cid_to_gid(c, desc, cid); }) == gid && reads(cid)) code = cid;
    }
  } else if (desc->cid_to_gid != nullptr && desc->cid_to_gid_len > 0) {
    // The search runs backwards through the table, from glyph to CID, and stops at 0x10000 because
    // a code has two bytes.
    for (size_t cid = 0; cid < desc->cid_to_gid_len && cid < 0x10000 && !code; ++cid) {
      if (desc->cid_to_gid[cid] == gid && reads(static_cast<int>(cid))) code = static_cast<int>(cid);
    }
  } else if (gid < 0x10000 && reads(gid)) {
    // Here the CID is taken to be the glyph id, so gid 36 is later written as <0024>.
    code = gid;
  }
  font.codes[{gid, codePoint}] = code;
  return code;
}

// Settles glyphs in three stages: the first loop encodes those an existing or standard font can
// write and sorts the rest into two groups, the second finds another face for one group, and the
// third embeds a subset for each face. The order matters, since substitution adds to the groups to
// embed and a subset needs its full glyph list.
void TextWriter::prepare(std::vector<GlyphToWrite> glyphs) {
  _glyphs = std::move(glyphs);
  _encoded.assign(_glyphs.size(), Encoded{});
  auto isSpace = [](int c) { return c == ' ' || c == '\t' || c == 0xA0; };
  // Glyphs no font of the page or standard face writes, by the font that drew them.
  std::map<int, std::vector<size_t>> toEmbed;
  std::map<int, std::vector<size_t>> toSubstitute;
  for (size_t i = 0; i < _glyphs.size(); ++i) {
    const GlyphToWrite& g = _glyphs[i];
    // Such a glyph has nothing to draw; it stays without a font and content() passes over it, with
    // no error.
    if (g.font < 0 || g.gid <= 0) continue;
    const FontBook::Source& source = _fonts.source(g.font);
    // A standard face, also one the page names without embedding it, is written as one.
    bool standard = source.standard;
    if (!source.standard && source.file.empty()) {
      if (WriteFont* font = pageFontFor(g.font)) {
        if (auto code = codeFor(*font, g.gid, g.codePoint)) {
          _encoded[i] = {font, *code};
          continue;
        }
        // The page's font did not reach the glyph. If the file does not embed that font, the
        // standard encodings are tried before a subset is made.
        standard = !font->desc.get()->is_embedded;
      }
    }
    if (standard) {
      for (int encoding : kEncodings) {
        WriteFont* font = standardFontFor(g.font, encoding);
        if (auto code = codeFor(*font, g.gid, g.codePoint)) {
          _encoded[i] = {font, *code};
          break;
        }
      }
      // The break above leaves only the encoding loop, so this is what keeps an encoded glyph out
      // of the groups to embed.
      if (_encoded[i].font != nullptr) continue;
    }
    // A space needs no glyph of its own: it is the room between the others.
    if (isSpace(g.codePoint)) continue;
    fz_font* f = _fonts.font(g.font);
    // The face can be embedded only if its own character map leads from the code point to the
    // glyph that was drawn. Ligatures and alternates fail this, as do fonts that are not sfnt
    // data, and go to substitution.
    if (isSfnt(f) && _fonts.encode(g.font, g.codePoint) == g.gid) {
      toEmbed[g.font].push_back(i);
    } else {
      toSubstitute[g.font].push_back(i);
    }
  }
  // One face is sought for all the characters of a font together, so that its text does not end up
  // in a mix of faces.
  for (auto& [font, indexes] : toSubstitute) {
    fz_font* f = _fonts.font(font);
    std::vector<int> codePoints;
    for (size_t i : indexes) codePoints.push_back(_glyphs[i].codePoint);
    std::sort(codePoints.begin(), codePoints.end());
    codePoints.erase(std::unique(codePoints.begin(), codePoints.end()), codePoints.end());
    FaceLook look{_fonts.faceName(f), fz_font_is_bold(_ctx, f) != 0, fz_font_is_italic(_ctx, f) != 0,
                  fz_font_is_serif(_ctx, f) != 0, fz_font_is_monospaced(_ctx, f) != 0};
    std::optional<Face> face = findFontWith(look, codePoints, true);
    if (!face) face = findFontWith(look, codePoints, false);
    int other = -1;
    if (face) other = _fonts.fileFont(face->file, face->index, face->name);
    for (size_t i : indexes) {
      GlyphToWrite& g = _glyphs[i];
      // Without a face, or with one that is not sfnt data, the gid is 0, and the next line reports
      // the character.
      const int gid = other >= 0 && isSfnt(_fonts.font(other)) ? _fonts.encode(other, g.codePoint) : 0;
      if (gid <= 0) throw RequestError("no font can write " + codePointName(g.codePoint));
      // The glyph now belongs to the new face but keeps its origin. Differences in advance width
      // are taken up by the shifts content() writes.
      g.font = other;
      g.gid = gid;
      // If the face already has glyphs to embed, these join them and share its subset.
      toEmbed[other].push_back(i);
    }
  }
  for (auto& [font, indexes] : toEmbed) {
    std::vector<int> gids, codePoints;
    for (size_t i : indexes) {
      gids.push_back(_glyphs[i].gid);
      codePoints.push_back(_glyphs[i].codePoint);
    }
    WriteFont* written = embeddedFont(font, gids, codePoints);
    for (size_t i : indexes) {
      auto code = codeFor(*written, _glyphs[i].gid, _glyphs[i].codePoint);
      if (!code) throw RequestError("no font can write " + codePointName(_glyphs[i].codePoint));
      _encoded[i] = {written, *code};
    }
  }
}

// Builds the operators for the encoded glyphs. A line starts with a text matrix; a change of font,
// size, colour or alpha within it closes the TJ array, sets the new state and opens another
// without moving the pen.
std::string TextWriter::content() {
  fz_context* c = _ctx;
  // This stream follows the page's own, whose spacing, scaling, rise or rendering mode could still
  // be in force, so each is set back to its default inside the q and Q pair.
  std::string out = "q\nBT\n0 Tc 0 Tw 100 Tz 0 Ts 0 Tr\n";
  // Each line is one run of text from one text matrix, the pen carried from glyph to glyph by
  // the shifts of TJ, so that readers find its words in order whatever fonts it changes to.
  std::vector<size_t> shown;
  // With the glyphs left out removed first, neighbours in this list are neighbours in the written
  // text.
  for (size_t i = 0; i < _glyphs.size(); ++i) {
    if (_encoded[i].font != nullptr) shown.push_back(i);
  }
  WriteFont* font = nullptr;
  float size = 0;
  uint32_t colour = 0;
  uint32_t alpha = 255;
  bool open = false;
  for (size_t n = 0; n < shown.size(); ++n) {
    const size_t k = shown[n];
    const GlyphToWrite& g = _glyphs[k];
    // Only the previous glyph is compared, so the glyphs of a line must stand together in the
    // list, in writing order.
    const bool newLine = n == 0 || _glyphs[shown[n - 1]].line != g.line;
    const uint32_t rgb = g.argb & 0xffffffu;
    const uint32_t opacity = g.argb >> 24;
    if (newLine || _encoded[k].font != font || g.size != size || rgb != colour || opacity != alpha) {
      if (open) out += "] TJ\n";
      open = false;
      if (opacity != alpha) {
        // at() throws if the alpha has no name; commit() fills the map whenever a glyph is not
        // fully opaque.
        out += "/" + _alphaStates.at(opacity) + " gs\n";
        alpha = opacity;
      }
      // The first glyph sets its colour even when it is black, since the page may have left
      // another one. 0xff8000 becomes "1 0.502 0 rg".
      if (n == 0 || rgb != colour) {
        out += number(((rgb >> 16) & 0xff) / 255.0) + " " + number(((rgb >> 8) & 0xff) / 255.0) + " " +
               number((rgb & 0xff) / 255.0) + " rg\n";
      }
      if (newLine || _encoded[k].font != font || g.size != size) out += "/" + _encoded[k].font->name + " " + number(g.size) + " Tf\n";
      if (newLine) {
        // Display space has y pointing down, so the glyph is flipped to stand upright there before
        // the change to user space. On an unrotated page 792 points high, origin (72, 92) gives "1
        // 0 0 1 72 700 Tm".
        const fz_matrix tm = fz_concat(fz_make_matrix(1, 0, 0, -1, g.origin.x, g.origin.y), _toUser);
        out += number(tm.a) + " " + number(tm.b) + " " + number(tm.c) + " " + number(tm.d) + " " + number(tm.e) + " " +
               number(tm.f) + " Tm\n";
      }
      font = _encoded[k].font;
      size = g.size;
      colour = rgb;
      out += "[";
      open = true;
    }
    const int code = _encoded[k].code;
    char hex[8];
    std::snprintf(hex, sizeof hex, font->twoByte ? "%04X" : "%02X", static_cast<unsigned>(code));
    out += "<" + std::string(hex) + ">";
    // The shift that takes the pen from where the font puts it to the next glyph of the line.
    if (n + 1 < shown.size() && _glyphs[shown[n + 1]].line == g.line && size > 0) {
      pdf_font_desc* desc = font->desc.get();
      const double width = call(c, [&] { return pdf_lookup_hmtx(c, desc, code).w; });
      const double distance = _glyphs[shown[n + 1]].origin.x - g.origin.x;
      // TJ subtracts its numbers from the pen position, in thousandths of the font size. With
      // width 500, size 10 and the next glyph 6 points on, the shift is 500 - 600 = -100, which
      // adds one point to the 5 of the advance. It is written before a style change closes the
      // array, so the old font and size apply to it.
      const double shift = width - distance * 1000 / size;
      if (std::abs(shift) > 0.001) out += number(shift);
    }
  }
  if (open) out += "] TJ\n";
  out += "ET\nQ\n";
  return out;
}

// The old glyphs are filtered before the new text is appended; the other way round, new glyphs at
// the same positions would be removed as well. Fonts and alphas must be named before content() is
// called.
std::vector<fz_point> TextWriter::commit(const GlyphKeys& hide) {
  fz_context* c = _ctx;
  pdf_document* doc = _document;
  const int pageNumber = _page;
  // Inverting the stored matrix again gives back user space to display space.
  const fz_matrix pageCtm = fz_invert_matrix(_toUser);
  std::set<uint64_t> matched;
  FilterState state{&hide, pageCtm, &matched};
  if (!hide.empty()) {
    absoluteTextPositions(c, doc, pageNumber);
    PdfPage page(c, call(c, [&] { return pdf_load_page(c, doc, pageNumber); }));
    pdf_page* p = page.get();
    // With 10 positions to hide and all 10 matched in the page's stream, the second pass is
    // skipped; with 8 matched, it runs and goes into the forms.
    for (bool forms : {false, true}) {
      // Glyphs drawn by forms are filtered only when the page's own stream lacks some: each
      // filtered form becomes a copy of its own.
      if (forms && matched.size() >= hide.size()) break;
      pdf_filter_options options{};
      options.opaque = &state;
      options.text_filter = dropHiddenText;
      options.sanitize = 1;
      options.recurse = forms ? 1 : 0;
      options.instance_forms = forms ? 1 : 0;
      call(c, [&] { pdf_filter_page_contents(c, doc, p, &options); });
    }
  }

  // Resource names for the fonts written, none taken by another resource.
  pdf_obj* pageObject = call(c, [&] { return pdf_lookup_page_obj(c, doc, pageNumber); });
  // Gives the page a Resources entry of its own with a Font dictionary in it, creating whichever
  // is missing. The pointer returned is borrowed from the page.
  pdf_obj* resources = call(c, [&] {
    pdf_obj* res = pdf_dict_get_inheritable(c, pageObject, PDF_NAME(Resources));
    if (res == nullptr || !pdf_is_dict(c, res)) res = pdf_dict_put_dict(c, pageObject, PDF_NAME(Resources), 2);
    else if (pdf_dict_get(c, pageObject, PDF_NAME(Resources)) == nullptr) pdf_dict_put(c, pageObject, PDF_NAME(Resources), res);
    pdf_obj* fonts = pdf_dict_get(c, res, PDF_NAME(Font));
    if (fonts == nullptr || !pdf_is_dict(c, fonts)) pdf_dict_put_dict(c, res, PDF_NAME(Font), 4);
    return res;
  });
  pdf_obj* fontDict = call(c, [&] { return pdf_dict_get(c, resources, PDF_NAME(Font)); });
  int next = 1;
  std::set<WriteFont*> named;
  for (const Encoded& e : _encoded) {
    if (e.font == nullptr || !named.insert(e.font).second) continue;
    std::string name;
    // The counter runs on across the fonts. If an earlier edit left VLF1 and VLF2 on the page, the
    // first font here becomes VLF3.
    do {
      name = "VLF" + std::to_string(next++);
    } while (call(c, [&] { return pdf_dict_gets(c, fontDict, name.c_str()) != nullptr; }));
    e.font->name = name;
    pdf_obj* dict = e.font->dict.get();
    call(c, [&] { pdf_dict_puts(c, fontDict, name.c_str(), dict); });
  }

  // Fill alphas below one go through graphics states of their own.
  std::set<uint32_t> alphas;
  for (size_t i = 0; i < _glyphs.size(); ++i) {
    if (_encoded[i].font != nullptr) alphas.insert(_glyphs[i].argb >> 24);
  }
  // Text that is opaque throughout needs no graphics state. Otherwise 255 gets one as well, so
  // that content() can return to opaque after a translucent glyph.
  if (alphas.size() > 1 || (alphas.size() == 1 && *alphas.begin() != 255)) {
    alphas.insert(255);
    pdf_obj* states = call(c, [&] {
      pdf_obj* list = pdf_dict_get(c, resources, PDF_NAME(ExtGState));
      if (list == nullptr || !pdf_is_dict(c, list)) return pdf_dict_put_dict(c, resources, PDF_NAME(ExtGState), 2);
      if (pdf_is_indirect(c, list)) {
        // A list other pages share stays as they see it.
        list = pdf_copy_dict(c, list);
        // The reference to the copy passes to the resources, so the pointer returned stays valid
        // without a drop here.
        pdf_dict_put_drop(c, resources, PDF_NAME(ExtGState), list);
      }
      return list;
    });
    int n = 1;
    for (uint32_t a : alphas) {
      std::string name;
      do {
        name = "VLGS" + std::to_string(n++);
      } while (call(c, [&] { return pdf_dict_gets(c, states, name.c_str()) != nullptr; }));
      const float value = static_cast<float>(a) / 255.0f;
      call(c, [&] {
        pdf_obj* state = pdf_dict_puts_dict(c, states, name.c_str(), 2);
        pdf_dict_put(c, state, PDF_NAME(Type), PDF_NAME(ExtGState));
        // ca is the fill alpha, which is enough because the text is written in fill mode. An alpha
        // of 128 becomes about 0.502.
        pdf_dict_put_real(c, state, PDF_NAME(ca), value);
      });
      _alphaStates[a] = name;
    }
  }

  std::vector<fz_point> written;
  // With no font in use there is no text to add, and the page is only filtered, as when a text is
  // deleted.
  if (!named.empty()) {
    const std::string text = content();
    Buffer buffer(c, call(c, [&] {
      return fz_new_buffer_from_copied_data(c, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    }));
    fz_buffer* bytes = buffer.get();
    call(c, [&] {
      pdf_obj* stream = pdf_add_stream(c, doc, bytes, nullptr, 0);
      pdf_obj* list = nullptr;
      // list is assigned inside fz_try and read in fz_always; without fz_var its value could be
      // lost when an error jumps out.
      fz_var(list);
      fz_try(c) {
        pdf_obj* contents = pdf_dict_get(c, pageObject, PDF_NAME(Contents));
        if (pdf_is_array(c, contents)) {
          pdf_array_push(c, contents, stream);
        } else {
          // The list is filled before it replaces the stream: the page's entry may be its only reference.
          list = pdf_new_array(c, doc, 2);
          if (contents != nullptr) pdf_array_push(c, list, contents);
          pdf_array_push(c, list, stream);
          pdf_dict_put(c, pageObject, PDF_NAME(Contents), list);
        }
      }
      fz_always(c) {
        // The array and the page hold references of their own by now, so the local ones are
        // dropped on success and on failure.
        pdf_drop_obj(c, list);
        pdf_drop_obj(c, stream);
      }
      fz_catch(c) { fz_rethrow(c); }
    });
    for (size_t i = 0; i < _glyphs.size(); ++i) {
      // Spaces and glyphs left without a font are not among the origins answered.
      if (_encoded[i].font != nullptr && _glyphs[i].codePoint != ' ') written.push_back(_glyphs[i].origin);
    }
  }
  return written;
}

}  // namespace orvane
