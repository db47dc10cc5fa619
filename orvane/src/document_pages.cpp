// The page order and metadata requests of a document connection: pages rearranged, turned, copied,
// added blank or from other files, and the texts of the document information dictionary.
#include "document_connection.h"

#include "page_order.h"
#include "pdf_files.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace orvane {

namespace {

// Limits on what one request may carry. The number of files is checked before the first one is
// opened. Key and text lengths count bytes of UTF-8, so a text in Cyrillic letters, two bytes
// apiece, may hold 32768 of them.
constexpr size_t kMaxOtherFiles = 256;
constexpr size_t kMaxMetaKeys = 64;
constexpr size_t kMaxMetaKeyLength = 127;
constexpr size_t kMaxMetaText = 65536;

// The entries of the document information dictionary that the module may change.
constexpr const char* kWritableInfoKeys[] = {"Title",    "Author",  "Subject",      "Keywords",
                                             "Creator",  "Producer", "CreationDate", "ModDate"};

bool isWritableInfoKey(const std::string& key) {
  return std::any_of(std::begin(kWritableInfoKeys), std::end(kWritableInfoKeys),
                     [&](const char* known) { return key == known; });
}

// A missing key and a value of another type both give an empty string, so a file named without a
// password is opened with an empty one rather than refused here.
std::string metaTextOf(const Json& holder, const char* key) {
  auto it = holder.find(key);
  return it != holder.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Tells whether the name was one of these requests; on false the message is still unanswered. A
// handler refuses by throwing, and the exception passes through here to the caller.
bool DocumentConnection::handlePageRequest(const std::string& name, const Json& message) {
  if (name == "/Document.ReorganizePages") {
    onReorganizePages(message);
  } else if (name == "/Document.GetMetaEntries") {
    onGetMetaEntries(message);
  } else if (name == "/Document.SetMetaEntries") {
    onSetMetaEntries(message);
  } else {
    return false;
  }
  return true;
}

void DocumentConnection::onReorganizePages(const Json& message) {
  requireLoaded();
  fz_context* c = ctx();
  // `files` owns the opened documents, and the other two lists describe the same files by the same
  // index. `sources` holds plain pointers, so `files` has to live until reorderPages has returned.
  std::vector<Document> files;
  std::vector<pdf_document*> sources;
  std::vector<int> fileCounts;
  auto uris = message.find("uris");
  if (uris != message.end() && !uris->is_null()) {
    if (!uris->is_array()) throw RequestError("the files are not a list");
    if (uris->size() > kMaxOtherFiles) throw RequestError("too many files");
    for (const Json& uri : *uris) {
      if (!uri.is_object() || !uri.contains("url") || !uri["url"].is_string()) {
        throw RequestError("a file is named without its path");
      }
      files.push_back(openPdfFile(c, metaTextOf(uri, "url"), metaTextOf(uri, "password")));
      sources.push_back(files.back().get());
      fileCounts.push_back(countPages(c, sources.back()));
    }
  }
  auto entries = message.find("entries");
  // Decoded while the connection is still whole: a bad file or entry throws before any cached page
  // is dropped. A request without entries passes a null value on.
  const std::vector<PageEntry> order = decodePageEntries(entries != message.end() ? *entries : Json(),
                                                         static_cast<int>(_pageIds.size()), fileCounts);

  // Loaded pages are cached by their number; none may outlive the old order.
  _search = Search{};
  _renderer->setDocument(nullptr, {});
  _text->setDocument(nullptr, 0);
  _forms->setDocument(nullptr);
  _annotations->dropPages();
  std::vector<int> kept;
  try {
    kept = reorderPages(c, _document.get(), order, sources);
  } catch (...) {
    // The renderer, the text and the forms were detached above, so the error cannot simply be
    // passed on: the pages are first taken again with their ids unchanged, and a new render is
    // asked for.
    takePages(_pageIds);
    _renderPending = true;
    throw;
  }
  std::vector<int64_t> ids;
  ids.reserve(kept.size());
  // A kept page carries its id to its new place, and a page that was not in the document before (a
  // negative number) gets a fresh one. With the ids 10, 11, 12 and 13 as the next, a kept order of
  // 2, -1, 0 becomes 12, 13, 10.
  for (int from : kept) ids.push_back(from >= 0 ? _pageIds[static_cast<size_t>(from)] : _nextPageId++);
  takePages(std::move(ids));
  setDirty(true);
  layOut();
  sendDimensions();
  _renderPending = true;
  breadcrumb("[orvane] the pages were rearranged into " + std::to_string(kept.size()));
  reply(message, Json::object());
}

void DocumentConnection::onGetMetaEntries(const Json& message) {
  requireLoaded();
  std::vector<std::string> keys;
  auto asked = message.find("keys");
  // Without keys the writable entries are read. Keys that are given are not held to that list: a
  // name of 1 to 127 bytes may be asked for.
  if (asked == message.end() || asked->is_null()) {
    keys.assign(std::begin(kWritableInfoKeys), std::end(kWritableInfoKeys));
  } else {
    if (!asked->is_array() || asked->size() > kMaxMetaKeys) throw RequestError("the keys are not a list");
    for (const Json& key : *asked) {
      if (!key.is_string() || key.get<std::string>().empty() || key.get<std::string>().size() > kMaxMetaKeyLength) {
        throw RequestError("a key is not a name");
      }
      keys.push_back(key.get<std::string>());
    }
  }
  fz_context* c = ctx();
  pdf_document* document = _document.get();
  Json found = Json::object();
  for (const std::string& key : keys) {
    const char* name = key.c_str();
    // A missing Info dictionary or entry comes out as a null object, which is no string, and the
    // key is then left out of the answer. The text belongs to MuPDF, so it is copied into `found`
    // before the next key is read.
    const char* text = call(c, [&]() -> const char* {
      pdf_obj* value = pdf_dict_gets(c, pdf_dict_get(c, pdf_trailer(c, document), PDF_NAME(Info)), name);
      return pdf_is_string(c, value) ? pdf_to_text_string(c, value) : nullptr;
    });
    if (text != nullptr) found[key] = text;
  }
  reply(message, {{"entries", std::move(found)}});
}

void DocumentConnection::onSetMetaEntries(const Json& message) {
  // The dialog does not read the answer, so a refusal is also logged.
  try {
    requireLoaded();
    auto entries = message.find("entries");
    if (entries == message.end() || !entries->is_object()) throw RequestError("the entries are not an object");
    // The changes are gathered and checked in full before the first write, so one bad entry
    // refuses the request with the dictionary untouched.
    std::vector<std::pair<std::string, std::string>> changes;
    for (const auto& [key, value] : entries->items()) {
      if (!isWritableInfoKey(key)) throw RequestError("not a document information entry: " + key);
      if (!value.is_string()) throw RequestError("the value of " + key + " is not a text");
      if (value.get<std::string>().size() > kMaxMetaText) throw RequestError("the value of " + key + " is too long");
      // MuPDF takes the text as a C string below and would store just the part before the NUL.
      if (value.get<std::string>().find('\0') != std::string::npos) {
        throw RequestError("the value of " + key + " holds a NUL character");
      }
      changes.emplace_back(key, value.get<std::string>());
    }
    fz_context* c = ctx();
    pdf_document* document = _document.get();
    // MuPDF leaves on an error with a long jump, which skips C++ destructors. The strings are
    // therefore built outside, and this body holds nothing but pointers and references.
    call(c, [&] {
      pdf_obj* info = pdf_dict_get(c, pdf_trailer(c, document), PDF_NAME(Info));
      if (!pdf_is_dict(c, info)) {
        // The new dictionary comes with a reference that the put hands to the trailer; the trailer
        // then keeps `info` alive for the loop below. An Info entry that is no dictionary is
        // replaced in the same way.
        info = pdf_add_new_dict(c, document, 8);
        // Adding an object may start a new section of the file with a trailer of its own.
        pdf_dict_put_drop(c, pdf_trailer(c, document), PDF_NAME(Info), info);
      }
      for (const auto& change : changes) {
        // An emptied entry goes: the file then holds no such text rather than an empty one.
        if (change.second.empty()) {
          pdf_dict_dels(c, info, change.first.c_str());
        } else {
          pdf_dict_puts_drop(c, info, change.first.c_str(), pdf_new_text_string(c, change.second.c_str()));
        }
      }
    });
  } catch (const std::exception& e) {
    breadcrumb(std::string("[orvane] /Document.SetMetaEntries failed: ") + e.what());
    throw;
  }
  setDirty(true);
  reply(message, Json::object());
}

}  // namespace orvane
