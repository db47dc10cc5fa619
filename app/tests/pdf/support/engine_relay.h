// The host's relay for tests of the module on the real engine stand-in: "/Connection.Create"
// opens an engine connection, the module's bytes go to the engine, the engine's messages come
// back on "//conn#<id>", frames are published as textures with their metrics sent after them.
#pragma once

#include <orvane.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/support/fake_host.h"
#include "toolkit/engine/texture_registry.h"

namespace vellora::testing {

class EngineRelay {
public:
  EngineRelay(FakeHost& host, ui::TextureRegistry& textures);

  struct Link {
    ClientBlock block{};
    EngineRelay* relay = nullptr;
    orvane_connection_t handle = nullptr;
    std::string channel;
    ui::TextureId id = 0;
    bool closing = false;
    bool closed = false;
    int frames = 0;
  };
  // Blocks stay as long as the relay: the engine may call them until it shuts down.
  std::vector<std::unique_ptr<Link>> links;
  // What the module sent to the engine, in order.
  std::vector<std::string> sent;
  std::vector<std::string> sentNamed(const std::string& name) const;
  // What the engine sent to the module, in order.
  std::vector<std::string> received;
  std::vector<std::string> receivedNamed(const std::string& name) const;

private:
  static Link& linkOf(void* user) { return *static_cast<Link*>(static_cast<ClientBlock*>(user)->connection); }
  static void onMessage(void* user, const std::uint8_t* data, std::size_t length);
  static void onFrame(void* user, orvane_frame_t* frame);
  static void onCursor(void*, const char*) {}
  static void onWillClose(void* user);
  static void onDidClose(void* user);

  FakeHost& _host;
  ui::TextureRegistry& _textures;
};

}  // namespace vellora::testing
