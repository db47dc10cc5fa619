/*
 * Implements the fixture and its file helpers. The settings folder and the fake platform exist
 * before the application and outlive it. Requests are passed to a window's OnMessage, and the
 * reply comes back through a callback, either at once or later.
 */
#include "host/gui/tests/support/host_test.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace gui::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vellora-host-XXXXXX").string();
  // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
  // buffer.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  _path = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have made the folder read-only, which would block deletion. The error_code forms
  // keep the destructor from throwing.
  std::filesystem::permissions(_path, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(_path, ec);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

HostTest::HostTest() : app(std::make_unique<Application>(config.path())) {}

HostTest::~HostTest() { app.reset(); }

void HostTest::Restart() {
  app.reset();
  // Cleared after the old application is gone, so its shutdown calls don't show up in the new
  // run's log; other platform state stays.
  platform.calls.clear();
  app = std::make_unique<Application>(config.path());
}

void HostTest::StartWithModules() {
  StartApplication();
  for (FakeWindow* window : platform.windows) Request(*window, {{"_name", "/Window.VeskInit"}, {"_id", 1}});
}

std::string HostTest::RequestText(Window& window, const std::string& text) {
  std::optional<std::string> reply;
  window.OnMessage(text, [&reply](std::string answer) {
    EXPECT_FALSE(reply.has_value()) << "answered twice";
    reply = std::move(answer);
  });
  EXPECT_TRUE(reply.has_value()) << "no immediate answer to " << text;
  return reply.value_or("");
}


json HostTest::Request(Window& window, const json& request) { return json::parse(RequestText(window, request.dump())); }

std::shared_ptr<std::optional<json>> HostTest::RequestLater(Window& window, const json& request) {
  // The callback shares ownership, so the slot is still there when a late answer comes.
  auto slot = std::make_shared<std::optional<json>>();
  window.OnMessage(request.dump(), [slot](std::string answer) { *slot = json::parse(answer); });
  return slot;
}

}  // namespace gui::testing
