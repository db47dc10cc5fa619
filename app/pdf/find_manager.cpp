/*
 * Runs a text search by sending messages over the editor's channel and collecting what the engine
 * reports. Each find clears the results, stops the previous search and starts the next; progress,
 * results and selection arrive later in handleMessage, which updates the state and notifies
 * listeners. A result's index serves as its position in the list, and stepping forward or backward
 * starts from the selected result. Without a channel, messages are dropped.
 */
#include "app/pdf/find_manager.h"

#include "app/base/logger.h"
#include "app/pdf/editor.h"
#include "app/pdf/pdf_channel.h"

namespace vellora {

// The listener captures this object, so it must be removed before the object goes.
FindManager::~FindManager() {
  if (_subscribed && _editor.channel()) _editor.channel()->removeListener(this);
}

void FindManager::send(ui::Json message) {
  if (PDFChannel* channel = _editor.channel()) ui::unawaited(channel->send(std::move(message)));
}

void FindManager::find(const std::string& text) {
  _text = text;
  _results.clear();
  // Subscribes once, before the start message, so that no report is missed. Without a channel the
  // flag stays false and the next find tries again.
  if (!_subscribed) {
    if (PDFChannel* channel = _editor.channel()) {
      _subscribed = true;
      channel->addListener(this, [this](const NativeMessage& message) { handleMessage(message); });
    }
  }
  send(ui::Json::object({{"_name", "/Find.Stop"}}));
  if (!text.empty()) {
    _running = true;
    send(ui::Json::object({{"_name", "/Find.Start"}, {"text", text}, {"caseSensitive", false}, {"contextLength", kContextLength}}));
  }
  notifyListeners();
}

void FindManager::stop() {
  send(ui::Json::object({{"_name", "/Find.Stop"}}));
  _running = false;
  notifyListeners();
}

void FindManager::handleMessage(const NativeMessage& message) {
  const std::string name = message["_name"].stringOr("");
  if (name == "/Find.Progress") {
    const ui::Json& finded = message["finded"];
    const ui::Json& total = message["total"];
    if (!finded.isInt() || !total.isInt()) return;
    // Three of twelve gives 0.25; a total below 1 leaves nothing to search and counts as finished.
    _progress = total.asInt() >= 1 ? static_cast<double>(finded.asInt()) / static_cast<double>(total.asInt()) : 1.0;
    if (_progress >= 1) _running = false;
    notifyListeners();
  } else if (name == "/Find.Result") {
    const ui::Json &index = message["index"], &page = message["pageIndex"];
    const ui::Json &pre = message["pre"], &text = message["text"], &post = message["post"];
    if (!index.isInt() || !page.isInt() || !pre.isString() || !text.isString() || !post.isString()) {
      Logger::warn("[find] /Find.Result 字段不全,丢掉: " + message.toString());
      return;
    }
    const std::int64_t at = index.asInt();
    // An index equal to the size appends, while a larger one would leave a gap: with three
    // results, 0 to 3 are taken and 4 is dropped.
    if (at < 0 || static_cast<std::size_t>(at) > _results.size()) return;
    _results.insert(_results.begin() + at, FindResultItem{at, page.asInt(), pre.asString(), text.asString(), post.asString()});
    notifyListeners();
  } else if (name == "/Find.SelectionChanged") {
    const ui::Json& index = message["index"];
    if (!index.isInt() || index.asInt() < 0 || static_cast<std::size_t>(index.asInt()) >= _results.size()) return;
    _selected.setValue(_results[static_cast<std::size_t>(index.asInt())]);
    notifyListeners();
  }
}

// Only sends the request; the selected value changes when the engine answers with
// "/Find.SelectionChanged". The range check catches a result kept from an earlier, longer list.
void FindManager::select(const FindResultItem& result) {
  if (_selected.value() == result) return;
  if (result.index < 0 || static_cast<std::size_t>(result.index) >= _results.size()) {
    Logger::warn("[find] 选中的结果下标已经失效: " + std::to_string(result.index) + "/" + std::to_string(_results.size()));
    return;
  }
  send(ui::Json::object({{"_name", "/Find.Select"}, {"index", result.index}}));
}

bool FindManager::canForward() const {
  const auto& s = _selected.value();
  return s && s->index >= 0 && static_cast<std::size_t>(s->index) + 1 < _results.size();
}

// The upper bound matters because a new find empties the list while the old selection is still
// set.
bool FindManager::canBackward() const {
  const auto& s = _selected.value();
  return s && s->index > 0 && static_cast<std::size_t>(s->index) < _results.size();
}

void FindManager::forward() {
  if (canForward()) select(_results[static_cast<std::size_t>(_selected.value()->index + 1)]);
}

void FindManager::backward() {
  if (canBackward()) select(_results[static_cast<std::size_t>(_selected.value()->index - 1)]);
}

}  // namespace vellora
