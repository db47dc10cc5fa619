#include "host/gui/tests/support/fake_window.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "host/gui/tests/support/fake_platform.h"

namespace gui {

std::unique_ptr<Window> Window::Create() { return std::make_unique<testing::FakeWindow>(); }

}  // namespace gui

namespace gui::testing {

namespace {

void Remove(std::vector<FakeWindow*>& list, FakeWindow* window) {
  list.erase(std::remove(list.begin(), list.end(), window), list.end());
}

}  // namespace

FakeWindow::FakeWindow() { FakePlatform::Get().windows.push_back(this); }

FakeWindow::~FakeWindow() {
  auto& platform = FakePlatform::Get();
  // Both lists hold plain pointers, so a window has to leave them before its memory goes.
  Remove(platform.windows, this);
  Remove(platform.stack, this);
}

std::vector<json> FakeWindow::SentMessages() const {
  std::vector<json> messages;
  // Parsing throws if a window was sent text that isn't valid JSON.
  for (const auto& text : sent) messages.push_back(json::parse(text));
  return messages;
}

std::vector<std::string> FakeWindow::SentNames() const {
  std::vector<std::string> names;
  // A message without "_name" gives an empty string, which keeps the names in step with the
  // messages.
  for (const auto& message : SentMessages()) names.push_back(message.value("_name", ""));
  return names;
}

// The front window is 0. Hide() doesn't take a window off the stack, so a hidden one keeps its
// place.
std::int32_t FakeWindow::z_index() {
  const auto& stack = FakePlatform::Get().stack;
  const auto it = std::find(stack.begin(), stack.end(), this);
  // Windows not shown yet lie behind every shown one.
  return it == stack.end() ? 1000 : static_cast<std::int32_t>(it - stack.begin());
}

void FakeWindow::Show() {
  shown = true;
  hidden = false;
  auto& stack = FakePlatform::Get().stack;
  // Taken out first so that a window shown again moves instead of appearing twice: with B in front
  // of A, showing A gives A, B.
  Remove(stack, this);
  stack.insert(stack.begin(), this);
}

void FakeWindow::Zoom() {
  if (zoom_throws) throw std::runtime_error("zoom failed");
  operations.push_back("Zoom");
}

void FakeWindow::OnSend(const std::string& message) {
  sent.push_back(message);
  auto& platform = FakePlatform::Get();
  // The count of connections destroyed so far lets a test tell whether a text went out before or
  // after a connection ended.
  platform.deliveries.push_back({window_index(), message, platform.destroyed_connections.size()});
}

bool FakeWindow::TakeSnapshot(const std::string& path, float quality) {
  // std::to_string writes six decimals, so a quality of 0.5 is recorded as "0.500000".
  operations.push_back("TakeSnapshot(" + path + "," + std::to_string(quality) + ")");
  return snapshot_ok;
}

void FakeWindow::SetTitlebarHeight(float height) {
  operations.push_back("SetTitlebarHeight(" + std::to_string(height) + ")");
}

void FakeWindow::SetTitlebarLayoutDirection(bool rtl) {
  operations.push_back(std::string("SetTitlebarLayoutDirection(") + (rtl ? "true" : "false") + ")");
}

Size FakeWindow::GetScreenSize() { return FakePlatform::Get().screen; }

void FakeWindow::SetApplicationMenus(const json& menus) {
  operations.push_back("SetApplicationMenus(" + std::to_string(menus.size()) + ")");
}

void FakeWindow::SetMenuItemEnabled(std::int64_t id, bool enabled) {
  operations.push_back("SetMenuItemEnabled(" + std::to_string(id) + "," + (enabled ? "true" : "false") + ")");
}

void FakeWindow::LookUpDictionary(const std::string& text, Point point, double font_size) {
  operations.push_back("LookUpDictionary(" + text + "," + Point{point}.ToJSON().dump() + "," +
                       std::to_string(font_size) + ")");
}

std::unique_ptr<PDFConnection> FakeWindow::OnCreateConnection(std::int32_t /*type*/) {
  // Ids start at 1 and keep rising across all windows of one platform; the requested type plays no
  // part.
  return std::make_unique<FakeConnection>(FakePlatform::Get().next_connection_id++);
}

FakeConnection::FakeConnection(std::int64_t id) : _id(id) { FakePlatform::Get().connections.push_back(this); }

FakeConnection::~FakeConnection() {
  auto& platform = FakePlatform::Get();
  // Appending here records the order in which connections die.
  platform.destroyed_connections.push_back(_id);
  platform.connections.erase(std::remove(platform.connections.begin(), platform.connections.end(), this),
                             platform.connections.end());
}

}  // namespace gui::testing
