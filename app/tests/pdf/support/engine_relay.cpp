/*
 * Carries bytes between the module's connection channels and real engine connections, one Link for
 * each. A create request registers a texture, whose id names the channel, and opens the engine
 * connection; from then on the module's messages go to ORVANE_Send, and the engine's callbacks
 * find their Link through the block they are handed. Closing takes two steps: the closing flag
 * stops the module's messages, while the engine's still pass until closed is set.
 */
#include "app/tests/pdf/support/engine_relay.h"

namespace vellora::testing {

EngineRelay::EngineRelay(FakeHost& host, ui::TextureRegistry& textures) : _host(host), _textures(textures) {
  _host.on("/Connection.Create", [this](const ui::Json& request) {
    auto link = std::make_unique<Link>();
    link->relay = this;
    // The first field points back at the block itself and the last at the Link, which is how
    // linkOf gets from the engine's user pointer to the Link. Both addresses must stay put, so the
    // Link lives on the heap and only its unique_ptr moves.
    link->block = {&link->block, onMessage, onFrame, onCursor, onWillClose, onDidClose, link.get()};
    link->id = _textures.registerTexture();
    link->channel = "//conn#" + std::to_string(link->id);
    const std::string params = request["params"].stringOr("{}");
    link->handle = ORVANE_CreateConnection(static_cast<std::int32_t>(request["connectionType"].intOr(0)),
                                           params.c_str(), &link->block);
    Link* raw = link.get();
    _host.hostMessenger().setMessageHandler(raw->channel, [this, raw](std::optional<ui::Bytes> bytes,
                                                                      ui::BinaryReply reply) {
      // Answered at once with nothing; the engine's answers come later.
      reply(ui::Bytes{});
      if (!bytes || raw->closing || !raw->handle) return;
      sent.push_back(ui::toText(*bytes));
      ORVANE_Send(raw->handle, bytes->data(), bytes->size());
    });
    links.push_back(std::move(link));
    return ui::Json::object({{"connectionId", raw->id}});
  });
}

namespace {

std::vector<std::string> named(const std::vector<std::string>& messages, const std::string& name) {
  std::vector<std::string> out;
  for (const std::string& text : messages) {
    if (ui::Json::parse(text)["_name"] == ui::Json(name)) out.push_back(text);
  }
  return out;
}

}  // namespace

std::vector<std::string> EngineRelay::sentNamed(const std::string& name) const { return named(sent, name); }
std::vector<std::string> EngineRelay::receivedNamed(const std::string& name) const { return named(received, name); }

void EngineRelay::onMessage(void* user, const std::uint8_t* data, std::size_t length) {
  Link& link = linkOf(user);
  if (link.closed) return;
  link.relay->received.emplace_back(reinterpret_cast<const char*>(data), length);
  link.relay->_host.sendBytes(std::vector<std::uint8_t>(data, data + length), link.channel);
}

void EngineRelay::onFrame(void* user, orvane_frame_t* frame) {
  Link& link = linkOf(user);
  const std::string metrics = OrvaneFrame_GetMetrics(frame) ? OrvaneFrame_GetMetrics(frame) : "";
  // A frame without metrics is dropped and not counted; it has to be destroyed here because
  // nothing owns it yet.
  if (link.closed || metrics.empty()) {
    OrvaneFrame_Destroy(frame);
    return;
  }
  // From here the frame is freed with its last owner, so a failed wrap needs no destroy of its
  // own, and a wrapped texture is handed this owner along with the pixels.
  std::shared_ptr<orvane_frame_t> owner(frame, OrvaneFrame_Destroy);
  auto texture = ui::TextureFrame::wrap(static_cast<const std::uint8_t*>(OrvaneFrame_GetBuffer(frame)),
                                        OrvaneFrame_GetWidth(frame), OrvaneFrame_GetHeight(frame),
                                        OrvaneFrame_GetStride(frame), owner);
  if (!texture) return;
  ++link.frames;
  link.relay->_textures.publishFrame(link.id, std::move(texture));
  link.relay->_textures.markFrameAvailable(link.id);
  link.relay->_host.sendBytes(std::vector<std::uint8_t>(metrics.begin(), metrics.end()), link.channel);
}

void EngineRelay::onWillClose(void* user) {
  Link& link = linkOf(user);
  // The guard keeps a repeated call from closing the connection twice.
  if (link.closing) return;
  link.closing = true;
  ORVANE_CloseConnection(link.handle);
}

void EngineRelay::onDidClose(void* user) {
  Link& link = linkOf(user);
  link.closed = true;
  link.handle = nullptr;
  link.relay->_textures.unregisterTexture(link.id);
  link.relay->_host.hostMessenger().setMessageHandler(link.channel, nullptr);
}

}  // namespace vellora::testing
