/*
 * Builds one PDF in memory from a JSON list of inputs, taking them in order and adding pages at
 * the end of a single target document. PDF files have their pages grafted straight in. Text is
 * escaped into HTML first, and like images it is drawn by MuPDF into a temporary PDF whose pages
 * are then grafted the same way. Each helper returns how many pages it added, and the sum decides
 * whether the result stands, gets a blank page or is refused.
 */
#include "new_document.h"

#include "connection.h"
#include "file_output.h"

#include <nlohmann/json.hpp>

#include <cstring>

namespace orvane {

namespace {

// The helpers below are plain MuPDF code (fz_try with fz_always), reached only through `call`.

int graftAllPages(fz_context* ctx, pdf_document* target, pdf_document* source) {
  pdf_graft_map* map = nullptr;
  volatile int count = 0;
  // The pointer changes inside fz_try and is read after a possible long jump, so it must not live
  // only in a register. The same holds for each fz_var below.
  fz_var(map);
  fz_try(ctx) {
    map = pdf_new_graft_map(ctx, target);
    count = pdf_count_pages(ctx, source);
    // One map serves the whole source, so a font or image shared by several pages is copied once.
    // Position -1 appends.
    for (int i = 0; i < count; ++i) pdf_graft_mapped_page(ctx, map, -1, source, i);
  }
  fz_always(ctx) { pdf_drop_graft_map(ctx, map); }
  fz_catch(ctx) { fz_rethrow(ctx); }
  return count;
}

// Pages of a PDF file; a file that needs a password gives none.
int appendPdfFile(fz_context* ctx, pdf_document* target, const char* path) {
  pdf_document* source = nullptr;
  volatile int count = 0;
  fz_var(source);
  fz_try(ctx) {
    source = openPdfDocument(ctx, path);
    // When a password is needed, count stays 0 and no error is raised, so the caller simply gains
    // no pages.
    if (!pdf_needs_password(ctx, source)) count = graftAllPages(ctx, target, source);
  }
  fz_always(ctx) { pdf_drop_document(ctx, source); }
  fz_catch(ctx) { fz_rethrow(ctx); }
  return count;
}

// Pages of any document MuPDF can lay out (images, plain text), drawn into a PDF first.
int appendConverted(fz_context* ctx, pdf_document* target, fz_document* source) {
  fz_buffer* buffer = nullptr;
  fz_output* output = nullptr;
  fz_document_writer* writer = nullptr;
  fz_page* page = nullptr;
  fz_stream* stream = nullptr;
  pdf_document* converted = nullptr;
  volatile int count = 0;
  fz_var(buffer);
  fz_var(output);
  fz_var(writer);
  fz_var(page);
  fz_var(stream);
  fz_var(converted);
  fz_try(ctx) {
    buffer = fz_new_buffer(ctx, 64 * 1024);
    output = fz_new_output_with_buffer(ctx, buffer);
    // The writer owns the output from here on, even when it cannot be made.
    fz_output* handedOver = output;
    // Cleared before the call, as otherwise a failing writer and the always block would both drop
    // the output.
    output = nullptr;
    writer = fz_new_pdf_writer_with_output(ctx, handedOver, "");
    const int pages = fz_count_pages(ctx, source);
    for (int i = 0; i < pages; ++i) {
      page = fz_load_page(ctx, source, i);
      fz_device* device = fz_begin_page(ctx, writer, fz_bound_page(ctx, page));
      fz_run_page(ctx, page, device, fz_identity, nullptr);
      fz_end_page(ctx, writer);
      fz_drop_page(ctx, page);
      // Cleared after the drop, so that an error while loading the next page does not make the
      // always block drop this one again.
      page = nullptr;
    }
    if (pages > 0) {
      // Closing writes the end of the PDF into the buffer, so it has to come before the buffer is
      // opened for reading. A source without pages skips all this and returns 0.
      fz_close_document_writer(ctx, writer);
      stream = fz_open_buffer(ctx, buffer);
      converted = pdf_open_document_with_stream(ctx, stream);
      count = graftAllPages(ctx, target, converted);
    }
  }
  // Reached on success and on error alike. Whatever was not made yet is still null, which the
  // MuPDF drop functions accept.
  fz_always(ctx) {
    pdf_drop_document(ctx, converted);
    fz_drop_stream(ctx, stream);
    fz_drop_page(ctx, page);
    fz_drop_document_writer(ctx, writer);
    fz_drop_output(ctx, output);
    fz_drop_buffer(ctx, buffer);
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
  return count;
}

// MuPDF picks the handler for the path itself, and a source of several pages adds them all, not
// just the first.
int appendImageOrOtherFile(fz_context* ctx, pdf_document* target, const char* path) {
  fz_document* source = nullptr;
  volatile int count = 0;
  fz_var(source);
  fz_try(ctx) {
    source = fz_open_document(ctx, path);
    count = appendConverted(ctx, target, source);
  }
  fz_always(ctx) { fz_drop_document(ctx, source); }
  fz_catch(ctx) { fz_rethrow(ctx); }
  return count;
}

int appendHtml(fz_context* ctx, pdf_document* target, const char* html, size_t length) {
  fz_buffer* buffer = nullptr;
  fz_stream* stream = nullptr;
  fz_document* source = nullptr;
  volatile int count = 0;
  fz_var(buffer);
  fz_var(stream);
  fz_var(source);
  fz_try(ctx) {
    buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(html), length);
    stream = fz_open_buffer(ctx, buffer);
    // A memory stream has no file name to tell its type by, so the type is given outright.
    source = fz_open_document_with_stream(ctx, "text/html", stream);
    count = appendConverted(ctx, target, source);
  }
  fz_always(ctx) {
    fz_drop_document(ctx, source);
    fz_drop_stream(ctx, stream);
    fz_drop_buffer(ctx, buffer);
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
  return count;
}

// Adds an empty page of 612 by 792 points, which is 8.5 by 11 inches at 72 points to the inch.
void appendBlankPage(fz_context* ctx, pdf_document* target) {
  pdf_obj* resources = nullptr;
  pdf_obj* page = nullptr;
  fz_buffer* contents = nullptr;
  fz_var(resources);
  fz_var(page);
  fz_var(contents);
  fz_try(ctx) {
    resources = pdf_new_dict(ctx, target, 1);
    contents = fz_new_buffer(ctx, 1);
    page = pdf_add_page(ctx, target, fz_make_rect(0, 0, 612, 792), 0, resources, contents);
    // pdf_add_page only creates the page object; it becomes a page of the document once inserted
    // into the page tree. Our own reference is still dropped below.
    pdf_insert_page(ctx, target, -1, page);
  }
  fz_always(ctx) {
    pdf_drop_obj(ctx, page);
    fz_drop_buffer(ctx, contents);
    pdf_drop_obj(ctx, resources);
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

// MuPDF lays plain text out through its HTML engine, which keeps line breaks with pre-wrap.
std::string textAsHtml(const std::string& text) {
  std::string html = "<html><body><p style=\"white-space: pre-wrap; font-family: sans-serif\">";
  // Works one character at a time, so the ampersand of an entity just written is not escaped
  // again: "a<b&c" becomes "a&lt;b&amp;c".
  for (char c : text) {
    if (c == '&') html += "&amp;";
    else if (c == '<') html += "&lt;";
    else if (c == '>') html += "&gt;";
    else html += c;
  }
  return html + "</p></body></html>";
}


}  // namespace

Document buildNewDocument(fz_context* ctx, const Json& inputs) {
  if (!inputs.is_array()) throw RequestError("the new-document inputs are not a list");
  // The handle owns the document from the start, so an exception thrown further down still drops
  // it.
  Document document(ctx, call(ctx, [&] { return pdf_create_document(ctx); }));
  pdf_document* target = document.get();
  int pages = 0;
  for (const Json& item : inputs) {
    if (!item.is_object()) continue;
    const std::string format = item.value("format", std::string());
    // A url or data value that is missing or not a string counts as empty, and an item left with
    // nothing to read adds no pages.
    const std::string url = item.contains("url") && item["url"].is_string() ? item["url"].get<std::string>() : "";
    const std::string data = item.contains("data") && item["data"].is_string() ? item["data"].get<std::string>() : "";
    const char* path = url.c_str();
    // An item that cannot be read is left out; the others still make the document.
    try {
      requirePlainPath(url);
      if (format == "text") {
        const std::string html = textAsHtml(data);
        if (!data.empty()) pages += call(ctx, [&] { return appendHtml(ctx, target, html.data(), html.size()); });
      } else if (url.empty()) {
        continue;
      } else if (format == "pdf" || ((format == "unknown" || format.empty()) && looksLikePdf(url))) {
        pages += call(ctx, [&] { return appendPdfFile(ctx, target, path); });
      } else if (format.rfind("image/", 0) == 0 || format == "unknown") {
        pages += call(ctx, [&] { return appendImageOrOtherFile(ctx, target, path); });
      }
    } catch (const MuError&) {
    }
  }
  // An empty list gets the blank page, but a list holding just one empty text is refused, since it
  // was given and made nothing.
  if (pages == 0) {
    // An empty list asks for an empty document, which still has one page to show.
    if (!inputs.empty()) throw RequestError("none of the inputs could be made into pages");
    call(ctx, [&] { appendBlankPage(ctx, target); });
  }
  return document;
}

}  // namespace orvane
