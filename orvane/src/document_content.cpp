// The "CONTENT" text requests of a document connection: a page's text blocks, and the paragraph
// requests that load, edit, resize and undo one of them.
#include "document_connection.h"

#include <nlohmann/json.hpp>

namespace orvane {

namespace {

// Throws rather than returning a default, so a request without a usable id stops before any block
// is touched. Only JSON integers pass: 7 is accepted, while 7.0 and "7" are refused.
int64_t blockIdOf(const Json& message) {
  auto it = message.find("id");
  if (it == message.end() || !it->is_number_integer()) throw RequestError("no \"id\" given");
  return it->get<int64_t>();
}

// An absent key and a value of another type both give "", so callers can compare the result
// directly without a type error being thrown.
std::string stringOrEmpty(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool isContentHandler(const Json& message) {
  auto it = message.find("_handler");
  return it != message.end() && it->is_string() && *it == "CONTENT";
}

}  // namespace

// Returns false, before the loaded check and without replying, when the request isn't a content
// request. Otherwise it replies once and returns true, or leaves by a RequestError before its own
// reply is sent.
bool DocumentConnection::handleContentRequest(const std::string& name, const Json& message) {
  // These names are claimed whatever the "_handler" is. "/Undo" and "/Redo" count only with an
  // "id"; without one they are declined here.
  const bool paragraphRequest = name == "/LoadData" || name == "/Edit" || name == "/StartEdit" || name == "/EndEdit" ||
                                name == "/StartResize" || name == "/EndResize" ||
                                ((name == "/Undo" || name == "/Redo") && message.contains("id"));
  const bool elementRequest = isContentHandler(message) && (name == "/Load" || name == "/Insert" || name == "/Update" ||
                                                            name == "/Delete" || name == "/Undelete" ||
                                                            name == "/ShallowSave" || name == "/Export" ||
                                                            name == "/HasAlphaChannel");
  if (!paragraphRequest && !elementRequest) return false;
  requireLoaded();
  const int page = pageIndexOf(message);
  // Images are asked first, because "/Load", "/Update" and "/Delete" are shared with text blocks
  // and only the id or type tells them apart. That path sends its own reply, so going on would
  // answer twice.
  if (elementRequest && handleImageRequest(name, message, page)) return true;
  Json payload = Json::object();
  if (name == "/ShallowSave") {
    writeContentPage(page);
  } else if (name == "/Load") {
    if (message.contains("id")) {
      // A single block is still wrapped in an array, giving "data" the same shape as a whole-page
      // load.
      payload["data"] = Json::array({_content->loadOne(page, blockIdOf(message))});
    } else {
      payload["data"] = _content->load(page);
      try {
        // The image list is complete before the first one is appended, so a RequestError from
        // loading leaves "data" with exactly the text blocks.
        for (Json& image : _images->load(page)) payload["data"].push_back(std::move(image));
      } catch (const RequestError& e) {
        // A page whose images cannot be read still offers its text.
        breadcrumb(std::string("[orvane] a page's images were left out: ") + e.what());
      }
    }
  } else if (name == "/Insert") {
    auto props = message.find("props");
    if (props == message.end()) throw RequestError("no props given");
    payload["data"] = {{"props", _content->insert(page, *props)}};
  } else if (name == "/Update") {
    auto props = message.find("props");
    if (props == message.end()) throw RequestError("no props given");
    payload["data"] = _content->update(page, blockIdOf(message), *props);
  } else if (name == "/Export" || name == "/HasAlphaChannel") {
    // Reached only when the image handler declined, so an integer id here names no image of this
    // page.
    throw RequestError("no image " + std::to_string(blockIdOf(message)) + " on that page");
  } else if (name == "/Delete") {
    _content->remove(page, blockIdOf(message));
  } else if (name == "/Undelete") {
    _content->undelete(page, blockIdOf(message));
  } else if (name == "/LoadData") {
    payload["data"] = _content->loadData(page, blockIdOf(message));
  } else if (name == "/Edit") {
    auto command = message.find("command");
    if (command == message.end()) throw RequestError("no \"command\" given");
    payload["data"] = _content->edit(page, blockIdOf(message), *command);
  } else if (name == "/StartEdit") {
    // Only the call matters: its result is dropped and the reply is an empty object.
    _content->loadData(page, blockIdOf(message));
  } else if (name == "/EndEdit") {
    // Here, and for "/EndResize", "/Undo" and "/Redo", the result becomes the whole reply instead
    // of sitting under "data".
    payload = _content->endEdit(page, blockIdOf(message));
  } else if (name == "/StartResize") {
    _content->startResize(page, blockIdOf(message));
  } else if (name == "/EndResize") {
    payload = _content->endResize(page, blockIdOf(message));
  } else {
    payload = _content->undo(page, blockIdOf(message), name == "/Redo");
  }
  // The reply goes out before contentChanged() sends its events, so the requester gets its answer
  // first.
  reply(message, std::move(payload));
  contentChanged();
  return true;
}

bool DocumentConnection::handleImageRequest(const std::string& name, const Json& message, int page) {
  const bool inserting = name == "/Insert" && (stringOrEmpty(message, "_activeType") == "Image" ||
                                               (message.contains("props") && message["props"].is_object() &&
                                                stringOrEmpty(message["props"], "type") == "Image"));
  // "/ShallowSave" is kept out even if its id matches an image, since it must reach
  // writeContentPage().
  const bool byId = message.contains("id") && message["id"].is_number_integer() && name != "/Insert" &&
                    name != "/ShallowSave" && _images->has(page, message["id"].get<int64_t>());
  if (!inserting && !byId) return false;
  Json payload = Json::object();
  if (inserting) {
    payload["data"] = {{"props", _images->insert(page, message["props"])}};
  } else {
    const int64_t id = message["id"].get<int64_t>();
    if (name == "/Load") {
      payload["data"] = Json::array({_images->loadOne(page, id)});
    } else if (name == "/Update") {
      auto props = message.find("props");
      if (props == message.end()) throw RequestError("no props given");
      payload["data"] = _images->update(page, id, *props);
    } else if (name == "/Delete") {
      _images->remove(page, id);
    } else if (name == "/Undelete") {
      _images->undelete(page, id);
    } else if (name == "/Export") {
      auto bmp = message.find("saveAsBMP");
      _images->exportImage(page, id, stringOrEmpty(message, "filePath"), bmp != message.end() && *bmp == true);
    } else {
      // Only "/HasAlphaChannel" is left for this branch; a new element request would land here too
      // unless given its own.
      payload["alpha"] = _images->hasAlpha(page, id);
    }
  }
  reply(message, std::move(payload));
  for (int changed : _images->takeChangedPages()) {
    _renderer->dropPage(changed);
    _text->dropCaches();
    setDirty(true);
    _renderPending = true;
  }
  return true;
}

void DocumentConnection::writeContentPage(int page) {
  // When nothing was written, the page's cached drawing and text stay valid and the document isn't
  // marked dirty.
  if (!_content->writePage(page)) return;
  _images->contentRewritten(page);
  _renderer->dropPage(page);
  _text->dropCaches();
  setDirty(true);
  _renderPending = true;
  breadcrumb("[orvane] wrote the text blocks of a page into its content");
}

// Newly changed pages and redrawn pages are handled separately: changed pages 2 and 5 send two
// events and set the dirty flag once, while a frame is requested only if some page was redrawn.
void DocumentConnection::contentChanged() {
  const std::vector<int> changedPages = _content->takeNewlyChangedPages();
  for (int page : changedPages) sendEvent({{"_name", "/Document.OnPageContentShallowDirty"}, {"pageIndex", page}});
  if (!changedPages.empty()) setDirty(true);
  if (!_content->takeRedrawnPages().empty()) _renderPending = true;
}

}  // namespace orvane
