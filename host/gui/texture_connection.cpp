#include "host/gui/texture_connection.h"

#include <orvane.h>

#include "host/gui/facts.h"
#include "host/gui/log.h"
#include "toolkit/engine/binary_messenger.h"
#include "toolkit/engine/texture_registry.h"

namespace gui {

TextureConnection::TextureConnection(ui::TextureRegistry& textures, ui::BinaryMessenger& messenger)
    : _textures(textures), _messenger(messenger) {}

TextureConnection::~TextureConnection() { Detach(); }

void TextureConnection::OnInit() {
  _textureId = _textures.registerTexture();
  _channel = "//conn#" + std::to_string(_textureId);
  _messenger.setMessageHandler(_channel, [this](std::optional<ui::Bytes> message, ui::BinaryReply reply) {
    if (message) OnClientMessage(ui::toText(*message));
    // Always answered at once and empty: the engine's answers come later as messages of their own.
    reply(ui::Bytes{});
  });
}

void TextureConnection::OnClosed() { Detach(); }

void TextureConnection::OnSendToClient(const std::string& bytes) {
  if (_detached) return;
  _messenger.send(_channel, ui::toBytes(bytes), nullptr);
}

void TextureConnection::OnFrameUpdated() {
  GUI_CHECK(type() == 0);
  if (_detached) return;
  std::shared_ptr<orvane_frame_t> frame = held_frame();
  if (frame == nullptr) return;
  const auto* pixels = static_cast<const std::uint8_t*>(OrvaneFrame_GetBuffer(frame.get()));
  if (pixels == nullptr) return;
  // The texture shares the engine's pixels; the frame lives as long as the toolkit uses it. The
  // engine's frames are opaque, so nothing under the view needs drawing where they show.
  auto texture = ui::TextureFrame::wrap(pixels, OrvaneFrame_GetWidth(frame.get()), OrvaneFrame_GetHeight(frame.get()),
                                        OrvaneFrame_GetStride(frame.get()), frame, /*opaque=*/true);
  if (texture == nullptr) {
    Log("[texture] frame geometry does not fit its buffer: " + std::to_string(OrvaneFrame_GetWidth(frame.get())) +
        "x" + std::to_string(OrvaneFrame_GetHeight(frame.get())) + " stride " +
        std::to_string(OrvaneFrame_GetStride(frame.get())));
    return;
  }
  _textures.publishFrame(_textureId, std::move(texture));
  _textures.markFrameAvailable(_textureId);
}

void TextureConnection::Detach() {
  if (_detached) return;
  _detached = true;
  _textures.unregisterTexture(_textureId);
  _messenger.setMessageHandler(_channel, nullptr);
}

}  // namespace gui
