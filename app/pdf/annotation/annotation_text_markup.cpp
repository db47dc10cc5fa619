/*
 * Marks page text by sending the engine two points as "@selection" and reading back the rects it
 * keeps in "@rects". Those rects are parsed on first use and held until an insert or an update
 * reply drops them. The words of the markup are fetched separately, on demand, and kept once a
 * complete reply has come.
 */
#include "app/pdf/annotation/annotation_text_markup.h"

#include "app/base/json_ex.h"
#include "app/pdf/pdf_page.h"

namespace vellora {
namespace {

class MalformedTextRectsError : public MyException {
public:
  using MyException::MyException;
};

ui::Json selectionBetween(Offset start, Offset end) {
  return ui::Json::object({{"start", JSONOffset::toJSON(start)}, {"end", JSONOffset::toJSON(end)}});
}

// Exactly four numbers; checked first so that JSONRect::fromJSON gets nothing else.
bool isRectJson(const ui::Json& value) {
  if (!value.isArray() || value.size() != 4) return false;
  for (const ui::Json& number : value.asArray()) {
    if (!jsonDouble(number)) return false;
  }
  return true;
}

}  // namespace

AnnotationTextMarkup::AnnotationTextMarkup(const ElementType& kind, Bucket& bucket, ui::Json properties)
    : Annotation(kind, bucket, std::move(properties)) {}

// Coroutines waiting for the engine hold their own copy of this flag and learn from it that the
// object is gone.
AnnotationTextMarkup::~AnnotationTextMarkup() { *_alive = false; }

const std::vector<Rect>& AnnotationTextMarkup::textRects() const {
  if (_textRects) return *_textRects;
  // Set before the checks, so a malformed list is remembered as empty or cut short and not
  // reported again at each hit test.
  _textRects.emplace();
  const ui::Json& rects = properties["@rects"];
  if (rects.isNull()) return *_textRects;
  if (!rects.isArray()) {
    MalformedTextRectsError error("\"@rects\" is no list: " + rects.toDisplayString());
    Logger::captureException(error, error.stackTrace());
    return *_textRects;
  }
  for (const ui::Json& item : rects.asArray()) {
    if (!isRectJson(item)) {
      MalformedTextRectsError error("\"@rects\" holds no rect: " + item.toDisplayString());
      Logger::captureException(error, error.stackTrace());
      // Rects before the bad entry stay: with the second of three malformed, one is left.
      break;
    }
    _textRects->push_back(JSONRect::fromJSON(item));
  }
  return *_textRects;
}

bool AnnotationTextMarkup::hitTest(Offset pagePoint) const {
  if (!rect().contains(pagePoint)) return false;
  for (const Rect& r : textRects()) {
    if (r.contains(pagePoint)) return true;
  }
  return false;
}

ui::Future<void> AnnotationTextMarkup::onWillInsertByUser(Offset start, Offset current) {
  properties.set("@selection", selectionBetween(start, current));
  return ui::Future<void>::value();
}

ui::Future<void> AnnotationTextMarkup::onDragWhenInserting(Offset start, Offset current) {
  return updateAndCommit(ui::Json::object({{"@selection", selectionBetween(start, current)}}));
}

ui::Future<void> AnnotationTextMarkup::ensureContextSnippetsLoaded() {
  if (_snippets) return ui::Future<void>::value();
  return loadSnippets(this, _alive);
}

ui::Future<void> AnnotationTextMarkup::loadSnippets(AnnotationTextMarkup* self, std::shared_ptr<bool> alive) {
  ui::Json request = ui::Json::object(
      {{"_name", "/GetContextSnippets"}, {"maxContextLength", 50}, {"pageId", self->page().pageId}, {"id", self->id()}});
  NativeMessage reply = co_await self->postMessage(std::move(request));
  // The flag comes first, as self may dangle after the wait. Two calls made before the first reply
  // both ask; once one has filled the snippets, the other's reply is dropped here.
  if (!*alive || self->_snippets) co_return;
  const ui::Json& snippets = reply["snippets"];
  if (elementReplyFailed(reply) || !snippets.isObject()) {
    self->logWarn("[markup] /GetContextSnippets 没有 snippets: " + reply.toString());
    co_return;
  }
  const ui::Json &pre = snippets["pre"], &curr = snippets["curr"], &post = snippets["post"];
  if (!pre.isString() || !curr.isString() || !post.isString()) {
    self->logWarn("[markup] /GetContextSnippets 的 snippets 不全: " + reply.toString());
    co_return;
  }
  self->_snippets = AnnotationTextMarkupContextSnippets{pre.asString(), curr.asString(), post.asString()};
}

ui::Future<std::string> AnnotationTextMarkup::copy() {
  auto alive = _alive;
  co_await ensureContextSnippetsLoaded();
  // The call above may have waited, so members are read only after the flag.
  if (!*alive || !_snippets) co_return std::string();
  co_return _snippets->marked;
}

}  // namespace vellora
