// Keeps the buckets of the pages on screen loaded for the current mode: at once on the first
// change of the visible pages and on a mode change, else where scrolling paused for 200 ms.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "toolkit/base/event_loop.h"
#include "toolkit/base/subscription.h"

namespace vellora {

class Editor;

class BucketLoader {
public:
  static constexpr std::chrono::milliseconds kDelay{200};

  explicit BucketLoader(Editor& editor);
  ~BucketLoader();
  BucketLoader(const BucketLoader&) = delete;
  BucketLoader& operator=(const BucketLoader&) = delete;

private:
  void onVisiblePagesChanged();
  void cancelTimer();
  void load();

  Editor& _editor;
  bool _firstTime = true;
  std::optional<ui::TimerId> _timer;
  ui::Subscription _pagesSubscription;
  ui::Subscription _modeSubscription;
};

}  // namespace vellora
