// A scripted engine behind the fake host: answers "/Connection.Create", records what the module
// sends on each "//conn#<id>" channel, answers posted requests as told ("RE:" messages with "_to")
// and sends the events a test scripts.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/base/geometry.h"
#include "app/tests/pdf/support/json_print.h"
#include "app/tests/support/fake_host.h"
#include "toolkit/base/json.h"

namespace vellora::testing {

class FakeEngine {
public:
  struct Connection {
    std::int64_t id = 0;
    ui::Json params;
    std::string channel;
    std::vector<ui::Json> received;
  };

  explicit FakeEngine(FakeHost& host, std::int64_t firstId = 7);

  std::vector<Connection> connections;
  Connection& last() { return connections.back(); }

  // The payload of the later answer to every request of that name ("/Close" is answered with {}
  // unless told otherwise); requests without an answer get none, like one-way messages.
  void answer(const std::string& name, ui::Json payload) {
    _answers[name] = std::move(payload);
    _responders.erase(name);
  }
  // Answers every request of that name with the payload made from the request.
  void answerWith(const std::string& name, std::function<ui::Json(const ui::Json& request)> responder) {
    _responders[name] = std::move(responder);
    _silent.erase(name);
  }
  void silence(const std::string& name) {
    _answers.erase(name);
    _responders.erase(name);
    _silent[name] = true;
  }

  // Text selected in the document, kept as the engine keeps it: "/Selection.GetDetails" and
  // "/Selection.IsEmpty" answer from it, and a primary button's press or "/Selection.Clear"
  // empties it.
  void selectText(const std::string& text, ui::Json rects = ui::Json::object());
  const std::string& selectedText() const { return _selectedText; }

  // An event of the engine on the last connection (or the given one).
  void emit(ui::Json event);
  void emit(ui::Json event, const Connection& connection);
  // The requests of that name on the last connection, in order; all of them for an empty name.
  std::vector<ui::Json> requests(const std::string& name = {}) const;
  void clearRequests() { last().received.clear(); }

  // A "documentDimensions" event over these page rectangles, with the document as wide as the
  // widest page and as tall as the last page's bottom.
  static ui::Json dimensions(const std::vector<Rect>& pages, std::int64_t documentId = 1, bool dirty = false);
  // Page rectangles the way the engine lays pages out: points × 4/3 plus the shadow margins, in one
  // centred column 8 apart.
  static std::vector<Rect> column(const std::vector<Size>& pointSizes);
  // `count` pages of 800 × 1000 from y = 8, 8 apart: the plain layout most tests scroll through.
  static std::vector<Rect> pages(std::size_t count);
  // Three such pages: the document is 800 × 3024.
  static const std::vector<Rect>& threePages();

private:
  void handle(std::size_t index, std::optional<ui::Bytes> bytes, ui::BinaryReply reply);

  FakeHost& _host;
  std::int64_t _nextId;
  std::map<std::string, ui::Json> _answers;
  std::map<std::string, std::function<ui::Json(const ui::Json&)>> _responders;
  std::map<std::string, bool> _silent;
  std::string _selectedText;
  ui::Json _selectedRects = ui::Json::object();
};

}  // namespace vellora::testing
