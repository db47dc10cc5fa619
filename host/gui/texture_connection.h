// The engine connection as the toolkit engine shows it: its frames are an external texture whose
// id is the connection id, and its bytes travel on the binary channel "//conn#<id>".
#pragma once

#include <cstdint>
#include <string>

#include "host/gui/pdf_connection.h"

namespace ui {
class BinaryMessenger;
class TextureRegistry;
}  // namespace ui

namespace gui {

class TextureConnection : public PDFConnection {
public:
  // Both belong to the window's toolkit engine and outlive the connection.
  TextureConnection(ui::TextureRegistry& textures, ui::BinaryMessenger& messenger);
  ~TextureConnection() override;

  std::int64_t id() const override { return _textureId; }
  const std::string& channel_name() const { return _channel; }

protected:
  void OnInit() override;
  void OnClosed() override;
  void OnSendToClient(const std::string& bytes) override;
  void OnFrameUpdated() override;

private:
  void Detach();

  ui::TextureRegistry& _textures;
  ui::BinaryMessenger& _messenger;
  bool _detached = false;
  std::int64_t _textureId = 0;
  std::string _channel;
};

}  // namespace gui
