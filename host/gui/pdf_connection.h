// One engine connection of a window: relays the module's bytes to the engine and back, holds the
// newest frame the engine rendered, and goes through the engine's close sequence. A subclass shows
// the frames and owns the module's channel (TextureConnection).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "host/gui/weak_ptr.h"

struct ClientBlock;
struct orvane_frame_s;
struct orvane_connection_s;

namespace gui {

class PDFConnection {
public:
  class Delegate {
  public:
    virtual ~Delegate() = default;
    // The engine finished closing the connection; the delegate destroys it.
    virtual void OnConnectionClosed(PDFConnection* connection) = 0;
    // The engine chose the cursor over this connection's view.
    virtual void OnConnectionSetCursor(PDFConnection* connection, const std::string& name) = 0;
  };

  PDFConnection();
  virtual ~PDFConnection();
  PDFConnection(const PDFConnection&) = delete;
  PDFConnection& operator=(const PDFConnection&) = delete;

  // Called once by the owning window right after creating the object; opens the engine side.
  void Init(std::int32_t type, Delegate* delegate, const std::string& params);

  // The connection id the module receives, also the id of the frame texture.
  virtual std::int64_t id() const = 0;

  // One message of the module; dropped once closing or without an engine connection.
  void OnClientMessage(const std::string& bytes);

  // The engine's callbacks, reached through the connection's block. Main thread.
  void OnMessage(const std::uint8_t* data, std::size_t length);
  void OnFrame(orvane_frame_s* frame);
  void OnSetCursor(const char* name);
  void OnWillClose();
  void OnDidClose();

  bool closing() const { return _closing; }
  bool has_engine_connection() const { return _handle != nullptr; }

protected:
  virtual void OnInit() = 0;
  virtual void OnClosed() = 0;
  virtual void OnSendToClient(const std::string& bytes) = 0;
  virtual void OnFrameUpdated() = 0;

  std::int32_t type() const { return _type; }
  Delegate* delegate() const { return _delegate; }
  // The newest frame with metrics, shared so that a consumer can keep its pixels alive; null
  // before the first one. Any thread.
  std::shared_ptr<orvane_frame_s> held_frame() const;

private:
  std::int32_t _type = 0;
  Delegate* _delegate = nullptr;
  bool _closing = false;
  orvane_connection_s* _handle = nullptr;
  ClientBlock* _block = nullptr;
  mutable std::mutex _frameLock;
  std::shared_ptr<orvane_frame_s> _frame;  // guarded by _frameLock
  AliveToken _alive = std::make_shared<int>(0);
};

}  // namespace gui
