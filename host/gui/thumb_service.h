// The process-wide thumbnail worker, started with the application and stopped before it ends.
#pragma once

#include "host/gui/json.h"
#include "host/gui/thumb_task.h"

namespace gui {

class ThumbService {
public:
  static void Start();
  static void Shutdown();
  // The running service, or null before Start and after Shutdown.
  static ThumbService* Get();

  // Queues the page of a "/Thumb.Load" request; the answer reaches the provider later.
  void RequestThumb(WeakPtr<ThumbTaskProvider> provider, const json& request);
};

}  // namespace gui
