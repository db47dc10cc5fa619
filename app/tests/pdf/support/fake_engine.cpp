/*
 * Plays the engine's side of the conversation between module and host. Creating a connection gives
 * it an id and a channel of its own; whatever arrives on that channel is recorded, may change the
 * scripted text selection, and is then answered from functions or fixed payloads filed under the
 * request's name. The message's own reply is empty: the real answer is a separate event posted to
 * the host's loop, so a test has to run that loop before it sees one. The static helpers build
 * page layouts and the event that announces them.
 */
#include "app/tests/pdf/support/fake_engine.h"

#include <algorithm>

namespace vellora::testing {

// The handlers set here and for the connections keep `this`, so the engine has to be alive while
// the host still delivers messages.
FakeEngine::FakeEngine(FakeHost& host, std::int64_t firstId) : _host(host), _nextId(firstId) {
  answer("/Close", ui::Json::object());
  _host.on("/Connection.Create", [this](const ui::Json& request) {
    Connection connection;
    connection.id = _nextId++;
    // `params` arrives as JSON text inside the request, not as an object, hence the second parse;
    // without it the connection gets an empty object.
    connection.params = ui::Json::parse(request["params"].stringOr("{}"));
    connection.channel = "//conn#" + std::to_string(connection.id);
    // The position is captured instead of a pointer, because a later connection may make the
    // vector move its elements.
    const std::size_t index = connections.size();
    _host.hostMessenger().setMessageHandler(connection.channel,
                                            [this, index](std::optional<ui::Bytes> bytes, ui::BinaryReply reply) {
                                              handle(index, std::move(bytes), std::move(reply));
                                            });
    connections.push_back(std::move(connection));
    return ui::Json::object({{"connectionId", connections.back().id}});
  });
}

void FakeEngine::handle(std::size_t index, std::optional<ui::Bytes> bytes, ui::BinaryReply reply) {
  // Like the host: every module message is answered at once with nothing.
  reply(ui::Bytes{});
  if (!bytes) return;
  const ui::Json request = ui::Json::parse(ui::toText(*bytes));
  connections[index].received.push_back(request);
  const std::string name = request["_name"].stringOr("");
  // A press of another button, such as 2 for the right one, leaves the selection alone. This check
  // runs before the look at `_silent`, so a silenced "/Selection.Clear" still empties the text.
  const bool primaryPress = name == "/Input" && request["inputClass"] == ui::Json(1) &&
                            request["inputType"] == ui::Json(0) && request["button"] == ui::Json(0);
  if (primaryPress || name == "/Selection.Clear") {
    _selectedText.clear();
    _selectedRects = ui::Json::object();
  }
  if (_silent.count(name)) return;
  ui::Json payload;
  // Functions are looked up before fixed payloads, so answerWith() wins without erasing an earlier
  // answer().
  if (auto responder = _responders.find(name); responder != _responders.end()) {
    payload = responder->second(request);
  } else if (auto it = _answers.find(name); it != _answers.end()) {
    payload = it->second;
  } else {
    return;
  }
  // The payload's fields go beside "_name" and "_to", not under a key: {"isEmpty": true} becomes
  // {"_name": "RE:/Selection.IsEmpty", "_to": id, "isEmpty": true}.
  ui::Json answer = ui::Json::object({{"_name", "RE:" + name}, {"_to", request["_id"]}});
  for (const auto& [key, value] : payload.asObject()) answer.set(key, value);
  const std::string channel = connections[index].channel;
  // The answer and the channel are copied into the job, which runs after this call has returned.
  _host.loop().post([this, answer, channel] { _host.sendEvent(answer, channel); });
}

// Replaces whatever was scripted for the two selection requests, even silence. The functions read
// the members when a request comes in, so a later press changes the answers without new scripting.
void FakeEngine::selectText(const std::string& text, ui::Json rects) {
  _selectedText = text;
  _selectedRects = std::move(rects);
  answerWith("/Selection.GetDetails", [this](const ui::Json&) {
    return ui::Json::object({{"details", ui::Json::object({{"text", _selectedText}, {"rects", _selectedRects}})}});
  });
  answerWith("/Selection.IsEmpty", [this](const ui::Json&) { return ui::Json::object({{"isEmpty", _selectedText.empty()}}); });
}

void FakeEngine::emit(ui::Json event) { emit(std::move(event), last()); }

void FakeEngine::emit(ui::Json event, const Connection& connection) { _host.sendEvent(std::move(event), connection.channel); }

std::vector<ui::Json> FakeEngine::requests(const std::string& name) const {
  std::vector<ui::Json> out;
  if (connections.empty()) return out;
  for (const ui::Json& r : connections.back().received) {
    if (name.empty() || r["_name"] == ui::Json(name)) out.push_back(r);
  }
  return out;
}

// Page ids count from 1 while the vector counts from 0, so pages[0] goes out with id 1.
ui::Json FakeEngine::dimensions(const std::vector<Rect>& pages, std::int64_t documentId, bool dirty) {
  double width = 0, height = 0;
  ui::Json list = ui::Json::array();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const Rect& r = pages[i];
    width = std::max(width, r.right);
    height = std::max(height, r.bottom);
    list.push_back(ui::Json::object({{"id", static_cast<std::int64_t>(i + 1)},
                                     {"x", r.left},
                                     {"y", r.top},
                                     {"width", r.width()},
                                     {"height", r.height()}}));
  }
  return ui::Json::object({{"_name", "documentDimensions"},
                           {"documentId", documentId},
                           {"documentDirty", dirty},
                           {"width", width},
                           {"height", height},
                           {"pageDimensions", list}});
}

// Each top is 1008 below the one before, the height plus the gap: three pages start at 8, 1016 and
// 2024, and the last ends at 3024.
std::vector<Rect> FakeEngine::pages(std::size_t count) {
  std::vector<Rect> out;
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(Rect::fromLTWH(0, 8 + 1008.0 * static_cast<double>(i), 800, 1000));
  }
  return out;
}

const std::vector<Rect>& FakeEngine::threePages() {
  static const std::vector<Rect> pages = FakeEngine::pages(3);
  return pages;
}

// The widest page must be known before the first can be centred, hence two passes. For 842 × 595
// and 595 × 842 points the widths are about 1132.7 and 803.3, so the second page starts at x = 8 +
// 329.3 / 2, about 172.7.
std::vector<Rect> FakeEngine::column(const std::vector<Size>& pointSizes) {
  constexpr double kUnits = 4.0 / 3.0, kGap = 8;
  double width = 0;
  for (const Size& s : pointSizes) width = std::max(width, s.width * kUnits + 10);
  std::vector<Rect> rects;
  double y = kGap;
  for (const Size& s : pointSizes) {
    const double w = s.width * kUnits + 10, h = s.height * kUnits + 10;
    rects.push_back(Rect::fromLTWH(kGap + (width - w) / 2, y, w, h));
    y += h + kGap;
  }
  return rects;
}

}  // namespace vellora::testing
