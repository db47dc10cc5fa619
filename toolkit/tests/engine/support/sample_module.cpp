// A module library for the engine's loading test: answers "//window" with its instance's name and
// says when it has started. It links no toolkit of its own; the loading program provides it.
#include "toolkit/base/instance.h"
#include "toolkit/engine/module_entry.h"
#include "toolkit/engine/platform_dispatcher.h"

UI_MODULE_ENTRY {
  auto& messenger = ui::PlatformDispatcher::of().messenger();
  messenger.setMessageHandler("//window", [](std::optional<ui::Bytes> message, ui::BinaryReply reply) {
    reply(ui::toBytes(ui::Instance::require().name() + " got " + (message ? ui::toText(*message) : "nothing")));
  });
  messenger.send("//window", ui::toBytes("started " + ui::Instance::require().name()), nullptr);
}
