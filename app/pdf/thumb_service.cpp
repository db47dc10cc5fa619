/*
 * Loads page thumbnails and caches them by source or page version. request() queues thumbnails,
 * performLoadRequests() moves them to the loading list, and ThumbData::load() has the host write a
 * picture to a temporary file. A decoder thread reads that file and posts the image back to the
 * event loop, where decoded() stores it and endLoad() frees the slot and notifies listeners. The
 * decode queue and its flags are shared with that thread and guarded by _decodeMutex; the cache
 * and the two lists are used without a lock and belong to the event loop's side.
 */
#include "app/pdf/thumb_service.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "app/base/app_context.h"
#include "app/base/logger.h"
#include "app/base/stack_trace.h"
#include "app/base/temp_path.h"
#include "app/pdf/document.h"
#include "app/pdf/editor.h"
#include "app/pdf/pdf_channel.h"
#include "app/pdf/pdf_page.h"
#include "app/window/application_window.h"

namespace vellora {
namespace {

// Fractions are cut off: 120.9 by 160 gives "120x160".
std::string sizeKey(ui::Size size) {
  return std::to_string(static_cast<std::int64_t>(size.width)) + "x" + std::to_string(static_cast<std::int64_t>(size.height));
}

double thumbPixelRatio() {
  if (!appContext().hasWindow()) return 1;
  const auto& ratio = win().collaborators().devicePixelRatio;
  return ratio ? ratio() : 1;
}

// Failures to delete are ignored, and an empty path, as blank thumbnails have, is skipped.
void removeThumbFile(const std::string& path) {
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove(path, ignored);
}

}  // namespace

ThumbService& thumbService() { return appContext().extension<ThumbService>(); }

// A negative page index marks a blank thumbnail: it gets no output path and is not loaded by
// request() or setIsDark().
ThumbData::ThumbData(bool isDark, int pageIndex, URI source, ui::Size size)
    : _source(std::move(source)), _pageIndex(pageIndex), _output(pageIndex < 0 ? std::string() : generateUniqueTemporaryPath()),
      _size(size), _isDark(isDark) {}

std::shared_ptr<ThumbData> ThumbData::blank(bool isDark) { return std::make_shared<ThumbData>(isDark, -1, URI::empty()); }

std::string ThumbData::describe() const { return "#" + std::to_string(_pageIndex) + "/G" + std::to_string(_generation) + " " + _source.url; }

bool ThumbData::pending() const {
  if (_pageIndex < 0) return false;
  const auto& list = thumbService().pendingList();
  return std::any_of(list.begin(), list.end(), [this](const ThumbDataPtr& t) { return t.get() == this; });
}

bool ThumbData::loading() const {
  if (_pageIndex < 0) return false;
  const auto& list = thumbService().loadingList();
  return std::any_of(list.begin(), list.end(), [this](const ThumbDataPtr& t) { return t.get() == this; });
}

void ThumbData::setIsDark(bool dark) {
  if (dark == _isDark) return;
  _isDark = dark;
  if (_pageIndex < 0) return;
  // A new path keeps the picture in the new brightness apart from a file that an earlier load may
  // still write or read.
  _output = generateUniqueTemporaryPath();
  ui::unawaited(load(shared_from_this()));
}

// A page drawn from memory is asked of its own document's channel. The page is held weakly, so
// this is null once it is gone.
Channel* ThumbData::channel() const {
  if (!_inMemory) return appContext().windowChannel;
  std::shared_ptr<PDFPage> page = _page.lock();
  if (!page) return nullptr;
  return page->document.editor().channel();
}

ui::Future<void> ThumbData::load(std::shared_ptr<ThumbData> self) {
  // One load at a time for a thumbnail: the flag stays set through the decoding, until endLoad().
  if (self->_loadingNow) co_return;
  self->_loadingNow = true;
  const double ratio = thumbPixelRatio();
  // Copied, because setIsDark() may change _output during the wait, while the file to look for is
  // the one named in this request.
  const std::string output = self->_output;
  NativeMessage answer;
  if (Channel* ch = self->channel()) {
    ui::Json request = ui::Json::object({{"_name", "/Thumb.Load"},
                                         {"url", self->_source.url},
                                         {"password", self->_source.password},
                                         {"pageIndex", self->_pageIndex},
                                         {"width", static_cast<std::int64_t>(self->_size.width * ratio)},
                                         {"height", static_cast<std::int64_t>(self->_size.height * ratio)},
                                         {"output", output},
                                         {"isDark", self->_isDark},
                                         {"darkExclusionValue", ThumbService::kDarkExclusionValue}});
    answer = co_await answerWithin(ch->post(std::move(request), PostOptions{.reportFailure = false}), ThumbService::kLoadTimeout);
  }
  std::error_code ec;
  // With an error code the file check does not throw; an error counts as no file.
  if (replySucceeded(answer) && !std::filesystem::exists(output, ec)) {
    // The host answers even for a page it could not draw (a file gone or no PDF): no file, no
    // picture, and nothing worth a report or another try.
    Logger::debug("Load thumbnail failed with: no picture drawn");
  } else if (replySucceeded(answer)) {
    // The context may have ended during the wait. Nobody will read the file then, so it is deleted
    // below.
    if (currentAppContext()) {
      // Still loading until the picture is read: the slot stays taken and a second load waits.
      thumbService().decode(self, output);
      co_return;
    }
    removeThumbFile(output);
  } else {
    const ui::Json& error = answer["_error"];
    Logger::debug("Load thumbnail failed with: " + (error.isString() ? error.asString() : std::string("unknown error")));
  }
  self->endLoad(false);
}

// Runs on the event loop with the decoder's result. The counter is raised before the comparison,
// so with a limit of 3 the first two unreadable files in a row are retried and the third is not; a
// readable one sets it back to 0.
void ThumbData::decoded(ui::Image image, const std::string& path) {
  bool retry = false;
  if (image) {
    _image = std::move(image);
    _readRetries = 0;
  } else {
    Logger::captureException(std::make_exception_ptr(std::runtime_error("thumbnail image unreadable: " + path)),
                             StackTrace::current());
    // Bounded: after a few unreadable files the thumbnail stays blank.
    retry = ++_readRetries < ThumbService::kMaxReadRetries;
  }
  endLoad(retry);
}

// The slot is freed and _loadingNow cleared before the listeners run, so a listener that asks for
// a new load is not turned away.
void ThumbData::endLoad(bool retry) {
  if (currentAppContext()) thumbService().finished(*this);
  _loadingNow = false;
  notifyListeners();
  if (!retry) return;
  // The timer holds the thumbnail weakly, so a pending retry does not keep it alive. The retry
  // loads directly, without passing through the pending list.
  ui::EventLoop::require().addTimer(ThumbService::kRetryDelay, [weak = weak_from_this()] {
    auto thumb = weak.lock();
    if (!thumb) return;
    thumb->_output = generateUniqueTemporaryPath();
    ui::unawaited(load(thumb));
  });
}

// The timer goes first, since its callback uses the service. _stopping is set under the lock so
// that the decoder cannot miss it between its check and its sleep. The join happens outside the
// lock, because the thread needs the mutex to end. Files of jobs it did not take are deleted here.
ThumbService::~ThumbService() {
  if (_timer) {
    if (auto* loop = ui::EventLoop::current()) loop->cancelTimer(*_timer);
  }
  std::deque<Decode> unread;
  {
    std::lock_guard lock(_decodeMutex);
    _stopping = true;
    unread.swap(_decodes);
  }
  _decodeWake.notify_all();
  if (_decoder.joinable()) _decoder.join();
  for (const Decode& job : unread) removeThumbFile(job.path);
}

void ThumbService::decode(const ThumbDataPtr& thumb, std::string path) {
  {
    std::lock_guard lock(_decodeMutex);
    // The caller's event loop goes with the job, so the picture returns to the thread that asked
    // for it.
    _decodes.push_back(Decode{thumb, std::move(path), &ui::EventLoop::require()});
    // The thread is started with the first job.
    if (!_decoder.joinable()) _decoder = std::thread([this] { runDecoder(); });
  }
  _decodeWake.notify_one();
}

// Blocks until the queue is empty and no file is being read. The results have been posted by then,
// but the event loop may still have to deliver them.
void ThumbService::waitUntilDecoded() {
  std::unique_lock lock(_decodeMutex);
  _decodeIdle.wait(lock, [this] { return _decodes.empty() && !_decoding; });
}

void ThumbService::runDecoder() {
  for (;;) {
    Decode job;
    {
      std::unique_lock lock(_decodeMutex);
      _decodeWake.wait(lock, [this] { return _stopping || !_decodes.empty(); });
      // Stops even with jobs left; the destructor has taken them over.
      if (_stopping) break;
      job = std::move(_decodes.front());
      _decodes.pop_front();
      // Set under the same lock as the removal, so waitUntilDecoded() cannot see an empty queue
      // while this job is still unread.
      _decoding = true;
    }
    // Reading happens without the lock, so decode() can queue more jobs meanwhile.
    ui::Image image = ui::Image::fromPngFile(job.path);
    // The picture lives in memory from here on; the file would only pile up in the temporary folder.
    removeThumbFile(job.path);
    // The loop outlives the service, whose destructor waits for this thread.
    job.loop->postFromAnyThread(
        [alive = std::weak_ptr(_alive), thumb = job.thumb, image = std::move(image), path = job.path]() mutable {
          // Checked on the event loop, where the callback may run after the service is gone.
          if (alive.expired()) return;
          if (ThumbDataPtr target = thumb.lock()) target->decoded(std::move(image), path);
        });
    {
      std::lock_guard lock(_decodeMutex);
      _decoding = false;
    }
    _decodeIdle.notify_all();
  }
  std::lock_guard lock(_decodeMutex);
  _decoding = false;
  _decodeIdle.notify_all();
}

std::string ThumbService::fileKey(const URI& source, int pageIndex, ui::Size size) {
  return source.url + "#" + std::to_string(pageIndex) + ":" + sizeKey(size);
}

// The version is part of the key, so a changed page gets a new entry: page 17 goes from "17/0:" to
// "17/1:".
std::string ThumbService::ramKey(const PDFPage& page, ui::Size size) {
  return std::to_string(page.pageId) + "/" + std::to_string(page.thumbnailVersion) + ":" + sizeKey(size);
}

// `isDark` counts only when the entry is made; an existing one keeps its brightness until
// setIsDark().
ThumbDataPtr ThumbService::get(bool isDark, const URI& source, int pageIndex, bool loadNow) {
  ThumbDataPtr& slot = _cache[fileKey(source, pageIndex, ThumbData::kSize)];
  if (!slot) slot = std::make_shared<ThumbData>(isDark, pageIndex, source);
  ThumbDataPtr thumb = slot;
  if (loadNow) request({thumb});
  return thumb;
}

// A new entry loads at once, outside the pending list and its limit; an existing one is returned
// without another load.
ThumbDataPtr ThumbService::getRAM(bool isDark, const std::shared_ptr<PDFPage>& page) {
  const ui::Size size = page->width() > page->height() ? ThumbData::kWideSize : ThumbData::kSize;
  ThumbDataPtr& slot = _cache[ramKey(*page, size)];
  if (slot) return slot;
  slot = std::make_shared<ThumbData>(isDark, page->index(), URI::empty(), size);
  // Both must be set before load(), which picks the channel by them.
  slot->_inMemory = true;
  slot->_page = page;
  ThumbDataPtr thumb = slot;
  ui::unawaited(ThumbData::load(thumb));
  return thumb;
}

void ThumbService::request(const std::vector<ThumbDataPtr>& thumbnails) {
  for (const ThumbDataPtr& thumb : thumbnails) {
    if (!thumb || thumb->_pageIndex < 0 || thumb->loaded() || thumb->loading()) continue;
    if (std::find(_pendingList.begin(), _pendingList.end(), thumb) == _pendingList.end()) _pendingList.push_back(thumb);
    // A thumbnail that is already waiting moves up to the newest request.
    thumb->_generation = _generation;
  }
  ++_generation;
  performLoadRequests();
}

// Loads are taken from the back of the sorted list: the newest request first and, within it, the
// lowest page. Page 7 of request 4 and pages 2 and 3 of request 5 sort as 7, 3, 2 and load as 2,
// 3, 7.
void ThumbService::performLoadRequests() {
  if (_pendingList.empty()) return;
  std::stable_sort(_pendingList.begin(), _pendingList.end(), [](const ThumbDataPtr& a, const ThumbDataPtr& b) {
    if (a->_generation != b->_generation) return a->_generation < b->_generation;
    return a->_pageIndex > b->_pageIndex;
  });
  while (!_pendingList.empty() && _loadingList.size() < static_cast<std::size_t>(kMaxLoads)) {
    ThumbDataPtr next = _pendingList.back();
    _pendingList.pop_back();
    _loadingList.push_back(next);
    ui::unawaited(ThumbData::load(next));
  }
  // One timer at a time looks again while thumbnails wait, because finished() frees a slot without
  // starting the next load.
  if (!_pendingList.empty() && !_timer) {
    _timer = ui::EventLoop::require().addTimer(kStepDelay, [this] {
      // Cleared first, so the call below can set the timer again.
      _timer.reset();
      performLoadRequests();
    });
  }
}

// Thumbnails that were loaded directly are not in the list, and nothing is removed for them.
void ThumbService::finished(const ThumbData& thumb) {
  _loadingList.erase(std::remove_if(_loadingList.begin(), _loadingList.end(), [&](const ThumbDataPtr& t) { return t.get() == &thumb; }),
                     _loadingList.end());
}

}  // namespace vellora
