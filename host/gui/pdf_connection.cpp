#include "host/gui/pdf_connection.h"

#include <set>
#include <utility>

#include <orvane.h>

#include "host/gui/facts.h"
#include "host/gui/log.h"
#include "host/gui/platform.h"

namespace gui {

namespace {

// Blocks the engine may still call. One is freed after its did-close, the engine's last callback
// for it; the rest stay reachable here until the process ends. Main thread only.
std::set<ClientBlock*>& LiveBlocks() {
  // Never destroyed, so that blocks left at exit are still reachable, not leaked.
  static auto* blocks = new std::set<ClientBlock*>;
  return *blocks;
}

PDFConnection* ConnectionOf(void* user) {
  return static_cast<PDFConnection*>(static_cast<ClientBlock*>(user)->connection);
}

void OnConnectionMessage(void* user, const std::uint8_t* data, std::size_t length) {
  if (PDFConnection* connection = ConnectionOf(user)) connection->OnMessage(data, length);
}

void OnConnectionFrame(void* user, orvane_frame_t* frame) {
  if (PDFConnection* connection = ConnectionOf(user)) {
    connection->OnFrame(frame);
  } else {
    OrvaneFrame_Destroy(frame);
  }
}

void OnConnectionSetCursor(void* user, const char* name) {
  if (PDFConnection* connection = ConnectionOf(user)) connection->OnSetCursor(name);
}

void OnConnectionWillClose(void* user) {
  if (PDFConnection* connection = ConnectionOf(user)) connection->OnWillClose();
}

void OnConnectionDidClose(void* user) {
  auto* block = static_cast<ClientBlock*>(user);
  if (PDFConnection* connection = ConnectionOf(user)) connection->OnDidClose();
  // Nothing of the engine follows did-close; the connection (if still there) has let go.
  block->connection = nullptr;
  if (LiveBlocks().erase(block) > 0) delete block;
}

}  // namespace

PDFConnection::PDFConnection() = default;

PDFConnection::~PDFConnection() {
  if (_block != nullptr) _block->connection = nullptr;
  // A connection its window abandons would keep its engine thread forever: close it; the
  // callbacks that follow find no connection.
  if (_handle != nullptr && !_closing) ORVANE_CloseConnection(_handle);
  std::lock_guard lock(_frameLock);
  _frame.reset();
}

void PDFConnection::Init(std::int32_t type, Delegate* delegate, const std::string& params) {
  GUI_CHECK(IsMainThread());
  GUI_CHECK(_block == nullptr);
  _block = new ClientBlock{};
  _block->user = _block;
  _block->message = OnConnectionMessage;
  _block->frame = OnConnectionFrame;
  _block->set_cursor = OnConnectionSetCursor;
  _block->will_close = OnConnectionWillClose;
  _block->did_close = OnConnectionDidClose;
  _block->connection = this;
  LiveBlocks().insert(_block);
  _type = type;
  _delegate = delegate;
  _handle = ORVANE_CreateConnection(type, params.c_str(), _block);
  if (_handle == nullptr) {
    // No engine connection: no callback will ever use the block.
    Log("[connection] the engine refused a connection of type " + std::to_string(type));
    LiveBlocks().erase(_block);
    delete _block;
    _block = nullptr;
  }
  OnInit();
}

void PDFConnection::OnClientMessage(const std::string& bytes) {
  GUI_CHECK(IsMainThread());
  if (_closing || _handle == nullptr) return;
  ORVANE_Send(_handle, bytes.data(), bytes.size());
}

void PDFConnection::OnMessage(const std::uint8_t* data, std::size_t length) {
  OnSendToClient(std::string(reinterpret_cast<const char*>(data), length));
}

void PDFConnection::OnFrame(orvane_frame_t* frame) {
  GUI_CHECK(IsMainThread());
  GUI_CHECK(_type == 0);
  if (frame == nullptr) return;
  const char* metrics = OrvaneFrame_GetMetrics(frame);
  std::string text = metrics != nullptr ? metrics : "";
  if (text.empty()) {
    // The frame is ours (the engine hands frames over); without metrics nobody would show it.
    OrvaneFrame_Destroy(frame);
    bool held = false;
    {
      std::lock_guard lock(_frameLock);
      held = _frame != nullptr;
    }
    if (held) OnFrameUpdated();
    return;
  }
  {
    std::lock_guard lock(_frameLock);
    _frame = std::shared_ptr<orvane_frame_t>(frame, OrvaneFrame_Destroy);
  }
  OnFrameUpdated();
  // The metrics go out from a task of their own, outside the engine's callback.
  RunOnMainThreadAsync(
      [connection = WeakPtr<PDFConnection>(this, _alive), text = std::move(text)] {
        if (PDFConnection* self = connection.get()) self->OnSendToClient(text);
      },
      0);
}

void PDFConnection::OnSetCursor(const char* name) {
  if (_delegate != nullptr) _delegate->OnConnectionSetCursor(this, name != nullptr ? name : "");
}

void PDFConnection::OnWillClose() {
  if (_closing) return;
  _closing = true;
  if (_handle != nullptr) ORVANE_CloseConnection(_handle);
}

void PDFConnection::OnDidClose() {
  GUI_CHECK(IsMainThread());
  // The engine connection is gone: the destructor must not close it again.
  _closing = true;
  _handle = nullptr;
  OnClosed();
  if (_block != nullptr) _block->connection = nullptr;
  _block = nullptr;
  if (_delegate != nullptr) _delegate->OnConnectionClosed(this);
}

std::shared_ptr<orvane_frame_t> PDFConnection::held_frame() const {
  std::lock_guard lock(_frameLock);
  return _frame;
}

}  // namespace gui
