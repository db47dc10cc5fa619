// The fixture of the core's tests: a private settings folder, the fake platform and a fresh
// application, with helpers to talk to a window the way its module would.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/gui/application.h"
#include "host/gui/tests/support/fake_platform.h"
#include "host/gui/tests/support/fake_window.h"

namespace gui::testing {

// A fresh folder under the temporary directory, removed with the object.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return _path; }

private:
  std::filesystem::path _path;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& text);

class HostTest : public ::testing::Test {
protected:
  HostTest();
  ~HostTest() override;

  // A new application on the same settings folder, as at the next start of the program.
  void Restart();

  FakeWindow& window(size_t index) { return *platform.windows.at(index); }
  // Starts the application and the module of every window it opened.
  void StartWithModules();
  // The reply text of a request answered at once; fails the test when the answer is deferred.
  std::string RequestText(Window& window, const std::string& text);
  json Request(Window& window, const json& request);
  // A request whose answer may come later: the reply lands in the returned slot.
  std::shared_ptr<std::optional<json>> RequestLater(Window& window, const json& request);

  TempDir config;
  FakePlatform platform;
  std::unique_ptr<Application> app;
};

}  // namespace gui::testing
