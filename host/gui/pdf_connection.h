// One engine connection of a window: relays the module's bytes to the engine and back, and shows
// the engine's frames. The platform layer derives from it; its engine side is built elsewhere.
#pragma once

#include <cstdint>
#include <string>

namespace gui {

class PDFConnection {
public:
  class Delegate {
  public:
    virtual ~Delegate() = default;
    // The engine finished closing the connection; the delegate destroys it.
    virtual void OnConnectionClosed(PDFConnection* connection) = 0;
  };

  PDFConnection();
  virtual ~PDFConnection();
  PDFConnection(const PDFConnection&) = delete;
  PDFConnection& operator=(const PDFConnection&) = delete;

  // Called once by the owning window right after creating the object; opens the engine side.
  void Init(std::int32_t type, Delegate* delegate, const std::string& params);

  // The connection id the module receives, also the id of the frame texture.
  virtual std::int64_t id() const = 0;

protected:
  virtual void OnInit() = 0;
  virtual void OnClosed() = 0;
  virtual void OnSendToClient(const std::string& bytes) = 0;
  virtual void OnFrameUpdated() = 0;

  std::int32_t type() const { return _type; }
  Delegate* delegate() const { return _delegate; }

private:
  std::int32_t _type = 0;
  Delegate* _delegate = nullptr;
};

}  // namespace gui
