/*
 * Exports a document's annotations as one summary file in HTML, plain text or Markdown. The run
 * picks a writer by format, gathers the annotations page by page, lets the writer append header,
 * entries and footer to a string, and writes the file once that string is complete. Listeners are
 * told after each entry and at the end. The owner or a page can disappear during an await, so
 * shared flags are tested before their objects are used again. A failure on the way is logged and
 * gives false instead of reaching the caller.
 */
#include "app/pdf/annotation/annotation_io.h"

#include "app/base/string_ex.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "app/base/file_util.h"
#include "app/base/pdf_date.h"
#include "app/pdf/annotation/annotation.h"
#include "app/pdf/annotation/annotation_text_markup.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/document.h"
#include "app/pdf/pdf_page.h"
#include "toolkit/painting/assets.h"

namespace vellora {
namespace {

// Thrown and caught within run, so a caller sees an unknown format as a false result and a log
// entry.
class AnnotationExportError : public MyException {
public:
  using MyException::MyException;
};

// The size limit given to the reader for one icon, 1 MiB.
constexpr std::uintmax_t kMaxIconBytes = 1 << 20;
// The width of the request window: while entry i is being written, requests go no further than
// entry i + 15.
constexpr std::size_t kSnippetsAhead = 16;

// Standard Base64 with padding: "Man" gives "TWFu", "Ma" gives "TWE=" and "M" gives "TQ==".
std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each started group of three bytes: 5 bytes give (5 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The cast to unsigned char comes first because char may be signed: a byte of 0x80 or more
    // would otherwise be sign-extended and overwrite its neighbours' bits.
    const auto n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                   static_cast<unsigned char>(bytes[i + 2]);
    // The 24 bits leave as four groups of six, the highest first.
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(n >> shift) & 63];
  }
  // One or two bytes remain. The missing ones count as zero bits, and "=" fills the group up to
  // four characters.
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// The kind's CSS class: its type name in lower case ("vlsignature", "text" for a note).
std::string cssClassName(const ElementType& kind) {
  std::string name = kind.key;
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

// Null both for other kinds and for a markup whose snippets have not been loaded, which is why run
// awaits them before it writes an entry. The result points to the markup's own data and is meant
// for immediate use.
const AnnotationTextMarkupContextSnippets* snippetsOf(const Annotation& annotation) {
  const auto* markup = dynamic_cast<const AnnotationTextMarkup*>(&annotation);
  if (!markup || !markup->contextSnippets()) return nullptr;
  return &*markup->contextSnippets();
}

// Page indexes count from zero, the printed numbers from one.
int pageNumber(const Annotation& annotation) { return annotation.page().index() + 1; }

// The base of the output formats. The calls come in the order header, entries, footer, and each
// one appends to buffer, which run saves at the end.
class SummaryWriter {
public:
  explicit SummaryWriter(const Document& document) : document(document) {}
  virtual ~SummaryWriter() = default;

  // Gets the whole list in advance because the HTML head needs a style rule for each kind before
  // the first entry is written.
  virtual void writeHeader(const std::vector<Annotation*>& annotations) = 0;
  virtual void writeEntry(const Annotation& annotation) = 0;
  virtual void writeFooter() {}

  std::string buffer;

protected:
  // The contents; a markup without any stands for its text and the text around it.
  static std::string contentsOf(const Annotation& annotation) {
    // The annotation's own contents come first; the snippets only stand in when these are missing
    // or empty.
    const std::string contents = annotation.contents().value_or("");
    if (!contents.empty()) return contents;
    if (const auto* snippets = snippetsOf(annotation)) return snippets->before + snippets->marked + snippets->after;
    return contents;
  }

  // Held by reference, so the document has to outlive the writer.
  const Document& document;
};

// The text and the Markdown summaries: a line per entry, with Markdown's heading and emphasis.
// Nothing is escaped: the contents go in as they are.
class LineSummaryWriter : public SummaryWriter {
public:
  LineSummaryWriter(const Document& document, bool markdown) : SummaryWriter(document), _markdown(markdown) {}
  void writeHeader(const std::vector<Annotation*>&) override {
    buffer += std::string(_markdown ? "# " : "") + "Annotation Summary of " + document.fileName() + "\n\n";
  }
  void writeEntry(const Annotation& annotation) override {
    // For a label "Note" on the third page, text gives "Note [page 3]: contents" and Markdown
    // "*Note [page 3]:* contents"; a blank line ends the entry in both.
    buffer += std::string(_markdown ? "*" : "") + annotation.kind.label + " [page " +
              std::to_string(pageNumber(annotation)) + "]:" + (_markdown ? "* " : " ") + contentsOf(annotation) + "\n\n";
  }

private:
  const bool _markdown;
};

// Writes a page that stands alone, with its styles and icons inside the file. Document and
// annotation text goes through escapeHtml before it enters the markup.
class HTMLSummaryWriter : public SummaryWriter, public Logging {
public:
  using SummaryWriter::SummaryWriter;

  void writeHeader(const std::vector<Annotation*>& annotations) override {
    const std::string name = escapeHtml(document.fileNameWithoutExtentsion());
    buffer += "<!DOCTYPE html>\n<html>\n\n<head>\n";
    buffer += "  <meta content=\"text/html; charset=UTF-8\" http-equiv=\"Content-Type\">\n";
    buffer += "  <meta charset=\"UTF-8\">\n";
    buffer += "  <meta name=\"viewport\" content=\"width=device-width\">\n";
    buffer += "  <title>" + name + "</title>\n";
    buffer += "  <style>\n";
    buffer += kStyleRules;
    buffer += "\n    " + iconStyles(annotations) + "\n\n";
    buffer += "  </style>\n</head>\n\n<body>\n";
    buffer += "  <h1>" + name + "</h1>\n";
    buffer += "  <table class=\"main-table\">\n\n\n";
  }

  void writeEntry(const Annotation& annotation) override {
    // Must match the names used in the styles: it forms "icon-" plus the name for iconStyles and
    // is also the class of the marked span.
    const std::string type = cssClassName(annotation.kind);
    std::string text;
    // Loaded snippets take precedence here, unlike in contentsOf: the marked text gets its own
    // span so that it can be styled apart from its surroundings.
    if (const auto* snippets = snippetsOf(annotation)) {
      text = "        <span class=\"pre\">" + escapeHtml(snippets->before) + "</span>\n" +
             "        <span class=\"curr " + type + "\">" + escapeHtml(snippets->marked) + "</span>\n" +
             "        <span class=\"post\">" + escapeHtml(snippets->after) + "</span>\n      ";
    } else {
      const std::string contents = annotation.contents().value_or("");
      // Without contents the kind's label fills the cell, so that the row still says what it
      // stands for.
      text = escapeHtml(contents.empty() ? annotation.kind.label : contents);
    }
    const std::optional<DateTime> date = annotation.dateTime();
    buffer += "    <tr class=\"entry\">\n";
    buffer += "      <td>\n";
    buffer += "        <div class=\"icon icon-" + type + "\"></div>\n";
    buffer += "      </td>\n";
    buffer += "      <td>\n";
    buffer += "        <div class=\"main\">\n";
    buffer += "          <div class=\"text\">\n";
    buffer += "            " + text + "\n";
    buffer += "          </div>\n";
    buffer += "          <div class=\"meta\">\n";
    buffer += "            <div class=\"page\">Page " + std::to_string(pageNumber(annotation)) + "</div>\n";
    buffer += "            <div class=\"dateAndAuthor\">\n";
    // An annotation without a date keeps an empty span, so the layout is the same for every row.
    buffer += "              <span class=\"date\">" + escapeHtml(date ? PDFDate::toShortString(*date) : "") + "</span>\n";
    buffer += "              <span class=\"author\">" + escapeHtml(annotation.author()) + "</span>\n";
    buffer += "            </div>\n";
    buffer += "          </div>\n";
    buffer += "        </div>\n";
    buffer += "      </td>\n";
    buffer += "    </tr>\n\n\n";
  }

  void writeFooter() override { buffer += "  </table>\n  </div>\n</body>\n\n</html>\n\n"; }

private:
  // The span rules at the end are tied to the class names that cssClassName makes from the kinds'
  // keys; if a key changes, its rule here has to follow.
  static constexpr const char* kStyleRules =
      "    html,\n"
      "    body {\n"
      "      width: 680px;\n"
      "      height: 100%;\n"
      "      margin: 0 auto;\n"
      "      font-size: 16px;\n"
      "    }\n"
      "\n"
      "    table.main-table {\n"
      "      padding: 0 0 64px 0;\n"
      "    }\n"
      "\n"
      "    .entry {\n"
      "      display: block;\n"
      "      clear: both;\n"
      "      width: 100%;\n"
      "      min-height: 24px;\n"
      "      margin: 26px 0 0;\n"
      "      padding: 0;\n"
      "      font-weight: 300;\n"
      "      font-family: \"HelveticaNeue-Light\", \"Helvetica Neue Light\", \"Helvetica Neue\", Helvetica, Arial, "
      "\"Lucida Grande\", sans-serif;\n"
      "    }\n"
      "    \n"
      "    .text {\n"
      "      font-size: 17px;\n"
      "    }\n"
      "\n"
      "    .icon {\n"
      "      margin: 0 20px 0px 0;\n"
      "      width: 18px; height: 18px;\n"
      "      opacity: 0.65;\n"
      "    }\n"
      "\n"
      "    .main {}\n"
      "\n"
      "    .meta {\n"
      "      margin: 12px 0;\n"
      "      color: grey;\n"
      "      font-size: 15px;\n"
      "    }\n"
      "\n"
      "    .page {\n"
      "      float: left;\n"
      "      min-width: 100px;\n"
      "    }\n"
      "\n"
      "    .dateAndAuthor {\n"
      "      float: right;\n"
      "    }\n"
      "\n"
      "    .author {\n"
      "      padding-left: 12px;\n"
      "    }\n"
      "\n"
      "    span.highlight {\n"
      "      background-color: rgb(252, 245, 164);\n"
      "    }\n"
      "\n"
      "    span.underline {\n"
      "      text-decoration-line: underline;\n"
      "      text-decoration-color: rgb(222, 24, 31);\n"
      "    }\n"
      "\n"
      "    span.strikeout {\n"
      "      text-decoration-line: line-through;\n"
      "      text-decoration-color: rgb(222, 24, 31);\n"
      "    }\n";

  // One rule per kind, in order of first appearance, with the kind's icon as a data URL; an icon
  // that cannot be read leaves the picture empty.
  std::string iconStyles(const std::vector<Annotation*>& annotations) const {
    std::string rules;
    std::vector<const ElementType*> seen;
    for (const Annotation* annotation : annotations) {
      const ElementType& kind = annotation->kind;
      // One rule serves all annotations of a kind. Kinds are compared by address, as elsewhere.
      if (std::find(seen.begin(), seen.end(), &kind) != seen.end()) continue;
      seen.push_back(&kind);
      // The icon is embedded as Base64, so the summary can be moved without any picture files.
      rules += "\t.icon-" + cssClassName(kind) + " {\n" +
               "          background: url(\"data:image/svg+xml;base64," + base64(iconFile(kind.icon)) +
               "\") no-repeat center/100%;\n" + "        }\n" + "      ";
    }
    return rules;
  }

  std::string iconFile(const std::string& icon) const {
    const std::string relative = "icons/bold/" + icon + ".svg";
    std::optional<std::vector<std::uint8_t>> bytes;
    // An asset that is not found and a read that fails both leave bytes empty and end in the same
    // warning.
    if (const auto path = ui::assetPath(relative)) bytes = ui::readFileBytes(*path, kMaxIconBytes);
    if (!bytes) {
      logWarn("[summary] 图标读不到,留空: " + relative);
      // Empty bytes encode to an empty string, so the rule is still written and the export goes
      // on.
      return {};
    }
    return std::string(bytes->begin(), bytes->end());
  }
};

// Names are matched exactly, in lower case; null tells run that the format is unknown.
std::unique_ptr<SummaryWriter> writerFor(const std::string& format, const Document& document) {
  if (format == "html") return std::make_unique<HTMLSummaryWriter>(document);
  if (format == "text") return std::make_unique<LineSummaryWriter>(document, false);
  if (format == "markdown") return std::make_unique<LineSummaryWriter>(document, true);
  return nullptr;
}

// Popups have no entry of their own, and links are no comments.
bool hasEntry(const Annotation& annotation) {
  return &annotation.kind != &AnnotationTypes::link() && annotation.kind.key != "Popup";
}

}  // namespace

ui::Future<bool> AnnotationIO::exportSummary(std::string format, std::string path) {
  // The flag is passed separately from the object so that the coroutine can test it after the
  // object is gone. The strings are handed over by value and live in its frame.
  return run(this, _alive, std::move(format), std::move(path));
}

ui::Future<bool> AnnotationIO::run(AnnotationIO* self, std::shared_ptr<bool> alive, std::string format,
                                   std::string path) {
  bool written = false;
  try {
    std::unique_ptr<SummaryWriter> writer = writerFor(format, self->_document);
    if (!writer) throw AnnotationExportError("unknown summary format: " + format);
    // The pointer is good only as long as its bucket, so each annotation travels with that
    // bucket's flag.
    struct Entry {
      Annotation* annotation;
      std::shared_ptr<bool> bucketAlive;
    };
    std::vector<Entry> entries;
    std::vector<Annotation*> collected;
    for (PDFPage* page : co_await self->_document.getPagesWithAnnotations()) {
      if (!*alive) co_return false;
      if (!page->annotationBucket) continue;
      // Taken before the await: once the page has been dropped it can no longer be asked for its
      // flag.
      std::shared_ptr<bool> bucketAlive = page->annotationBucket->aliveFlag();
      const std::vector<PDFElement*> elements = co_await page->annotationBucket->elements();
      if (!*alive) co_return false;
      if (!*bucketAlive) continue;
      for (PDFElement* element : elements) {
        if (auto* annotation = dynamic_cast<Annotation*>(element)) {
          collected.push_back(annotation);
          entries.push_back({annotation, bucketAlive});
        }
      }
    }
    writer->writeHeader(collected);
    // The markups' snippets are asked for a few entries ahead, so that the engine is never idle
    // and the channel never holds more than a few waiting replies.
    std::vector<std::optional<ui::Future<void>>> snippets(entries.size());
    // The window's leading edge, which never moves back, so an entry is considered for a request
    // once. At i = 0 the loop covers entries 0 to 15, at i = 1 only entry 16 is added.
    std::size_t asked = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      for (; asked < entries.size() && asked < i + kSnippetsAhead; ++asked) {
        if (!*entries[asked].bucketAlive || !hasEntry(*entries[asked].annotation)) continue;
        // Other kinds have no snippets to load; their slot stays empty and is not awaited below.
        if (auto* markup = dynamic_cast<AnnotationTextMarkup*>(entries[asked].annotation)) {
          snippets[asked] = markup->ensureContextSnippetsLoaded();
        }
      }
      if (!hasEntry(*entries[i].annotation)) continue;
      // Waits for this entry's own reply only, while the later requests stay under way. Entries
      // are thus written in page order, whatever order the replies come in.
      if (snippets[i]) co_await *snippets[i];
      if (!*alive) co_return false;
      // A page dropped meanwhile takes its entries with it.
      if (!*entries[i].bucketAlive) continue;
      writer->writeEntry(*entries[i].annotation);
      self->notifyListeners();
      // Tested again because a listener may have destroyed the owner during the call.
      if (!*alive) co_return false;
    }
    writer->writeFooter();
    // Reached only with the complete text, so an export that stops earlier leaves the file at path
    // untouched.
    writeFileReplacing(path, writer->buffer);
    written = true;
  } catch (...) {
    // Covers all of the steps above, from choosing the writer to saving the file; written is still
    // false then.
    Logger::captureException(std::current_exception(), StackTrace::current());
  }
  // With the owner gone there are no listeners left to tell, but the caller still gets its result.
  if (!*alive) co_return written;
  self->notifyListeners();
  co_return written;
}

}  // namespace vellora
