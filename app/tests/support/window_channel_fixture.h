// A module instance whose window channel is open to the fake host, for code that talks to the
// host through it (settings, window services).
#pragma once

#include <memory>

#include "app/message/channel.h"
#include "app/tests/support/app_test.h"

namespace vellora::testing {

class WindowChannelTest : public AppTest {
protected:
  WindowChannelTest() : channel(std::make_unique<WindowChannel>(app.host().moduleMessenger())) {
    app.state().windowChannel = channel.get();
  }
  ~WindowChannelTest() override { app.state().windowChannel = nullptr; }

  std::unique_ptr<WindowChannel> channel;
};

}  // namespace vellora::testing
