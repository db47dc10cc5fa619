/*
 * Makes the PDF and PNG files the tests work on, changes saved PDFs, and reads them back. Files
 * come from two routes: MuPDF's object calls, or PDF syntax put together as text by
 * handWrittenPdf. Reading back goes through MuPDF in this process or through the mutool command.
 * Functions that use MuPDF make a context of their own and drop it before they return. MuPDF
 * reports errors by jumping to fz_catch, so writers note the failure there, free what they hold,
 * and throw a C++ exception only once the context is gone.
 */
#include "pdf_factory.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <hb-subset.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvane::testing {

namespace {

// Widgets written by hand, with an AcroForm that names Helvetica for their text; buttons get
// empty on and off appearances, which MuPDF redraws.
void addFields(fz_context* ctx, pdf_document* doc, const std::vector<PageSpec>& pages, pdf_obj* font) {
  // Stays null until the first field is met, so a document without fields gets no AcroForm.
  // Afterwards it points at the form's Fields array, which the document owns.
  pdf_obj* fields = nullptr;
  for (size_t i = 0; i < pages.size(); ++i) {
    for (const FieldSpec& field : pages[i].fields) {
      if (fields == nullptr) {
        pdf_obj* form = pdf_dict_put_dict(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root)),
                                          PDF_NAME(AcroForm), 3);
        fields = pdf_dict_put_array(ctx, form, PDF_NAME(Fields), 4);
        pdf_dict_put_text_string(ctx, form, PDF_NAME(DA), "/Helv 12 Tf 0 g");
        pdf_obj* resources = pdf_dict_put_dict(ctx, form, PDF_NAME(DR), 1);
        pdf_obj* fonts = pdf_dict_put_dict(ctx, resources, PDF_NAME(Font), 1);
        pdf_dict_puts(ctx, fonts, "Helv", font);
      }
      // Finds the page by its place in the list of specs, so the pages must already be inserted in
      // that order.
      pdf_obj* page = pdf_lookup_page_obj(ctx, doc, static_cast<int>(i));
      pdf_obj* annots = pdf_dict_get(ctx, page, PDF_NAME(Annots));
      // An existing array is kept and added to, since links can share the page with fields.
      if (!pdf_is_array(ctx, annots)) annots = pdf_dict_put_array(ctx, page, PDF_NAME(Annots), 1);
      const double h = pages[i].height;
      pdf_obj* widget = pdf_add_new_dict(ctx, doc, 10);
      pdf_dict_put(ctx, widget, PDF_NAME(Type), PDF_NAME(Annot));
      pdf_dict_put(ctx, widget, PDF_NAME(Subtype), PDF_NAME(Widget));
      // Specs measure from the top of the page and PDF from the bottom. On a page 792 high, a
      // field from 100 down to 120 gets y from 672 to 692.
      pdf_dict_put_rect(ctx, widget, PDF_NAME(Rect), fz_make_rect(field.left, h - field.bottom, field.right, h - field.top));
      pdf_dict_put_int(ctx, widget, PDF_NAME(F), 4);
      pdf_dict_put(ctx, widget, PDF_NAME(P), page);
      pdf_dict_put_text_string(ctx, widget, PDF_NAME(T), field.name.c_str());
      pdf_dict_put_text_string(ctx, widget, PDF_NAME(DA), "/Helv 12 Tf 0 g");
      switch (field.kind) {
        case FieldSpec::Text:
          pdf_dict_put(ctx, widget, PDF_NAME(FT), PDF_NAME(Tx));
          pdf_dict_put_text_string(ctx, widget, PDF_NAME(V), field.value.c_str());
          // A maximum of zero or less means no limit, so no entry is written.
          if (field.maxLength > 0) pdf_dict_put_int(ctx, widget, PDF_NAME(MaxLen), field.maxLength);
          if (field.multiline) pdf_dict_put_int(ctx, widget, PDF_NAME(Ff), 1 << 12);
          break;
        case FieldSpec::CheckBox:
        case FieldSpec::Radio: {
          pdf_dict_put(ctx, widget, PDF_NAME(FT), PDF_NAME(Btn));
          // These are the Radio and NoToggleToOff bits of a button; a check box has neither set
          // and so needs no Ff entry.
          if (field.kind == FieldSpec::Radio) pdf_dict_put_int(ctx, widget, PDF_NAME(Ff), (1 << 15) | (1 << 14));
          pdf_dict_put(ctx, widget, PDF_NAME(V), PDF_NAME(Off));
          pdf_dict_put(ctx, widget, PDF_NAME(AS), PDF_NAME(Off));
          pdf_obj* appearance = pdf_dict_put_dict(ctx, widget, PDF_NAME(AP), 1);
          // The normal appearance is a dictionary with one stream for each state, and the AS entry
          // above chooses between them by name. Both streams are empty but have a BBox of the
          // widget's size with its corner at 0, 0.
          pdf_obj* normal = pdf_dict_put_dict(ctx, appearance, PDF_NAME(N), 2);
          for (const char* state : {"Yes", "Off"}) {
            pdf_obj* dict = pdf_new_dict(ctx, doc, 2);
            pdf_dict_put_rect(ctx, dict, PDF_NAME(BBox), fz_make_rect(0, 0, field.right - field.left, field.bottom - field.top));
            fz_buffer* empty = fz_new_buffer(ctx, 1);
            pdf_obj* stream = pdf_add_stream(ctx, doc, empty, dict, 0);
            // The dictionary takes over the reference to the stream, so only the buffer and the
            // stream's dictionary are dropped here.
            pdf_dict_puts_drop(ctx, normal, state, stream);
            fz_drop_buffer(ctx, empty);
            pdf_drop_obj(ctx, dict);
          }
          break;
        }
        case FieldSpec::Choice: {
          pdf_dict_put(ctx, widget, PDF_NAME(FT), PDF_NAME(Ch));
          // The bit marks a combo box; without it the choice field is a list box.
          pdf_dict_put_int(ctx, widget, PDF_NAME(Ff), field.list ? 0 : 1 << 17);
          pdf_obj* options = pdf_dict_put_array(ctx, widget, PDF_NAME(Opt), 2);
          for (const std::string& option : field.options) pdf_array_push_text_string(ctx, options, option.c_str());
          pdf_dict_put_text_string(ctx, widget, PDF_NAME(V), field.value.c_str());
          break;
        }
      }
      // Must come after the switch, which writes Ff as a whole and would wipe the bit. A read-only
      // multiline text field ends up with 4096 | 1 = 4097, and a field without Ff counts as 0
      // before the bit is added.
      if (field.readOnly) pdf_dict_put_int(ctx, widget, PDF_NAME(Ff), pdf_dict_get_int(ctx, widget, PDF_NAME(Ff)) | 1);
      // A widget belongs both to its page's annotations and to the form's fields. The first push
      // takes a reference of its own, the second uses up the one held here.
      pdf_array_push(ctx, annots, widget);
      pdf_array_push_drop(ctx, fields, widget);
    }
  }
}

// Test code: a MuPDF failure here is a broken test set-up, reported by aborting the test.
void build(fz_context* ctx, const char* path, const std::vector<PageSpec>& pages, const char* password) {
  pdf_document* doc = nullptr;
  // Keeps the pointer's value dependable after a jump out of the try block, so that the drop in
  // fz_always sees the document that was created.
  fz_var(doc);
  fz_try(ctx) {
    doc = pdf_create_document(ctx);
    fz_font* font = fz_new_base14_font(ctx, "Helvetica");
    // One font object is shared by all pages and by the form. It has to be kept until addFields
    // has run.
    pdf_obj* fontRef = pdf_add_simple_font(ctx, doc, font, PDF_SIMPLE_ENCODING_LATIN);
    fz_drop_font(ctx, font);
    for (const PageSpec& spec : pages) {
      pdf_obj* resources = pdf_new_dict(ctx, doc, 1);
      pdf_obj* fonts = pdf_dict_put_dict(ctx, resources, PDF_NAME(Font), 1);
      pdf_dict_puts(ctx, fonts, "F1", fontRef);
      char content[512];
      // Draws a red square and one line of black text, with distances from the top turned into
      // PDF's upward y. The text goes in as it stands, so it must already be valid inside a PDF
      // literal string, and the whole command has to fit the 512 bytes.
      fz_snprintf(content, sizeof content,
                  "1 0 0 rg %g %g %g %g re f\nBT /F1 %g Tf 0 0 0 rg %g %g Td (%s) Tj ET\n", kSquareLeft,
                  spec.height - kSquareTop - kSquareSize, kSquareSize, kSquareSize, kTextSize, kTextLeft,
                  spec.height - kTextBaseline,
                  spec.text.c_str());
      fz_buffer* contents = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(content),
                                                            std::strlen(content));
      for (int line = 0; line < spec.extraLines; ++line) {
        fz_append_printf(ctx, contents,
                         "BT /F1 9 Tf 0.2 0.2 0.2 rg 54 %g Td (%d The quick brown fox jumps over the lazy dog, "
                         "again and again, across the page.) Tj ET\n0 0 0.6 RG 0.5 w 54 %g m 558 %g l S\n",
                         spec.height - 320.0 - line * 11, line, spec.height - 322.0 - line * 11,
                         spec.height - 322.0 - line * 11);
      }
      pdf_obj* page = pdf_add_page(ctx, doc, fz_make_rect(0, 0, spec.width, spec.height), spec.rotate, resources,
                                   contents);
      // pdf_add_page only makes the page object; it joins the page tree here, and -1 puts it last,
      // so page order follows spec order.
      pdf_insert_page(ctx, doc, -1, page);
      pdf_drop_obj(ctx, page);
      fz_drop_buffer(ctx, contents);
      pdf_drop_obj(ctx, resources);
    }
    addFields(ctx, doc, pages, fontRef);
    pdf_drop_obj(ctx, fontRef);
    // Links get a pass of their own because a destination refers to the target's page object, and
    // a link may point to a later page.
    for (size_t i = 0; i < pages.size(); ++i) {
      if (pages[i].links.empty()) continue;
      pdf_obj* page = pdf_lookup_page_obj(ctx, doc, static_cast<int>(i));
      pdf_obj* annots = pdf_dict_get(ctx, page, PDF_NAME(Annots));
      if (!pdf_is_array(ctx, annots)) annots = pdf_dict_put_array(ctx, page, PDF_NAME(Annots), 1);
      for (const LinkSpec& link : pages[i].links) {
        const double h = pages[i].height;
        pdf_obj* annot = pdf_add_new_dict(ctx, doc, 4);
        pdf_dict_put(ctx, annot, PDF_NAME(Type), PDF_NAME(Annot));
        pdf_dict_put(ctx, annot, PDF_NAME(Subtype), PDF_NAME(Link));
        pdf_dict_put_rect(ctx, annot, PDF_NAME(Rect),
                          fz_make_rect(link.left, h - link.bottom, link.right, h - link.top));
        // A URI wins over a target page when a spec has both.
        if (!link.uri.empty()) {
          pdf_obj* action = pdf_dict_put_dict(ctx, annot, PDF_NAME(A), 2);
          pdf_dict_put(ctx, action, PDF_NAME(S), PDF_NAME(URI));
          pdf_dict_put_string(ctx, action, PDF_NAME(URI), link.uri.c_str(), link.uri.size());
        } else if (link.targetPage < 0 || link.targetPage >= static_cast<int>(pages.size())) {
          // A target outside the document becomes a named destination that nothing here defines,
          // which gives tests a link that leads to no page.
          pdf_dict_put_string(ctx, annot, PDF_NAME(Dest), "nowhere", 7);
        } else {
          pdf_obj* dest = pdf_dict_put_array(ctx, annot, PDF_NAME(Dest), 5);
          pdf_array_push(ctx, dest, pdf_lookup_page_obj(ctx, doc, link.targetPage));
          pdf_array_push(ctx, dest, PDF_NAME(XYZ));
          pdf_array_push_real(ctx, dest, link.targetX);
          // The target's y is turned over with the height of the target page, not of the page that
          // holds the link, as the two may differ. The final 0 leaves the reader's zoom as it is.
          pdf_array_push_real(ctx, dest, pages[link.targetPage].height - link.targetY);
          pdf_array_push_int(ctx, dest, 0);
        }
        pdf_array_push_drop(ctx, annots, annot);
      }
    }
    pdf_write_options options = pdf_default_write_options;
    // An empty password means no encryption. Otherwise the same password serves as the user's and
    // the owner's.
    if (password[0] != '\0') {
      options.do_encrypt = PDF_ENCRYPT_AES_256;
      fz_strlcpy(options.upwd_utf8, password, sizeof options.upwd_utf8);
      fz_strlcpy(options.opwd_utf8, password, sizeof options.opwd_utf8);
    }
    pdf_save_document(ctx, doc, path, &options);
  }
  fz_always(ctx) { pdf_drop_document(ctx, doc); }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

}  // namespace

// The build step cleans up its document and passes the MuPDF error on; here it is caught again, so
// the context can be dropped on success and failure alike before the exception is thrown.
void writePdf(const std::string& path, const std::vector<PageSpec>& pages, const std::string& password) {
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  bool failed = false;
  fz_try(ctx) { build(ctx, path.c_str(), pages, password.c_str()); }
  fz_catch(ctx) { failed = true; }
  fz_drop_context(ctx);
  if (failed) throw std::runtime_error("cannot write the test PDF " + path);
}

namespace {

// DejaVu Sans cut down to the glyphs of `text`, as a file embeds a subset of a font.
fz_buffer* subsetOfDejaVu(fz_context* ctx, const char* text) {
  hb_blob_t* blob = hb_blob_create_from_file(kEmbeddedFontFile);
  hb_face_t* face = hb_face_create(blob, 0);
  // The face keeps its own reference to the font data, so this one can be given up at once.
  hb_blob_destroy(blob);
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  // Each byte is taken as one code point, so the text should be plain ASCII; UTF-8 sequences would
  // ask for the wrong glyphs. Repeated characters change nothing, as the input is a set.
  for (const char* c = text; *c != 0; ++c) hb_set_add(hb_subset_input_unicode_set(input), static_cast<unsigned char>(*c));
  hb_face_t* subset = hb_subset_or_fail(face, input);
  hb_subset_input_destroy(input);
  hb_face_destroy(face);
  // HarfBuzz does not throw, so a failed subset is reported as null and the caller raises the
  // MuPDF error.
  if (subset == nullptr) return nullptr;
  hb_blob_t* out = hb_face_reference_blob(subset);
  hb_face_destroy(subset);
  unsigned length = 0;
  const char* data = hb_blob_get_data(out, &length);
  fz_buffer* buffer = nullptr;
  // Copies the bytes, since the blob that owns them is released right after, whether or not the
  // copy worked.
  fz_try(ctx) { buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(data), length); }
  fz_always(ctx) { hb_blob_destroy(out); }
  fz_catch(ctx) { fz_rethrow(ctx); }
  return buffer;
}

// Adds an image to the document and returns a reference the caller must drop. The samples are
// packed rows without padding, 3 bytes a pixel or 4 with alpha: 4 by 2 without alpha takes 24
// bytes, 2 by 2 with alpha takes 16.
pdf_obj* addPixels(fz_context* ctx, pdf_document* doc, int w, int h, bool alpha, const unsigned char* samples) {
  fz_pixmap* pixmap = fz_new_pixmap(ctx, fz_device_rgb(ctx), w, h, nullptr, alpha ? 1 : 0);
  fz_image* image = nullptr;
  pdf_obj* added = nullptr;
  fz_try(ctx) {
    std::memcpy(pixmap->samples, samples, static_cast<size_t>(w * h * (alpha ? 4 : 3)));
    image = fz_new_image_from_pixmap(ctx, pixmap, nullptr);
    added = pdf_add_image(ctx, doc, image);
  }
  fz_always(ctx) {
    fz_drop_image(ctx, image);
    fz_drop_pixmap(ctx, pixmap);
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
  return added;
}

}  // namespace

// Writes one Letter page for each content string, which becomes the page's content stream
// unchanged. The strings can use fonts F1 (standard Helvetica), F2 (the full embedded font) and F3
// (its subset), and images Im1 and Im2, because every page gets the same resources.
void writeContentPdf(const std::string& path, const std::vector<std::string>& contents, const std::vector<int>& rotations) {
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  pdf_document* doc = nullptr;
  fz_var(doc);
  bool failed = false;
  fz_try(ctx) {
    doc = pdf_create_document(ctx);
    fz_font* standard = fz_new_base14_font(ctx, "Helvetica");
    pdf_obj* helvetica = pdf_add_simple_font(ctx, doc, standard, PDF_SIMPLE_ENCODING_LATIN);
    fz_drop_font(ctx, standard);
    fz_font* dejavu = fz_new_font_from_file(ctx, nullptr, kEmbeddedFontFile, 0, 0);
    pdf_obj* embedded = pdf_add_simple_font(ctx, doc, dejavu, PDF_SIMPLE_ENCODING_LATIN);
    fz_drop_font(ctx, dejavu);
    fz_buffer* subsetData = subsetOfDejaVu(ctx, kSubsetText);
    // Lands in this function's own fz_catch, so a failed subset is reported like other failures,
    // as a runtime_error.
    if (subsetData == nullptr) fz_throw(ctx, FZ_ERROR_GENERIC, "no subset of DejaVu Sans");
    fz_font* subsetFont = fz_new_font_from_buffer(ctx, "DejaVuSans", subsetData, 0, 0);
    fz_drop_buffer(ctx, subsetData);
    pdf_obj* subset = pdf_add_simple_font(ctx, doc, subsetFont, PDF_SIMPLE_ENCODING_LATIN);
    fz_drop_font(ctx, subsetFont);
    // Six capitals and a plus sign before the name are how PDF marks a font as a subset. The font
    // and its descriptor must carry the same name, so both are changed.
    pdf_dict_put_name(ctx, subset, PDF_NAME(BaseFont), "ABCDEF+DejaVuSans");
    pdf_dict_put_name(ctx, pdf_dict_get(ctx, subset, PDF_NAME(FontDescriptor)), PDF_NAME(FontName), "ABCDEF+DejaVuSans");
    const unsigned char opaque[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255,
                                    40, 40, 40, 90, 90, 90, 140, 140, 140, 190, 190, 190};
    const unsigned char masked[] = {255, 0, 0, 255, 255, 0, 0, 0, 255, 0, 0, 255, 255, 0, 0, 0};
    pdf_obj* image = addPixels(ctx, doc, 4, 2, false, opaque);
    pdf_obj* maskedImage = addPixels(ctx, doc, 2, 2, true, masked);
    for (size_t i = 0; i < contents.size(); ++i) {
      const std::string& content = contents[i];
      pdf_obj* resources = pdf_new_dict(ctx, doc, 2);
      pdf_obj* fonts = pdf_dict_put_dict(ctx, resources, PDF_NAME(Font), 3);
      pdf_dict_puts(ctx, fonts, "F1", helvetica);
      pdf_dict_puts(ctx, fonts, "F2", embedded);
      pdf_dict_puts(ctx, fonts, "F3", subset);
      pdf_obj* images = pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), 2);
      pdf_dict_puts(ctx, images, "Im1", image);
      pdf_dict_puts(ctx, images, "Im2", maskedImage);
      fz_buffer* buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(content.data()),
                                                          content.size());
      // The rotations may be fewer than the pages: with three contents and the rotations 0 and 90,
      // the third page is not turned.
      const int rotate = i < rotations.size() ? rotations[i] : 0;
      pdf_obj* page = pdf_add_page(ctx, doc, fz_make_rect(0, 0, 612, 792), rotate, resources, buffer);
      pdf_insert_page(ctx, doc, -1, page);
      pdf_drop_obj(ctx, page);
      fz_drop_buffer(ctx, buffer);
      pdf_drop_obj(ctx, resources);
    }
    // The pages' resources hold references of their own by now, so these go only after the last
    // page is built.
    pdf_drop_obj(ctx, helvetica);
    pdf_drop_obj(ctx, embedded);
    pdf_drop_obj(ctx, subset);
    pdf_drop_obj(ctx, image);
    pdf_drop_obj(ctx, maskedImage);
    pdf_save_document(ctx, doc, path.c_str(), nullptr);
  }
  fz_always(ctx) { pdf_drop_document(ctx, doc); }
  fz_catch(ctx) { failed = true; }
  fz_drop_context(ctx);
  if (failed) throw std::runtime_error("cannot write the test PDF " + path);
}

// A point outside the page gives 0, which is also what a black pixel gives. Inside, rows are
// packed: with a width of 612, the point 2, 1 starts at byte (612 + 2) * 3 = 1842.
uint32_t ReadPage::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const size_t i = (static_cast<size_t>(y) * width + x) * 3;
  return (static_cast<uint32_t>(rgb[i]) << 16) | (static_cast<uint32_t>(rgb[i + 1]) << 8) | rgb[i + 2];
}

// Counts the pixels in the box whose three channel differences add up to less than 48. Against
// 0xff0000, the pixel 0xf01010 differs by 15 + 16 + 16 = 47 and counts, while 0xef1010 differs by
// 48 and does not.
int ReadPage::pixelsNear(const Box& box, uint32_t rgb) const {
  int count = 0;
  // The box is cut to the page and its edges are truncated, with the far edge left out: from 10.9
  // to 20.9 covers rows 10 to 19.
  for (int y = std::max(0, static_cast<int>(box.y0)); y < std::min(height, static_cast<int>(box.y1)); ++y) {
    for (int x = std::max(0, static_cast<int>(box.x0)); x < std::min(width, static_cast<int>(box.x1)); ++x) {
      const uint32_t p = pixel(x, y);
      int distance = 0;
      for (int shift : {16, 8, 0}) distance += std::abs(static_cast<int>((p >> shift) & 0xff) - static_cast<int>((rgb >> shift) & 0xff));
      count += distance < 48;
    }
  }
  return count;
}

// Reads a page, numbered from 0, as text with a box for each character and as RGB pixels at one
// pixel a point. The text and the boxes run in parallel, so the box of a character is found at the
// same index.
ReadPage readPage(const std::string& path, int number) {
  ReadPage out;
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  fz_register_document_handlers(ctx);
  fz_document* doc = nullptr;
  fz_stext_page* text = nullptr;
  fz_pixmap* pixmap = nullptr;
  fz_var(doc);
  fz_var(text);
  fz_var(pixmap);
  volatile bool failed = false;  // set after MuPDF's longjmp
  fz_try(ctx) {
    doc = fz_open_document(ctx, path.c_str());
    text = fz_new_stext_page_from_page_number(ctx, doc, number, nullptr);
    for (fz_stext_block* b = text->first_block; b != nullptr; b = b->next) {
      if (b->type != FZ_STEXT_BLOCK_TEXT) continue;
      for (fz_stext_line* l = b->u.t.first_line; l != nullptr; l = l->next) {
        for (fz_stext_char* ch = l->first_char; ch != nullptr; ch = ch->next) {
          // A character's quad may be slanted or turned; what is kept is the upright rectangle
          // around it.
          const fz_rect r = fz_rect_from_quad(ch->quad);
          out.text.push_back(static_cast<char32_t>(ch->c));
          out.boxes.push_back({r.x0, r.y0, r.x1, r.y1});
        }
        out.text.push_back(U'\n');
        // The line break has no place on the page, but it gets an empty box so that the indexes
        // stay in step.
        out.boxes.push_back({});
      }
    }
    pixmap = fz_new_pixmap_from_page_number(ctx, doc, number, fz_identity, fz_device_rgb(ctx), 0);
    out.width = pixmap->w;
    out.height = pixmap->h;
    for (int y = 0; y < pixmap->h; ++y) {
      const unsigned char* row = pixmap->samples + static_cast<size_t>(y) * pixmap->stride;
      // Copies only the visible part of a row, so that pixel can work out its index from the width
      // without knowing MuPDF's stride.
      out.rgb.insert(out.rgb.end(), row, row + pixmap->w * 3);
    }
  }
  fz_always(ctx) {
    fz_drop_pixmap(ctx, pixmap);
    fz_drop_stext_page(ctx, text);
    fz_drop_document(ctx, doc);
  }
  fz_catch(ctx) { failed = true; }
  fz_drop_context(ctx);
  if (failed) throw std::runtime_error("cannot read page " + std::to_string(number) + " of " + path);
  return out;
}

// Writes an image of a single colour given as 0xRRGGBB. The casts keep the low 8 bits of each
// shift, so 0x336699 becomes the bytes 0x33, 0x66 and 0x99.
void writePng(const std::string& path, int width, int height, uint32_t rgb) {
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  fz_pixmap* pixmap = nullptr;
  fz_var(pixmap);
  bool failed = false;
  fz_try(ctx) {
    pixmap = fz_new_pixmap(ctx, fz_device_rgb(ctx), width, height, nullptr, 0);
    for (int i = 0; i < width * height; ++i) {
      pixmap->samples[i * 3] = static_cast<unsigned char>(rgb >> 16);
      pixmap->samples[i * 3 + 1] = static_cast<unsigned char>(rgb >> 8);
      pixmap->samples[i * 3 + 2] = static_cast<unsigned char>(rgb);
    }
    fz_save_pixmap_as_png(ctx, pixmap, path.c_str());
  }
  fz_always(ctx) { fz_drop_pixmap(ctx, pixmap); }
  fz_catch(ctx) { failed = true; }
  fz_drop_context(ctx);
  if (failed) throw std::runtime_error("cannot write the test image " + path);
}

// Only the text is set, "Page 1" for the first; size and the rest keep the defaults of PageSpec.
std::vector<PageSpec> letterPages(int count) {
  std::vector<PageSpec> pages(count);
  for (int i = 0; i < count; ++i) pages[i].text = "Page " + std::to_string(i + 1);
  return pages;
}

// Wraps object bodies into a complete file. The body at index i becomes object i + 1, and the
// trailer names object 1 as the root, so the first body must be the catalog.
std::string handWrittenPdf(const std::vector<std::string>& objects, const std::string& trailerExtra) {
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // The offset is noted before the object is written, because the cross-reference table needs
    // the position of its first byte. The header takes 9 bytes, so the first object is at offset
    // 9.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  // The table also counts object 0, the head of the free list, hence one entry more than there are
  // bodies.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    // The format requires entries of exactly 20 bytes: 10 digits, a space, 5 digits, a space, the
    // letter, a space and the newline. Without the space before the newline, readers would look up
    // the wrong entries.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailerExtra +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

namespace {

// Gives the body of a stream object. Length counts the bytes as stored, after compression if there
// is any, and leaves out the newline before endstream.
std::string stream(const std::string& dictionary, const std::string& data, bool deflate = false) {
  std::string bytes = data;
  std::string filter;
  if (deflate) {
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    size_t length = 0;
    unsigned char* packed = fz_new_deflated_data(ctx, &length, reinterpret_cast<const unsigned char*>(data.data()),
                                                 data.size(), FZ_DEFLATE_DEFAULT);
    bytes.assign(reinterpret_cast<const char*>(packed), length);
    fz_free(ctx, packed);
    fz_drop_context(ctx);
    filter = " /Filter /FlateDecode";
  }
  return "<< " + dictionary + filter + " /Length " + std::to_string(bytes.size()) + " >>\nstream\n" + bytes +
         "\nendstream";
}

// A line of body text, different on every line and page.
std::string proseLine(int page, int line) {
  static const char* const words[] = {"the",    "reader", "opens",  "a",      "document", "and",   "turns",
                                      "pages",  "while",  "engine", "draws",  "every",    "glyph", "of",
                                      "its",    "fonts",  "quickly", "under", "budgets",  "(with)", "care"};
  std::string text;
  unsigned seed = static_cast<unsigned>(page * 131 + line * 17 + 7);
  // Stops at the first word that reaches 84 characters. With the longest word and its space taking
  // 9, a line has 84 to 92 characters before escaping.
  while (text.size() < 84) {
    seed = seed * 1103515245u + 12345u;
    // Uses the upper bits because the low bits of such a generator repeat after a few steps.
    text += words[(seed >> 16) % (sizeof words / sizeof *words)];
    text += ' ';
  }
  std::string escaped;
  for (char c : text) {
    // The line is placed between parentheses in a content stream, so "(with)" must go in as
    // "\(with\)" to be read as plain characters.
    if (c == '(' || c == ')' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// Objects of a hand-written PDF, numbered from 1 as they are added.
struct Objects {
  // The object with number n is kept at index n - 1, the same numbering handWrittenPdf gives.
  // Numbers never change once given out, so an object can be referred to first and filled in later
  // with set.
  std::vector<std::string> list;
  int add(std::string object) {
    list.push_back(std::move(object));
    return static_cast<int>(list.size());
  }
  void set(int number, std::string object) { list[static_cast<size_t>(number - 1)] = std::move(object); }
  static std::string ref(int number) { return std::to_string(number) + " 0 R"; }
};

// An embedded TrueType face under `name`, its file compressed.
int addTrueType(Objects& objects, const std::string& file, const std::string& name) {
  // Adds the font file, then the descriptor that refers to it, then the font that refers to the
  // descriptor, and returns the number of the font. Length1 is the size of the file before
  // compression, which is why it is taken from the raw bytes.
  const std::string bytes = readFile(file);
  const int data = objects.add(stream("/Length1 " + std::to_string(bytes.size()), bytes, true));
  const int descriptor = objects.add("<< /Type /FontDescriptor /FontName /" + name +
                                     " /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 "
                                     "/Descent -236 /CapHeight 729 /StemV 80 /FontFile2 " + Objects::ref(data) + " >>");
  return objects.add("<< /Type /Font /Subtype /TrueType /BaseFont /" + name +
                     " /FirstChar 32 /LastChar 126 /Encoding /WinAnsiEncoding /FontDescriptor " +
                     Objects::ref(descriptor) + " >>");
}

// A greyscale page of print at 150 dpi: paper with a little noise and dark bars where lines are.
std::string scannedPixels(int width, int height, int page) {
  // The seed comes from the page number, so pages differ but repeat from run to run. Paper has
  // levels 235 to 246, and the dark bars are 190 lower, 45 to 56.
  std::string pixels(static_cast<size_t>(width) * static_cast<size_t>(height), '\0');
  unsigned seed = static_cast<unsigned>(page + 1);
  for (int y = 0; y < height; ++y) {
    // Inside a margin of 150 pixels, every 36 rows begin with a bar 14 rows high.
    const bool line = y > 150 && y < height - 150 && (y % 36) < 14;
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      int level = 235 + static_cast<int>((seed >> 16) % 12);
      // Bars are broken into word-like pieces by leaving out one cell of 23 pixels in seven. On
      // page 0 at y = 180, x = 161 gives 7 + 5 = 12 and is dark; x = 207 gives 9 + 5 = 14, a
      // multiple of 7, and stays paper.
      if (line && x > 150 && x < width - 150 && ((x / 23 + y / 36 + page) % 7) != 0) level -= 190;
      pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          static_cast<char>(level);
    }
  }
  return pixels;
}

}  // namespace

// Builds the document as text: shared fonts and appearances first, then for each page its own
// objects, its content stream and its page object, and last the page tree. Objects 1 and 2 must be
// the catalog and the page tree, as the catalog and every page refer to number 2.
std::string realWorldPdf(RealWorld kind, int pages) {
  Objects objects;
  objects.add("<< /Type /Catalog /Pages 2 0 R >>");
  objects.add("");  // the page tree, once its kids are known
  std::string resources;
  std::vector<int> fonts;
  if (kind == RealWorld::Book) {
    const int serif = addTrueType(objects, "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", "DejaVuSerif");
    resources = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> /F2 " + Objects::ref(serif) + " >>";
  }
  if (kind == RealWorld::Fonts) {
    static const char* const files[] = {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSerif", "DejaVuSerif-Bold",
                                        "DejaVuSansMono", "DejaVuSansMono-Bold"};
    // Embeds the six files twice under different names, as separate objects, so that a reader
    // meets 12 embedded fonts. With the two standard ones added below, the list holds 14.
    for (int copy = 0; copy < 2; ++copy) {
      for (const char* file : files) {
        fonts.push_back(addTrueType(objects, std::string("/usr/share/fonts/truetype/dejavu/") + file + ".ttf",
                                    std::string(file) + "-" + std::to_string(copy)));
      }
    }
    fonts.push_back(objects.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    fonts.push_back(objects.add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"));
  }
  // Comments of the Fonts pages: appearances shared by every page's notes and squares.
  int noteLook = 0, squareLook = 0;
  if (kind == RealWorld::Fonts) {
    noteLook = objects.add(stream("/Type /XObject /Subtype /Form /BBox [0 0 24 24] /Resources << /Font << /N " +
                                      Objects::ref(fonts[1]) + " >> >>",
                                  "1 0.9 0.3 rg 0 0 24 24 re f 0 g BT /N 18 Tf 6 5 Td (i) Tj ET"));
    squareLook = objects.add(stream("/Type /XObject /Subtype /Form /BBox [0 0 120 60] /Resources << /Font << /S " +
                                        Objects::ref(fonts[8]) + " >> >>",
                                    "2 w 1 0 0 RG 1 1 118 58 re S 0 0 1 rg BT /S 11 Tf 6 24 Td (Checked ok) Tj ET"));
  }
  std::vector<int> kids;
  for (int page = 0; page < pages; ++page) {
    std::string content;
    std::string pageResources = resources;
    std::string extra;
    switch (kind) {
      case RealWorld::Book:
        // Twelve pages make a chapter, so page 13 is the first of chapter 2.
        content = "BT /F1 9 Tf 72 750 Td (Chapter " + std::to_string(page / 12 + 1) + ", page " +
                  std::to_string(page + 1) + ") Tj ET\nBT /F2 10.5 Tf 13.2 TL 72 720 Td\n";
        // The quote operator moves down one line and then shows the text. The first of the 46
        // lines is therefore at 720 - 13.2 = 706.8 and the last at 720 - 46 * 13.2 = 112.8.
        for (int line = 0; line < 46; ++line) content += "(" + proseLine(page, line) + ") '\n";
        content += "ET\n";
        break;
      case RealWorld::Scans: {
        // Letter size at 150 dpi: 8.5 * 150 = 1275 and 11 * 150 = 1650. The matrix in the content
        // stretches the image over the full 612 by 792 points. Each page gets an image of its own.
        constexpr int kWidth = 1275, kHeight = 1650;
        const int image = objects.add(stream("/Type /XObject /Subtype /Image /Width " + std::to_string(kWidth) +
                                                 " /Height " + std::to_string(kHeight) +
                                                 " /ColorSpace /DeviceGray /BitsPerComponent 8",
                                             scannedPixels(kWidth, kHeight, page), true));
        pageResources = "/XObject << /Scan " + Objects::ref(image) + " >>";
        content = "q 612 0 0 792 0 0 cm /Scan Do Q";
        break;
      }
      case RealWorld::Drawings: {
        unsigned seed = static_cast<unsigned>(page * 7919 + 1);
        // Gives the next number from 0 up to range - 1 and moves the page's seed on, so adding or
        // removing a call changes all that is drawn after it.
        auto next = [&](int range) {
          seed = seed * 1103515245u + 12345u;
          return static_cast<int>((seed >> 16) % static_cast<unsigned>(range));
        };
        for (int shape = 0; shape < 400; ++shape) {
          const int x = next(560) + 20, y = next(740) + 20;
          char colour[64];
          std::snprintf(colour, sizeof colour, "%.2f %.2f %.2f ", next(100) / 100.0, next(100) / 100.0,
                        next(100) / 100.0);
          // Every third shape is filled and takes a fill colour; the others are stroked and take a
          // stroke colour. The choice has to match the painting operator at the end of the shape.
          content += std::string(colour) + (shape % 3 == 0 ? "rg " : "RG ");
          content += std::to_string(next(30) / 10.0 + 0.2) + " w ";
          content += std::to_string(x) + " " + std::to_string(y) + " m ";
          content += std::to_string(x + next(120) - 60) + " " + std::to_string(y + next(120) - 60) + " " +
                     std::to_string(x + next(120) - 60) + " " + std::to_string(y + next(120) - 60) + " " +
                     std::to_string(x + next(80) - 40) + " " + std::to_string(y + next(80) - 40) + " c ";
          content += std::to_string(x + next(60) - 30) + " " + std::to_string(y + next(60) - 30) + " l ";
          // Of the stroked shapes, those at multiples of 5 are dashed, and the dash is reset at
          // once or the following strokes would be dashed too. Shape 10 is dashed, while shape 15
          // is filled, as the test for 3 comes first.
          content += shape % 3 == 0 ? "f\n" : (shape % 5 == 0 ? "[4 2] 0 d S [] 0 d\n" : "S\n");
        }
        break;
      }
      case RealWorld::Fonts: {
        pageResources = "/Font <<";
        content = "BT 14 TL 50 760 Td\n";
        for (int k = 0; k < 8; ++k) {
          // Each page uses 8 of the 14 fonts, starting 5 further on than the page before and
          // wrapping round. Page index 1 takes fonts 5 to 12; page index 2 takes 10 to 13 and then
          // 0 to 3.
          const size_t font = static_cast<size_t>((page * 5 + k) % static_cast<int>(fonts.size()));
          pageResources += " /F" + std::to_string(k) + " " + Objects::ref(fonts[font]);
          content += "/F" + std::to_string(k) + " " + std::to_string(9 + k) + " Tf\n";
          // Numbers the lines through from 0 to 47 across the eight fonts, so no two on a page
          // share a seed. At 14 points each they run from 746 down to 88.
          for (int line = 0; line < 6; ++line) content += "(" + proseLine(page, k * 6 + line) + ") '\n";
        }
        pageResources += " >>";
        content += "ET\n";
        std::string annots;
        // Three groups at heights 120, 300 and 480. The note and the square point to the shared
        // appearances; the free text has none, so whatever draws the page has to make it.
        for (int k = 0; k < 3; ++k) {
          const int y = 120 + 180 * k;
          annots += " " + Objects::ref(objects.add(
                              "<< /Type /Annot /Subtype /Text /Rect [540 " + std::to_string(y) + " 564 " +
                              std::to_string(y + 24) + "] /Contents (Comment " + std::to_string(k) +
                              ") /T (Reviewer) /F 28 /Name /Note /AP << /N " + Objects::ref(noteLook) + " >> >>"));
          annots += " " + Objects::ref(objects.add(
                              "<< /Type /Annot /Subtype /Square /Rect [60 " + std::to_string(y) + " 180 " +
                              std::to_string(y + 60) + "] /C [1 0 0] /Contents (Checked) /AP << /N " +
                              Objects::ref(squareLook) + " >> >>"));
          annots += " " + Objects::ref(objects.add(
                              "<< /Type /Annot /Subtype /FreeText /Rect [220 " + std::to_string(y) + " 420 " +
                              std::to_string(y + 40) + "] /Contents (Free text " + std::to_string(page) +
                              ") /DA (/Helv 12 Tf 0 0 1 rg) /Rotate " + std::to_string(90 * (k % 2)) + " >>"));
        }
        // Pages are turned by 0, 90, 180 and 270 degrees in turn, and the fifth is upright again.
        extra = " /Rotate " + std::to_string(90 * (page % 4)) + " /Annots [" + annots + " ]";
        break;
      }
    }
    // Drawings keep their content uncompressed, the other kinds have it deflated.
    const int contents = objects.add(stream("", content, kind != RealWorld::Drawings));
    kids.push_back(objects.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << " +
                               pageResources + " >> /Contents " + Objects::ref(contents) + extra + " >>"));
  }
  std::string list;
  for (int kid : kids) list += " " + Objects::ref(kid);
  // Fills in the place reserved at the start, now that the numbers of the pages are known.
  objects.set(2, "<< /Type /Pages /Kids [" + list + " ] /Count " + std::to_string(pages) + " >>");
  return handWrittenPdf(objects.list);
}

// Writes a square page of the given side in points, covered by an image of the given number of
// pixels each way. The two are independent, so a large image can sit on a small page.
void writeImagePdf(const std::string& path, int pixels, double side) {
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  pdf_document* doc = nullptr;
  fz_pixmap* pixmap = nullptr;
  fz_image* image = nullptr;
  pdf_obj* resources = nullptr;
  pdf_obj* page = nullptr;
  fz_buffer* contents = nullptr;
  bool failed = false;
  // All six pointers are set inside the try block and dropped in fz_always, so each needs this to
  // hold its right value after a jump. Those not reached yet are still null, which MuPDF's drop
  // calls accept.
  fz_var(doc);
  fz_var(pixmap);
  fz_var(image);
  fz_var(resources);
  fz_var(page);
  fz_var(contents);
  fz_try(ctx) {
    pixmap = fz_new_pixmap(ctx, fz_device_rgb(ctx), pixels, pixels, nullptr, 0);
    unsigned char* samples = fz_pixmap_samples(ctx, pixmap);
    const int stride = fz_pixmap_stride(ctx, pixmap);
    unsigned seed = 12345;
    for (int y = 0; y < pixels; ++y) {
      for (int x = 0; x < pixels; ++x) {
        seed = seed * 1103515245u + 12345u;
        // Noise from -4 to 4 on a gradient, red growing to the right and green downwards. With 100
        // pixels, x = 50 gives 127 before the noise.
        const int noise = static_cast<int>((seed >> 16) % 9) - 4;
        unsigned char* p = samples + y * stride + x * 3;
        // Without the clamp, noise of -4 at the left edge would wrap round to 252 when cast to a
        // byte.
        p[0] = static_cast<unsigned char>(std::clamp(x * 255 / pixels + noise, 0, 255));
        p[1] = static_cast<unsigned char>(std::clamp(y * 255 / pixels + noise, 0, 255));
        p[2] = static_cast<unsigned char>(std::clamp(128 + noise, 0, 255));
      }
    }
    doc = pdf_create_document(ctx);
    image = fz_new_image_from_pixmap(ctx, pixmap, nullptr);
    resources = pdf_new_dict(ctx, doc, 1);
    pdf_obj* xobjects = pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), 1);
    pdf_obj* added = pdf_add_image(ctx, doc, image);
    pdf_dict_puts_drop(ctx, xobjects, "Im1", added);
    char content[128];
    // An image fills the unit square, so this matrix scales it to the whole page.
    fz_snprintf(content, sizeof content, "q %g 0 0 %g 0 0 cm /Im1 Do Q\n", side, side);
    contents = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(content), std::strlen(content));
    page = pdf_add_page(ctx, doc, fz_make_rect(0, 0, side, side), 0, resources, contents);
    pdf_insert_page(ctx, doc, -1, page);
    pdf_write_options options = pdf_default_write_options;
    options.do_compress = 1;
    options.do_compress_images = 1;
    pdf_save_document(ctx, doc, path.c_str(), &options);
  }
  fz_always(ctx) {
    pdf_drop_obj(ctx, page);
    fz_drop_buffer(ctx, contents);
    pdf_drop_obj(ctx, resources);
    fz_drop_image(ctx, image);
    fz_drop_pixmap(ctx, pixmap);
    // The document goes last, after the objects made for it.
    pdf_drop_document(ctx, doc);
  }
  fz_catch(ctx) { failed = true; }
  fz_drop_context(ctx);
  if (failed) throw std::runtime_error("cannot write the test PDF " + path);
}

namespace {

// Opens `path` for reading back; null when it cannot be read or `password` does not unlock it.
fz_document* openForReading(fz_context* ctx, const std::string& path, const std::string& password, bool& locked) {
  fz_document* doc = nullptr;
  fz_var(doc);
  fz_try(ctx) {
    fz_register_document_handlers(ctx);
    doc = fz_open_document(ctx, path.c_str());
    // Set before the password is tried, so a caller who gets null can still tell a locked file
    // with the wrong password from one that could not be opened.
    locked = fz_needs_password(ctx, doc);
    if (locked && !fz_authenticate_password(ctx, doc, password.c_str())) {
      fz_drop_document(ctx, doc);
      doc = nullptr;
    }
  }
  fz_catch(ctx) {
    // Reached when MuPDF fails after the file was opened too, so there may be a document to drop.
    fz_drop_document(ctx, doc);
    doc = nullptr;
  }
  return doc;
}

// The text of one page, or null when it cannot be read.
fz_buffer* pageTextOf(fz_context* ctx, fz_document* doc, int index) {
  fz_page* page = nullptr;
  fz_buffer* text = nullptr;
  fz_var(page);
  fz_var(text);
  fz_try(ctx) {
    page = fz_load_page(ctx, doc, index);
    text = fz_new_buffer_from_page(ctx, page, nullptr);
  }
  fz_always(ctx) { fz_drop_page(ctx, page); }
  fz_catch(ctx) { text = nullptr; }
  return text;
}

int pageCountOf(fz_context* ctx, fz_document* doc) {
  // Changed inside the try block and read after a possible jump, hence volatile. A count of -1
  // means failure and keeps that apart from a document without pages.
  volatile int count = -1;
  fz_try(ctx) { count = fz_count_pages(ctx, doc); }
  fz_catch(ctx) { count = -1; }
  return count;
}

}  // namespace

// Reports a file as opened only if its pages could be counted and the text of every one extracted.
// One bad page clears the texts gathered so far, so a caller never sees part of a document.
PdfReadBack readBack(const std::string& path, const std::string& password) {
  PdfReadBack result;
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  fz_document* doc = openForReading(ctx, path, password, result.needsPassword);
  const int count = doc != nullptr ? pageCountOf(ctx, doc) : -1;
  result.opened = count >= 0;
  // With a count of -1 the loop does not run, and the result stays unopened with no texts.
  for (int i = 0; i < count; ++i) {
    fz_buffer* text = pageTextOf(ctx, doc, i);
    if (text == nullptr) {
      result.opened = false;
      result.texts.clear();
      break;
    }
    unsigned char* data = nullptr;
    const size_t length = fz_buffer_storage(ctx, text, &data);
    // Copies the text before the buffer that owns the bytes is dropped.
    std::string line(reinterpret_cast<const char*>(data), length);
    fz_drop_buffer(ctx, text);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    result.texts.push_back(line);
  }
  fz_drop_document(ctx, doc);
  fz_drop_context(ctx);
  return result;
}

// Draws one page, numbered from 0, and returns packed rows of 3 bytes a pixel for RGB or 1 for
// grey. At scale 2 a Letter page comes out 1224 by 1584. On failure the result is empty, so width
// and height should be used only when there are bytes.
std::vector<unsigned char> renderPage(const std::string& path, const std::string& password, int index, double scale,
                                      bool rgb, int& width, int& height) {
  std::vector<unsigned char> gray;
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  bool locked = false;
  fz_document* doc = openForReading(ctx, path, password, locked);
  fz_pixmap* pixmap = nullptr;
  fz_var(pixmap);
  if (doc != nullptr) {
    fz_try(ctx) {
      pixmap = fz_new_pixmap_from_page_number(ctx, doc, index, fz_scale(scale, scale),
                                              rgb ? fz_device_rgb(ctx) : fz_device_gray(ctx), 0);
      width = fz_pixmap_width(ctx, pixmap);
      height = fz_pixmap_height(ctx, pixmap);
      const unsigned char* samples = fz_pixmap_samples(ctx, pixmap);
      const int stride = fz_pixmap_stride(ctx, pixmap);
      const int row = width * (rgb ? 3 : 1);
      for (int y = 0; y < height; ++y) gray.insert(gray.end(), samples + y * stride, samples + y * stride + row);
    }
    fz_always(ctx) { fz_drop_pixmap(ctx, pixmap); }
    fz_catch(ctx) { gray.clear(); }
  }
  fz_drop_document(ctx, doc);
  fz_drop_context(ctx);
  return gray;
}

namespace {

// One annotation of each kind the module shows on `page`, made as MuPDF makes them.
void addOneOfEach(fz_context* ctx, pdf_page* page) {
  // The page is taken to be 792 points high. Positions written as h minus a number are measured
  // from the bottom and turned into the downward y of the setters.
  const float h = 792;
  // For kinds placed by a plain rectangle. The contents are the name of the kind, so a test can
  // tell the annotations apart when reading them back.
  auto make = [&](enum pdf_annot_type type, fz_rect rect) {
    pdf_annot* annot = pdf_create_annot(ctx, page, type);
    if (!fz_is_empty_rect(rect)) pdf_set_annot_rect(ctx, annot, rect);
    pdf_set_annot_contents(ctx, annot, pdf_string_from_annot_type(ctx, type));
    pdf_set_annot_author(ctx, annot, "MuPDF");
    pdf_drop_annot(ctx, annot);
  };
  // MuPDF's setters take the page as shown, y down. The line of text: 24 points high from its
  // baseline 300 points below the top.
  const fz_quad quad = fz_make_quad(72, 276, 130, 276, 72, 300, 130, 300);
  // Text markup takes its place from quads over the text, not from a rectangle, so these do not go
  // through the helper above.
  for (enum pdf_annot_type type : {PDF_ANNOT_HIGHLIGHT, PDF_ANNOT_UNDERLINE, PDF_ANNOT_STRIKE_OUT}) {
    pdf_annot* annot = pdf_create_annot(ctx, page, type);
    pdf_set_annot_quad_points(ctx, annot, 1, &quad);
    pdf_set_annot_contents(ctx, annot, pdf_string_from_annot_type(ctx, type));
    pdf_drop_annot(ctx, annot);
  }
  float red[3] = {1, 0, 0};
  pdf_annot* square = pdf_create_annot(ctx, page, PDF_ANNOT_SQUARE);
  pdf_set_annot_rect(ctx, square, fz_make_rect(300, h - 200, 400, h - 100));
  pdf_set_annot_color(ctx, square, 3, red);
  pdf_set_annot_border(ctx, square, 3);
  pdf_drop_annot(ctx, square);
  make(PDF_ANNOT_CIRCLE, fz_make_rect(420, h - 200, 520, h - 100));
  pdf_annot* line = pdf_create_annot(ctx, page, PDF_ANNOT_LINE);
  pdf_set_annot_line(ctx, line, fz_make_point(100, h - 400), fz_make_point(300, h - 450));
  pdf_set_annot_line_ending_styles(ctx, line, PDF_ANNOT_LE_OPEN_ARROW, PDF_ANNOT_LE_NONE);
  pdf_drop_annot(ctx, line);
  pdf_annot* ink = pdf_create_annot(ctx, page, PDF_ANNOT_INK);
  fz_point stroke[3] = {{100, h - 500}, {150, h - 520}, {200, h - 500}};
  pdf_add_annot_ink_list(ctx, ink, 3, stroke);
  pdf_drop_annot(ctx, ink);
  make(PDF_ANNOT_FREE_TEXT, fz_make_rect(300, h - 600, 500, h - 560));
  pdf_annot* note = pdf_create_annot(ctx, page, PDF_ANNOT_TEXT);
  pdf_set_annot_rect(ctx, note, fz_make_rect(50, h - 700, 70, h - 680));
  pdf_set_annot_popup(ctx, note, fz_make_rect(80, h - 760, 280, h - 680));
  pdf_drop_annot(ctx, note);
  make(PDF_ANNOT_STAMP, fz_make_rect(350, h - 720, 500, h - 660));
  // The page keeps the new link; only the reference returned to the caller is dropped.
  fz_drop_link(ctx, pdf_create_link(ctx, page, fz_make_rect(400, 50, 500, 80), "https://example.org/"));
}

void addAnnotations(fz_context* ctx, pdf_document* doc, bool damaged, int sets) {
  // Loaded before the try block, so if loading fails there is no page to drop and the error goes
  // straight to changeWithMuPdf.
  pdf_page* page = pdf_load_page(ctx, doc, 0);
  fz_try(ctx) {
    // Further sets lie exactly on top of the first; they add to the number of annotations, not to
    // the area covered.
    for (int set = 0; set < sets; ++set) addOneOfEach(ctx, page);
    // Makes the appearances of the good annotations. It runs before the damaged ones are added, so
    // those are saved without having been updated.
    pdf_update_page(ctx, page);
    if (damaged) {
      pdf_annot* broken = pdf_create_annot(ctx, page, PDF_ANNOT_SQUARE);
      // Written straight into the dictionary, since the setters would store a well-formed value.
      // Text stands here where PDF expects an array of numbers, and likewise for the strokes and
      // colour below.
      pdf_dict_put_text_string(ctx, pdf_annot_obj(ctx, broken), PDF_NAME(Rect), "not a rectangle");
      pdf_drop_annot(ctx, broken);
      pdf_annot* scribble = pdf_create_annot(ctx, page, PDF_ANNOT_INK);
      pdf_dict_put_rect(ctx, pdf_annot_obj(ctx, scribble), PDF_NAME(Rect), fz_make_rect(10, 10, 50, 50));
      pdf_dict_put_text_string(ctx, pdf_annot_obj(ctx, scribble), PDF_NAME(InkList), "strokes");
      pdf_dict_put_text_string(ctx, pdf_annot_obj(ctx, scribble), PDF_NAME(C), "red");
      pdf_drop_annot(ctx, scribble);
    }
  }
  fz_always(ctx) { fz_drop_page(ctx, &page->super); }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

// Opens the file, runs `change` on it and saves it in place; throws `failure` when MuPDF fails.
template <class Change>
void changeWithMuPdf(const std::string& path, const std::string& failure, Change change) {
  // The file is rewritten under its own name. The change must report errors the MuPDF way, since
  // only those are caught here; its effects reach the disk only if it returns normally.
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  pdf_document* doc = nullptr;
  bool failed = false;
  fz_var(doc);
  fz_try(ctx) {
    doc = pdf_open_document(ctx, path.c_str());
    change(ctx, doc);
    pdf_save_document(ctx, doc, path.c_str(), &pdf_default_write_options);
  }
  fz_always(ctx) { pdf_drop_document(ctx, doc); }
  fz_catch(ctx) { failed = true; }
  fz_drop_context(ctx);
  if (failed) throw std::runtime_error(failure + path);
}

// The same for one page: `change` adds to it, and its annotations' appearances are made before the save.
template <class Change>
void changePageWithMuPdf(const std::string& path, int index, const std::string& failure, Change change) {
  // Runs inside the try block of changeWithMuPdf: an error in the change drops the page, is passed
  // on, and prevents the save.
  changeWithMuPdf(path, failure, [&](fz_context* ctx, pdf_document* doc) {
    pdf_page* page = pdf_load_page(ctx, doc, index);
    fz_try(ctx) {
      change(ctx, page);
      pdf_update_page(ctx, page);
    }
    fz_always(ctx) { fz_drop_page(ctx, &page->super); }
    fz_catch(ctx) { fz_rethrow(ctx); }
  });
}

// 0xRRGGBB as MuPDF's three components.
void colourComponents(uint32_t rgb, float (&color)[3]) {
  // 0xff8000 becomes 1, 128 / 255 = about 0.502, and 0.
  color[0] = ((rgb >> 16) & 0xff) / 255.0f;
  color[1] = ((rgb >> 8) & 0xff) / 255.0f;
  color[2] = (rgb & 0xff) / 255.0f;
}

}  // namespace

void addMuPdfAnnotations(const std::string& path, bool damaged, int sets) {
  changeWithMuPdf(path, "cannot add annotations to ", [&](fz_context* ctx, pdf_document* doc) { addAnnotations(ctx, doc, damaged, sets); });
}

// The rectangle is given as the page is shown, y down. Border and interior get the same colour, so
// the square comes out solid and a test can look for its pixels.
void addMuPdfSquare(const std::string& path, int index, Box rect, uint32_t rgb) {
  changePageWithMuPdf(path, index, "cannot add a square to ", [&](fz_context* ctx, pdf_page* page) {
    float color[3];
    colourComponents(rgb, color);
    pdf_annot* square = pdf_create_annot(ctx, page, PDF_ANNOT_SQUARE);
    pdf_set_annot_rect(ctx, square, fz_make_rect(rect.x0, rect.y0, rect.x1, rect.y1));
    pdf_set_annot_color(ctx, square, 3, color);
    pdf_set_annot_interior_color(ctx, square, 3, color);
    pdf_set_annot_border(ctx, square, 2);
    pdf_drop_annot(ctx, square);
  });
}

// The note is given a place and nothing else: no contents, author or popup.
void addMuPdfNote(const std::string& path, int index, Box rect) {
  changePageWithMuPdf(path, index, "cannot add a note to ", [&](fz_context* ctx, pdf_page* page) {
    pdf_annot* note = pdf_create_annot(ctx, page, PDF_ANNOT_TEXT);
    pdf_set_annot_rect(ctx, note, fz_make_rect(rect.x0, rect.y0, rect.x1, rect.y1));
    pdf_drop_annot(ctx, note);
  });
}

void addMuPdfHighlight(const std::string& path, int index, Box over, uint32_t rgb, const std::string& contents) {
  changePageWithMuPdf(path, index, "cannot add a highlight to ", [&](fz_context* ctx, pdf_page* page) {
    float color[3];
    colourComponents(rgb, color);
    // The corners go upper left, upper right, lower left, lower right. Swapping the last two, as
    // if walking round the box, would cross the quad.
    const fz_quad quad = fz_make_quad(over.x0, over.y0, over.x1, over.y0, over.x0, over.y1, over.x1, over.y1);
    pdf_annot* highlight = pdf_create_annot(ctx, page, PDF_ANNOT_HIGHLIGHT);
    pdf_set_annot_quad_points(ctx, highlight, 1, &quad);
    pdf_set_annot_color(ctx, highlight, 3, color);
    // Empty contents leave the entry out instead of storing an empty string.
    if (!contents.empty()) pdf_set_annot_contents(ctx, highlight, contents.c_str());
    pdf_drop_annot(ctx, highlight);
  });
}

void addMuPdfOutline(const std::string& path, const std::vector<OutlineSpec>& bookmarks) {
  changeWithMuPdf(path, "cannot add an outline to ", [&](fz_context* ctx, pdf_document* doc) {
    // Removes an outline the file already has, before the iterator is made, so that the bookmarks
    // given replace it and are not added to it.
    pdf_dict_del(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root)), PDF_NAME(Outlines));
    fz_outline_iterator* iterator = fz_new_outline_iterator(ctx, &doc->super);
    fz_try(ctx) {
      // Each goes before the end, after the ones inserted before it.
      for (const OutlineSpec& bookmark : bookmarks) {
        // The specs count pages from 0 and the link from 1, so page 0 becomes "#page=1".
        const std::string uri = "#page=" + std::to_string(bookmark.page + 1);
        // The item wants pointers to non-const characters and does not own them; title and uri
        // must stay alive until the insert. All bookmarks land on the top level, as the iterator
        // never goes down.
        fz_outline_item item{const_cast<char*>(bookmark.title.c_str()), const_cast<char*>(uri.c_str()), 0};
        fz_outline_iterator_insert(ctx, iterator, &item);
      }
    }
    fz_always(ctx) { fz_drop_outline_iterator(ctx, iterator); }
    fz_catch(ctx) { fz_rethrow(ctx); }
  });
}

// Reads the annotation dictionaries as they are stored, without loading the page, so MuPDF has no
// chance to make or refresh appearances. Rectangles stay in PDF's own coordinates, y up. An empty
// result means a page without annotations or a file that could not be read.
std::vector<AnnotationReadBack> readAnnotations(const std::string& path, int index) {
  std::vector<AnnotationReadBack> out;
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  pdf_document* doc = nullptr;
  fz_buffer* buffer = nullptr;
  fz_var(doc);
  fz_var(buffer);
  fz_try(ctx) {
    doc = pdf_open_document(ctx, path.c_str());
    pdf_obj* annots = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, doc, index), PDF_NAME(Annots));
    for (int i = 0; i < pdf_array_len(ctx, annots); ++i) {
      pdf_obj* annot = pdf_array_get(ctx, annots, i);
      AnnotationReadBack item;
      item.subtype = pdf_to_name(ctx, pdf_dict_get(ctx, annot, PDF_NAME(Subtype)));
      item.contents = pdf_dict_get_text_string(ctx, annot, PDF_NAME(Contents));
      item.author = pdf_dict_get_text_string(ctx, annot, PDF_NAME(T));
      item.marker = pdf_to_text_string(ctx, pdf_dict_gets(ctx, annot, "VLType"));
      const fz_rect r = pdf_dict_get_rect(ctx, annot, PDF_NAME(Rect));
      item.rect[0] = r.x0, item.rect[1] = r.y0, item.rect[2] = r.x1, item.rect[3] = r.y1;
      pdf_obj* c = pdf_dict_get(ctx, annot, PDF_NAME(C));
      // Stops at three components or at the end of a shorter array; the rest keep their initial
      // values.
      for (int k = 0; k < 3 && k < pdf_array_len(ctx, c); ++k) item.color[k] = pdf_array_get_real(ctx, c, k);
      pdf_obj* normal = pdf_dict_getp(ctx, annot, "AP/N");
      // A button's normal appearance is a dictionary of states and not a stream, so its text is
      // left empty.
      if (pdf_is_stream(ctx, normal)) {
        buffer = pdf_load_stream(ctx, normal);
        unsigned char* data = nullptr;
        const size_t size = fz_buffer_storage(ctx, buffer, &data);
        item.appearance.assign(reinterpret_cast<const char*>(data), size);
        fz_drop_buffer(ctx, buffer);
        // Cleared after the drop, or a later error would make fz_always drop the same buffer
        // again.
        buffer = nullptr;
      }
      out.push_back(std::move(item));
    }
  }
  fz_always(ctx) {
    fz_drop_buffer(ctx, buffer);
    pdf_drop_document(ctx, doc);
  }
  fz_catch(ctx) { out.clear(); }
  fz_drop_context(ctx);
  return out;
}

namespace {
// Declared ahead because mutoolShow needs it before the definition further down; both blocks
// belong to the same unnamed namespace.
std::string commandOutput(const std::string& command);
}  // namespace

// Path and object go to the shell inside single quotes, so neither may contain one. Error output
// is thrown away, and a failed lookup usually shows as an empty string.
std::string mutoolShow(const std::string& path, const std::string& object) {
  return commandOutput("mutool show -g '" + path + "' '" + object + "' 2>/dev/null");
}

void writePng(const std::string& path, int width, int height) {
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  fz_pixmap* pixmap = nullptr;
  bool failed = false;
  fz_var(pixmap);
  fz_try(ctx) {
    pixmap = fz_new_pixmap(ctx, fz_device_rgb(ctx), width, height, nullptr, 0);
    // Sets every component to the same value, which gives an even mid-grey.
    fz_clear_pixmap_with_value(ctx, pixmap, 0x80);
    fz_save_pixmap_as_png(ctx, pixmap, path.c_str());
  }
  fz_always(ctx) { fz_drop_pixmap(ctx, pixmap); }
  fz_catch(ctx) { failed = true; }
  fz_drop_context(ctx);
  if (failed) throw std::runtime_error("cannot write the test PNG " + path);
}

// Reads in binary, so zero bytes and line ends come through unchanged. A file that cannot be
// opened gives an empty string, just like an empty file.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Replaces what the file held. Binary mode matters for PDFs, whose cross-reference offsets would
// be wrong if line ends were translated.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvane-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place and creates the folder, so it needs a writable
  // string, which afterwards holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  _path = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken write permission from the folder, and then its files could not be
  // removed. The calls with an error code are used because a destructor must not throw.
  std::filesystem::permissions(_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(_path, ignored);
}

namespace {

// Returns what the command printed, or an empty string if it could not be started. Its exit status
// is not looked at, so callers judge by the output.
std::string commandOutput(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string out;
  char chunk[4096];
  // Bytes are added by count, not as a C string, because image output contains zeros.
  size_t n = 0;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  pclose(pipe);
  return out;
}

}  // namespace

std::string mutoolText(const std::string& path, int number) {
  // Pages are counted from 0 here and from 1 by mutool.
  return commandOutput("mutool draw -q -F txt -o - '" + path + "' " + std::to_string(number + 1) + " 2>/dev/null");
}

// Draws the page with the separate mutool program at 72 dpi, one pixel a point as in readPage, so
// pixels can be compared at the same places. Text and boxes stay empty, and output that does not
// parse gives a page of size 0.
ReadPage mutoolDraw(const std::string& path, int number) {
  const std::string ppm =
      commandOutput("mutool draw -q -F pnm -c rgb -r 72 -o - '" + path + "' " + std::to_string(number + 1) + " 2>/dev/null");
  ReadPage out;
  std::istringstream header(ppm);
  std::string magic;
  int width = 0, height = 0, depth = 0;
  header >> magic >> width >> height >> depth;
  if (!header || magic != "P6" || depth != 255 || width <= 0 || height <= 0) return out;
  // After the last number the stream stands on the blank that ends the header. For "P6", "612 792"
  // and "255" on lines of their own it stands at 14, and the pixels begin at 15.
  const size_t start = static_cast<size_t>(header.tellg()) + 1;  // one blank ends the header
  const size_t size = static_cast<size_t>(width) * height * 3;
  // Output that was cut short is refused, so the copy below cannot run past the end. A Letter page
  // needs 612 * 792 * 3 = 1454112 bytes after the header.
  if (ppm.size() < start + size) return out;
  out.width = width;
  out.height = height;
  out.rgb.assign(ppm.begin() + static_cast<std::ptrdiff_t>(start), ppm.begin() + static_cast<std::ptrdiff_t>(start + size));
  return out;
}

}  // namespace orvane::testing
