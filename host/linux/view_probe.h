// A test's look into the running program, off unless asked for: with VELLORA_VIEW_PROBE naming a
// socket path, the program listens there, reads each connection's request to its end and answers
// it with one JSON object, then closes it. An empty request asks for the views:
//
//   {"windows": [{"index", "origin": [x, y] and "scale" of the module's content on the screen,
//                 "textInput": {"active", "obscured", "inputType"},
//                 "views": the module's view tree (ViewNode::toJson, window coordinates) or null}],
//    "host": [{"type", "text", "rect": [x, y, width, height] on the screen}]}
//
// "host" holds the labels GTK shows (the menu bar, its menus, the host's popups), so that a test
// finds what to click by its text wherever it is drawn. Nothing of a password field's text leaves
// the program: its view shows only bullets and "textInput" carries no text.
//
// {"menus": true} asks for each window's menu bar items instead (WindowMenus::Describe), without
// the views; {"validate": index} has the module enable and disable that window's items, as a press
// on the menu bar does; {"window": index, "activate": action} runs an enabled item as choosing it
// does, answering {"activated": whether it ran}.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

typedef struct _GSocketService GSocketService;

namespace gui {

class ViewProbe {
public:
  // Listening on $VELLORA_VIEW_PROBE; null when it is unset or the socket cannot be made (logged).
  static std::unique_ptr<ViewProbe> FromEnvironment();
  ~ViewProbe();
  ViewProbe(const ViewProbe&) = delete;
  ViewProbe& operator=(const ViewProbe&) = delete;

private:
  ViewProbe(GSocketService* service, std::string path) : _service(service), _path(std::move(path)) {}

  GSocketService* _service;
  std::string _path;
};

// The labels every mapped GTK window and popup shows, with their rectangles on the screen.
nlohmann::json DescribeHostLabels();

}  // namespace gui
