// The start of every test of the real program: an X server of its own, a connection to it and a
// fresh home folder, with the program's environment for both.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "toolkit/tests/engine/support/xvfb_server.h"

typedef struct _XDisplay Display;

namespace gui::testing {

class ProgramFixture : public ::testing::Test {
protected:
  // `name` names the home folder ("vellora-<name>-<pid>" in the temporary folder).
  explicit ProgramFixture(std::string name) : _name(std::move(name)) {}
  // Under CI=true a missing X server fails the test instead of skipping it. Key auto-repeat is off:
  // a key held while the program is busy would type twice.
  void SetUp() override;
  void TearDown() override;

  std::unique_ptr<ui::testing::XvfbServer> xvfb;
  Display* dpy = nullptr;
  std::filesystem::path home;
  std::map<std::string, std::string> environment;

private:
  std::string _name;
};

}  // namespace gui::testing
