// A host for engine tests: its own virtual loop, and a record of everything the engine asked of it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/engine/embedder_host.h"
#include "toolkit/engine/engine.h"

namespace ui::testing {

class FakeEmbedderHost : public EmbedderHost {
public:
  EventLoop& hostLoop() override { return *loop; }
  void scheduleFrame() override { ++frameRequests; }
  void presentFrame(std::shared_ptr<const RenderedFrame> frame) override { frames.push_back(std::move(frame)); }
  void setCursor(const std::string& name) override { cursors.push_back(name); }
  void readClipboardText(std::function<void(std::optional<std::string>)> done) override {
    if (answerClipboardLater) {
      pendingReads.push_back(std::move(done));
    } else {
      done(clipboard);
    }
  }
  void writeClipboardText(const std::string& text) override { clipboard = text; }
  // Like a host that looks at the clipboard's formats; with readsToTell, the base's way of reading.
  void clipboardHasText(std::function<void(bool)> done) override {
    if (readsToTell) {
      EmbedderHost::clipboardHasText(std::move(done));
    } else {
      done(clipboard && !clipboard->empty());
    }
  }
  void updateTextInput(const TextInputState& state) override { textInputs.push_back(state); }

  std::unique_ptr<EventLoop> loop = EventLoop::createVirtual();
  int frameRequests = 0;
  std::vector<std::shared_ptr<const RenderedFrame>> frames;
  std::vector<std::string> cursors;
  std::optional<std::string> clipboard;
  bool answerClipboardLater = false;
  bool readsToTell = false;
  std::vector<std::function<void(std::optional<std::string>)>> pendingReads;
  std::vector<TextInputState> textInputs;
};

// Runs the host's loop and every engine's instance loop until none has work left.
inline void pumpAll(FakeEmbedderHost& host, std::initializer_list<Engine*> engines) {
  for (;;) {
    bool ran = host.loop->runUntilIdle();
    for (Engine* engine : engines) ran = engine->instance().loop().runUntilIdle() || ran;
    if (!ran) return;
  }
}

inline EngineOptions testOptions(std::string name, ModuleEntry entry) {
  return EngineOptions{.name = std::move(name), .entry = entry, .clock = std::make_shared<VirtualClock>()};
}

}  // namespace ui::testing
