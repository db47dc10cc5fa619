/*
 * Reads the bookmark tree from the engine on first need, keeps it as OutlineItem nodes and writes
 * the edited tree back when the document is saved. ensureLoaded starts the load once the editor
 * has finished loading, or leaves a request for the load phase listener. load also registers the
 * pre-save step. onOutlineViewDirty stores the view's root and raises the dirty flag, which
 * willSave checks before it posts and lowers when the write succeeds. The static coroutines carry
 * the shared _alive flag to notice that the manager went away while they waited.
 */
#include "app/pdf/outline_manager.h"

#include "app/base/logger.h"
#include "app/base/string_ex.h"
#include "app/pdf/document.h"
#include "app/pdf/editor.h"
#include "app/pdf/pdf_channel.h"

namespace vellora {
namespace {

constexpr const char* kOutlineHandler = "OUTLINE";

}  // namespace

// The page is printed as stored, counted from zero, so the first page reads P0.
std::string destinationText(const Destination& d) {
  return "P" + std::to_string(d.page) + "/(" + formatDouble(d.offset.dx) + "," + formatDouble(d.offset.dy) + ")";
}

std::string OutlineItem::toString() const {
  return "\"" + title + "\" (" + (destination ? destinationText(*destination) : std::string("null")) + ") [" +
         std::to_string(children.size()) + "]";
}

OutlineManager::OutlineManager(Editor& editor) : _editor(editor) {
  _editor.loadPhase().addListener(this, [this] { onLoadPhase(); });
}

OutlineManager::~OutlineManager() {
  *_alive = false;
  _editor.loadPhase().removeListener(this);
}

// A failed load phase counts as finished too. The request is cleared before the load starts, so
// further phase changes do not start another.
void OutlineManager::onLoadPhase() {
  if (!_loadRequested || !(_editor.success() || _editor.failed())) return;
  _loadRequested = false;
  ui::unawaited(load(this, _alive));
}

// While the editor is still loading, the returned future is already complete although no bookmark
// has been read; such a caller learns of the result through the listeners.
ui::Future<void> OutlineManager::ensureLoaded() {
  if (_loaded) return ui::Future<void>::value();
  if (_inFlight) return *_inFlight;
  if (_editor.success() || _editor.failed()) return load(this, _alive);
  _loadRequested = true;
  return ui::Future<void>::value();
}

ui::Future<void> OutlineManager::load(OutlineManager* self, std::shared_ptr<bool> alive) {
  if (self->_inFlight) {
    co_await *self->_inFlight;
    co_return;
  }
  ui::Completer<void> done;
  // Set before the first wait, so a call that arrives meanwhile joins this load and does not post
  // a second one.
  self->_inFlight = done.future();
  self->_loading = true;
  if (!self->_hookAdded) {
    self->_hookAdded = true;
    // The step holds its own copy of the flag, so that a save after the manager's end finds it
    // false and leaves the manager alone.
    self->_editor.document().addPreSaveStep([self, alive] { return willSave(self, alive); });
  }
  NativeMessage reply;
  if (PDFChannel* channel = self->_editor.channel()) {
    ui::Json request = ui::Json::object({{"_name", "/Load"}});
    PostOptions options{.handler = std::string(kOutlineHandler)};
    reply = co_await channel->post(std::move(request), std::move(options));
  }
  if (!*alive) co_return;
  const ui::Json& data = reply["data"];
  const std::size_t pageCount = self->_editor.document().pages().size();
  self->_loaded = true;
  self->_root.children.clear();
  if (data.isArray()) {
    for (const ui::Json& entry : data.asArray()) {
      if (OutlineItemPtr item = self->decode(entry, pageCount)) self->_root.children.push_back(std::move(item));
    }
  }
  // _loading is still true here: a view that rebuilds its tree in response and reports it through
  // onOutlineViewDirty must not mark the document as changed.
  self->notifyListeners();
  self->_loading = false;
  self->_inFlight.reset();
  done.complete();
}

OutlineItemPtr OutlineManager::decode(const ui::Json& entry, std::size_t pageCount) const {
  // Entries that are no bookmark object are skipped; a title that is no text reads as empty.
  if (!entry.isObject()) return nullptr;
  auto item = std::make_shared<OutlineItem>();
  item->title = entry["title"].stringOr("");
  const ui::Json& page = entry["page"];
  // With 10 pages, page 9 is accepted while 10 and -1 leave the item without a destination. The
  // item and its children are kept either way.
  if (page.isInt() && page.asInt() >= 0 && static_cast<std::size_t>(page.asInt()) < pageCount) {
    item->destination = Destination{.page = static_cast<int>(page.asInt()),
                                    .offset = Offset{entry["x"].doubleOr(0), entry["y"].doubleOr(0)},
                                    .zoom = 1,
                                    .fit = true};
  }
  const ui::Json& children = entry["children"];
  if (children.isArray()) {
    for (const ui::Json& child : children.asArray()) {
      if (OutlineItemPtr decoded = decode(child, pageCount)) item->children.push_back(std::move(decoded));
    }
  }
  return item;
}

OutlineItemPtr OutlineManager::createNode(const OutlineItem*, const std::string& title, const OutlineItem* source,
                                          std::optional<Destination> destination) const {
  // A clone takes the destination of its source; the one passed in is used for new items only.
  if (source) return OutlineItem::clone(*source);
  return std::make_shared<OutlineItem>(OutlineItem{title.empty() ? "Untitled" : title, destination, {}});
}

void OutlineManager::onOutlineViewDirty(OutlineItemPtr rootNode) {
  _editedRoot = std::move(rootNode);
  if (_loading) return;
  _dirty = true;
  _editor.document().onOutlineDirty();
}

// Null items are skipped. An item without a destination gets no page, x or y, but "children" is
// written even when empty; zoom and fit are not written.
ui::Json OutlineManager::encode(const std::vector<OutlineItemPtr>& items) {
  ui::Json list = ui::Json::array();
  for (const OutlineItemPtr& item : items) {
    if (!item) continue;
    ui::Json object = ui::Json::object({{"title", item->title}});
    if (item->destination) {
      object.set("page", item->destination->page);
      object.set("x", item->destination->offset.dx);
      object.set("y", item->destination->offset.dy);
    }
    object.set("children", encode(item->children));
    list.push_back(std::move(object));
  }
  return list;
}

// Gives back a text only when the engine refuses the write. A clean outline, a missing channel and
// a manager that is gone all give back nothing.
ui::Future<std::optional<std::string>> OutlineManager::willSave(OutlineManager* self, std::shared_ptr<bool> alive) {
  if (!*alive || !self->_dirty) co_return std::nullopt;
  ui::Json list = encode(self->_editedRoot ? self->_editedRoot->children : std::vector<OutlineItemPtr>{});
  Logger::warn(list.dump());
  PDFChannel* channel = self->_editor.channel();
  // Without a channel the save itself cannot go on.
  if (!channel) co_return std::nullopt;
  ui::Json request = ui::Json::object({{"_name", "/Set"}, {"data", std::move(list)}});
  PostOptions options{.handler = std::string(kOutlineHandler)};
  NativeMessage reply = co_await channel->post(std::move(request), std::move(options));
  if (!*alive) co_return std::nullopt;
  // A failed write keeps the outline dirty, so the next save tries again.
  if (replySucceeded(reply)) {
    self->_dirty = false;
    co_return std::nullopt;
  }
  Logger::warn("[outline] /Set failed: " + reply.toString());
  co_return "The bookmarks could not be written: " + replyFailureText(reply);
}

}  // namespace vellora
