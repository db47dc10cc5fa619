// The annotation requests of a document connection: the element requests of the "ANNOTATION"
// handler, context snippets, pages with annotations, the link tint, and pasting an annotation or a
// text block, also from another open document.
#include "annotation_props.h"
#include "document_connection.h"
#include "engine_services.h"
#include "faces.h"
#include "text_search.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>

namespace orvane {

namespace {

// Loaded documents by their process-wide id; a paste reads its source through this.
std::mutex openDocumentsMutex;
// The pointers are not owned, and openDocumentsMutex guards the map. A connection must be
// unregistered before it is destroyed, since onPaste() follows the pointer.
std::map<int64_t, DocumentConnection*> openDocuments;

// How long a paste waits for the mutex of the source document before it is refused as busy.
constexpr auto kSourceWait = std::chrono::seconds(5);
// The most quads one markup can take from a selection between two points; it sizes the buffer
// MuPDF writes into.
constexpr int kMaxMarkupQuads = 4096;

// Throws for a missing key and for a value of another type alike: neither "5" nor 5.0 passes as an
// integer.
int64_t integerOf(const Json& message, const char* key) {
  auto it = message.find(key);
  if (it == message.end() || !it->is_number_integer()) throw RequestError(std::string("no \"") + key + "\" given");
  return it->get<int64_t>();
}

bool isAnnotationHandler(const Json& message) {
  auto it = message.find("_handler");
  return it != message.end() && it->is_string() && *it == "ANNOTATION";
}

// The tint of a translucent colour laid over white paper, as a colour to multiply by.
uint32_t tintOf(uint32_t argb) {
  // Each channel moves from white towards the colour by the share of alpha. 0x80ff0000 has alpha
  // 128: red stays 255, green and blue become 255 - 128 * 255 / 255 = 127, giving 0xff7f7f. Alpha
  // 0 gives white, which leaves the page unchanged when multiplied.
  const uint32_t alpha = argb >> 24;
  uint32_t rgb = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const uint32_t c = (argb >> shift) & 0xff;
    rgb |= (255 - alpha * (255 - c) / 255) << shift;
  }
  return rgb;
}

}  // namespace

// Makes the connection reachable for pastes and gives the annotation and content objects their
// callbacks. These capture this, so they must not be called after the connection is gone.
void DocumentConnection::registerOpen() {
  std::lock_guard lock(openDocumentsMutex);
  openDocuments[_documentId] = this;
  // Faces of the catalog by name, else by family.
  FaceFile faceFile = [this](const std::string& name) -> std::optional<std::pair<std::string, int>> {
    const std::vector<Face> faces = services().faces.faces();
    // A face name anywhere in the catalog wins over a family name; by family, the first face in
    // catalog order is taken. Faces without a file are passed over.
    for (bool byFamily : {false, true}) {
      for (const Face& face : faces) {
        if (!face.file.empty() && (byFamily ? face.family : face.name) == name) return std::make_pair(face.file, face.index);
      }
    }
    return std::nullopt;
  };
  _annotations->setFaceFile(faceFile);
  _content->fonts().setFaceFile(faceFile);
  _annotations->setMarkupQuads([this](int page, const fz_point* start, const fz_point* end) {
    std::vector<fz_quad> quads;
    // Without both end points the quads come from the current selection, limited to the page asked
    // for.
    if (start == nullptr || end == nullptr) {
      auto selected = _selection.quads(*_text, [page](int p) { return p == page; });
      if (auto it = selected.find(page); it != selected.end()) quads = std::move(it->second);
      return quads;
    }
    fz_stext_page* text = _text->text(page);
    if (text == nullptr) return quads;
    fz_context* c = ctx();
    // MuPDF writes into a plain array, so the vector has its full size before the call and is cut
    // to the count returned after it.
    quads.resize(kMaxMarkupQuads);
    fz_quad* out = quads.data();
    const fz_point a = *start, b = *end;
    const int count = call(c, [&] { return fz_highlight_selection(c, text, a, b, out, kMaxMarkupQuads); });
    quads.resize(static_cast<size_t>(std::max(count, 0)));
    return quads;
  });
}

// The entry is removed only while it still points here, so that another connection registered
// under the same id is not taken out.
void DocumentConnection::unregisterOpen() {
  std::lock_guard lock(openDocumentsMutex);
  auto it = openDocuments.find(_documentId);
  if (it != openDocuments.end() && it->second == this) openDocuments.erase(it);
}

// Page ids are names, not positions: with ids {7, 9, 4}, id 9 gives index 1. An id not in the list
// is an error.
int DocumentConnection::pageIndexOf(const Json& message, const char* key) const {
  const int64_t id = integerOf(message, key);
  for (size_t i = 0; i < _pageIds.size(); ++i) {
    if (_pageIds[i] == id) return static_cast<int>(i);
  }
  throw RequestError("no page " + std::to_string(id));
}

// Called after each edit and before its reply, so that rendered pages and cached text are dropped
// by the time the sender hears of it. With no changed pages the document is not marked dirty.
void DocumentConnection::annotationsChanged() {
  const std::vector<int> pages = _annotations->takeChangedPages();
  if (pages.empty()) return;
  for (int page : pages) _renderer->dropPage(page);
  _text->dropCaches();
  setDirty(true);
  // The edit may have added, moved or removed links, so the tint is built again if one is set.
  if (_linkOverlay != 0) highlightsChanged();
  _renderPending = true;
}

// Fills in the text look from a paragraph style when an annotation is inserted. Props that bring a
// look of their own, as DA or @textMetrics, come back unchanged, as do those with an unknown style
// id.
Json DocumentConnection::withParagraphStyle(const Json& props) const {
  // A free text the user starts gets the paragraph style the module chose as its text look.
  auto index = props.find("beginningStyle");
  if (!props.is_object() || index == props.end() || !index->is_number_integer() || props.contains("DA") ||
      props.contains("@textMetrics")) {
    return props;
  }
  const TextStyle* style = _styles.at(index->get<int64_t>());
  if (style == nullptr) return props;
  Json out = props;
  out["@textMetrics"] = {{"face", style->faceName}, {"fontSize", style->fontSize}, {"align", props.value("alignment", "left")}};
  // A colour given by the sender wins over the style's fill colour.
  if (!out.contains("C")) out["C"] = style->fillColor;
  return out;
}

// Answers true when the request was dealt with and false when it is not one of these. The first
// four names are recognised without the "_handler" check; the element requests, whose names are
// general, need it.
bool DocumentConnection::handleAnnotationRequest(const std::string& name, const Json& message) {
  if (name == "/Paint.LinkOverlay") {
    auto color = message.find("color");
    // A missing colour or one that is no integer gives 0, which switches the tint off. The value
    // is also kept before the document is loaded.
    _linkOverlay = color != message.end() && color->is_number_integer() ? color->get<uint32_t>() : 0;
    if (_state == State::Loaded) highlightsChanged();
    return true;
  }
  if (name == "/Paste" && (message.value("domain", "") == "ANNOTATION" || message.value("domain", "") == "CONTENT")) {
    onPaste(message);
    return true;
  }
  if (name == "/GetPagesWithAnnotations") {
    requireLoaded();
    reply(message, {{"pages", _annotations->pagesWithAnnotations()}});
    return true;
  }
  if (name == "/GetContextSnippets") {
    onContextSnippets(message);
    return true;
  }
  if (!isAnnotationHandler(message)) return false;
  if (name == "/Load") {
    onAnnotationLoad(message);
  } else if (name == "/Insert") {
    requireLoaded();
    const int page = pageIndexOf(message);
    auto props = message.find("props");
    if (props == message.end()) throw RequestError("no props given");
    Json result = _annotations->insert(page, withParagraphStyle(*props));
    annotationsChanged();
    reply(message, {{"data", {{"props", std::move(result)}}}});
  } else if (name == "/Update") {
    requireLoaded();
    const int page = pageIndexOf(message);
    const int64_t id = integerOf(message, "id");
    auto props = message.find("props");
    if (props == message.end()) throw RequestError("no props given");
    Json result = _annotations->update(page, id, *props);
    annotationsChanged();
    reply(message, {{"data", {{"props", std::move(result)}}}});
  } else if (name == "/Delete") {
    requireLoaded();
    _annotations->remove(pageIndexOf(message), integerOf(message, "id"));
    annotationsChanged();
    reply(message, Json::object());
  } else if (name == "/Undelete") {
    requireLoaded();
    _annotations->undelete(pageIndexOf(message), integerOf(message, "id"));
    annotationsChanged();
    reply(message, Json::object());
  } else {
    return false;
  }
  return true;
}

// With an id the answer is a list of that one annotation, otherwise what the page holds.
void DocumentConnection::onAnnotationLoad(const Json& message) {
  requireLoaded();
  const int page = pageIndexOf(message);
  if (message.contains("id")) {
    auto item = _annotations->loadOne(page, integerOf(message, "id"));
    if (!item) throw RequestError("no such annotation on that page");
    reply(message, {{"data", Json::array({std::move(*item)})}});
    return;
  }
  reply(message, {{"data", _annotations->load(page)}});
}

// Finds the text under an annotation by geometry: a character belongs to it if the centre of its
// box lies in the box of a marked quad. The snippet runs from the first such character to the
// last, including any unmarked ones between.
void DocumentConnection::onContextSnippets(const Json& message) {
  requireLoaded();
  constexpr int64_t kMaxContext = 1000;
  const int page = pageIndexOf(message);
  const std::vector<fz_quad> marked = _annotations->markedQuads(page, integerOf(message, "id"));
  size_t context = 50;
  if (auto it = message.find("maxContextLength"); it != message.end() && it->is_number_integer()) {
    context = static_cast<size_t>(std::clamp<int64_t>(it->get<int64_t>(), 0, kMaxContext));
  }
  const PageCharacters characters = pageCharacters(_text->text(page));
  // These start values form an empty range, so if no character matches, first < last fails and the
  // three snippets stay empty.
  size_t first = characters.text.size(), last = 0;
  for (size_t i = 0; i < characters.text.size(); ++i) {
    const fz_rect box = fz_rect_from_quad(characters.quads[i]);
    if (fz_is_empty_rect(box)) continue;
    const fz_point centre = fz_make_point((box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2);
    for (const fz_quad& quad : marked) {
      if (fz_is_point_inside_rect(centre, fz_rect_from_quad(quad))) {
        first = std::min(first, i);
        last = std::max(last, i + 1);
        break;
      }
    }
  }
  Json snippets = {{"pre", ""}, {"curr", ""}, {"post", ""}};
  if (first < last) {
    // The indexes are unsigned, so the start is compared before subtracting: with a context of 50,
    // first = 70 starts at 20 and first = 30 starts at 0.
    snippets["pre"] = encodeUtf8(characters.text, first > context ? first - context : 0, first);
    snippets["curr"] = encodeUtf8(characters.text, first, last);
    snippets["post"] = encodeUtf8(characters.text, last, last + context);
  }
  reply(message, {{"snippets", std::move(snippets)}});
}

void DocumentConnection::tintLinks(const std::function<bool(int)>& shown) {
  // A colour with alpha 0 would tint nothing, so it counts as no overlay.
  if (_linkOverlay == 0 || _linkOverlay >> 24 == 0) return;
  const uint32_t tint = tintOf(_linkOverlay);
  for (int page = 0; page < static_cast<int>(_pageIds.size()); ++page) {
    if (!shown(page)) continue;
    try {
      for (const fz_rect& area : _annotations->linkAreas(page)) _highlights[page].push_back({fz_quad_from_rect(area), tint});
    } catch (const std::exception&) {
      // A page whose links cannot be read is not tinted.
    }
  }
}

// Pastes an annotation or a text block at a point of a page. The reference must name the same
// domain as the request, since the domain decides which object does the paste and how the id is
// read.
void DocumentConnection::onPaste(const Json& message) {
  requireLoaded();
  const int page = pageIndexOf(message);
  auto topLeft = message.find("topLeft");
  if (topLeft == message.end() || !topLeft->is_array() || topLeft->size() != 2 || !(*topLeft)[0].is_number() ||
      !(*topLeft)[1].is_number()) {
    throw RequestError("no top-left point given");
  }
  const fz_point at = fz_make_point(coordinateOf((*topLeft)[0]), coordinateOf((*topLeft)[1]));
  auto data = message.find("data");
  if (data == message.end() || !data->is_object()) throw RequestError("no element reference given");
  const bool content = message.value("domain", "") == "CONTENT";
  if (data->value("domain", "") != (content ? "CONTENT" : "ANNOTATION")) {
    throw RequestError(content ? "the reference is not to a text block" : "the reference is not to an annotation");
  }
  const int64_t documentId = integerOf(*data, "documentId");
  const int64_t sourceId = integerOf(*data, "id");
  auto pasteFrom = [&](DocumentConnection& source) {
    // The page id of the reference is looked up in the source document, as page ids belong to
    // their own document.
    const int sourcePage = source.pageIndexOf(*data);
    return content ? _content->paste(page, at, *source._content, sourcePage, sourceId)
                   : _annotations->paste(page, at, *source._annotations, sourcePage, sourceId);
  };
  int64_t id = 0;
  if (documentId == _documentId) {
    id = pasteFrom(*this);
  } else {
    // Held until the paste is done. unregisterOpen() needs the same mutex, so the source cannot
    // leave the registry while its pointer is in use.
    std::lock_guard registry(openDocumentsMutex);
    auto it = openDocuments.find(documentId);
    if (it == openDocuments.end()) throw RequestError("the document of the reference is not open");
    DocumentConnection* source = it->second;
    // The source's own mutex keeps it still while it is read; the wait is limited so that a long
    // task there ends in an error instead of a hang.
    std::unique_lock sourceLock(source->_documentMutex, kSourceWait);
    if (!sourceLock.owns_lock()) throw RequestError("the document of the reference is busy");
    id = pasteFrom(*source);
  }
  if (content) {
    contentChanged();
  } else {
    annotationsChanged();
  }
  reply(message, {{"id", id}});
}

}  // namespace orvane
