// The host's window channel: every request text a module may send, answered by a started window of
// a fresh application on the fake platform (which records what it is asked and touches no file).
#include <stdlib.h>

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <string>

#include "host/gui/application.h"
#include "host/gui/window.h"
#include "host/gui/window_manager.h"
#include "host/gui/tests/support/fake_platform.h"

namespace {

// Made once, kept until exit (never freed, so the exit handler can still read it).
const std::filesystem::path& ConfigDir() {
  static const std::filesystem::path* dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vellora-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(ConfigDir(), ec);
    });
    return new std::filesystem::path(pattern);
  }();
  return *dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gui::testing::FakePlatform platform;
  gui::Application app(ConfigDir());
  gui::Window* window = app.windows().CreateWindow(gui::json::object(), true);
  window->OnMessage(R"({"_name":"/Window.VeskInit","_id":1})", [](std::string) {});
  window->OnMessage(std::string(reinterpret_cast<const char*>(data), size), [](std::string) {});
  platform.RunMainQueue();
  return 0;
}
