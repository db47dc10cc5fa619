// A gesture that draws a new element with the active tool. Here only what the editor needs of it:
// when it last took an event (the editor refuses a new session within 600 ms of that) and which
// element it is drawing.
#pragma once

#include "toolkit/base/clock.h"
#include "toolkit/base/event_loop.h"

namespace vellora {

class Bucket;
class PDFElement;

class InsertSession {
public:
  explicit InsertSession(Bucket& bucket) : bucket(bucket), lastEventTime(ui::EventLoop::require().now()) {}
  virtual ~InsertSession() = default;
  InsertSession(const InsertSession&) = delete;
  InsertSession& operator=(const InsertSession&) = delete;

  Bucket& bucket;
  // Creation, then every event the session takes.
  ui::Duration lastEventTime;
  void touch() { lastEventTime = ui::EventLoop::require().now(); }

  // The element being drawn; only annotation sessions have one.
  virtual PDFElement* element() const { return nullptr; }
};

}  // namespace vellora
