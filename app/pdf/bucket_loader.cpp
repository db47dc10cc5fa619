/*
 * Two subscriptions lead to load: a mode change calls it directly, while page changes after the
 * first go through a timer that each new one restarts. Subscriptions and timer capture `this`, so
 * none may outlive the loader.
 */
#include "app/pdf/bucket_loader.h"

#include "app/pdf/editor.h"
#include "app/pdf/pdf_element.h"
#include "app/pdf/viewport.h"

namespace vellora {

BucketLoader::BucketLoader(Editor& editor) : _editor(editor) {
  if (PDFViewport* viewport = editor.viewport()) {
    _pagesSubscription = viewport->visiblePagesVersion().listen([this] { onVisiblePagesChanged(); });
  }
  _modeSubscription = editor.modeNotifier().listen([this] { load(); });
}

BucketLoader::~BucketLoader() { cancelTimer(); }

void BucketLoader::cancelTimer() {
  if (!_timer) return;
  if (auto* loop = ui::EventLoop::current()) loop->cancelTimer(*_timer);
  _timer.reset();
}

void BucketLoader::onVisiblePagesChanged() {
  if (_firstTime) {
    _firstTime = false;
    load();
    return;
  }
  cancelTimer();
  _timer = ui::EventLoop::require().addTimer(kDelay, [this] {
    // The timer has fired, so its id is dropped before a later cancelTimer could use it.
    _timer.reset();
    load();
  });
}

void BucketLoader::load() {
  PDFViewport* viewport = _editor.viewport();
  if (!viewport) return;
  for (PDFPage* page : viewport->visiblePages()) {
    if (Bucket* bucket = page->activeBucket()) ui::unawaited(bucket->load());
  }
}

}  // namespace vellora
