// Page thumbnails as PNG files drawn by somebody else: the host draws pages of files on disk, the
// engine draws an open document's pages as they are in memory. One ThumbData per page and size;
// loads are queued, at most five run at once, the newest request and the lowest page first. The
// drawn files are read into memory on the service's own thread, never in a frame.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/base/uri.h"
#include "app/pdf/thumbnail_source.h"
#include "toolkit/base/event_loop.h"
#include "toolkit/base/future.h"
#include "toolkit/base/instance.h"

namespace vellora {

class Channel;
class NativeMessage;
class PDFPage;

class ThumbData : public ThumbnailSource, public std::enable_shared_from_this<ThumbData> {
public:
  static constexpr ui::Size kSize{200, 200 * 11 / 8.5};
  static constexpr ui::Size kWideSize{200 * 11 / 8.5, 200};

  // A file's page, drawn by the host.
  ThumbData(bool isDark, int pageIndex, URI source, ui::Size size = kSize);
  // A placeholder that counts as loaded and never loads.
  static std::shared_ptr<ThumbData> blank(bool isDark);

  // ThumbnailSource
  int pageIndex() const override { return _pageIndex; }
  ui::Size size() const override { return _size; }
  ui::Image image() const override { return _image; }
  bool isDark() const override { return _isDark; }
  // A change draws it again at once, into a new file.
  void setIsDark(bool dark) override;
  std::string describe() const override;

  const URI& source() const { return _source; }
  const std::string& output() const { return _output; }
  std::int64_t generation() const { return _generation; }
  bool pending() const;
  bool loading() const;
  bool loaded() const { return _pageIndex < 0 || static_cast<bool>(_image); }
  bool loadingNow() const { return _loadingNow; }
  // Image reads that failed on this file name, since the last good one.
  int readRetries() const { return _readRetries; }

private:
  friend class ThumbService;
  static ui::Future<void> load(std::shared_ptr<ThumbData> self);
  // The drawn file read (null when unreadable): the load ends, or tries again with a new file.
  void decoded(ui::Image image, const std::string& path);
  void endLoad(bool retry);
  Channel* channel() const;

  URI _source;
  int _pageIndex = -1;
  std::string _output;
  ui::Size _size;
  std::int64_t _generation = 0;
  bool _isDark = false;
  ui::Image _image;
  bool _loadingNow = false;
  int _readRetries = 0;
  // An in-memory thumbnail is drawn on its page's document channel while the page lives.
  bool _inMemory = false;
  std::weak_ptr<PDFPage> _page;
};

using ThumbDataPtr = std::shared_ptr<ThumbData>;

class ThumbService : public ui::InstanceData {
public:
  static constexpr int kMaxLoads = 5;
  static constexpr ui::Duration kStepDelay = std::chrono::milliseconds(200);
  static constexpr ui::Duration kRetryDelay = std::chrono::milliseconds(300);
  // The host and the engine always answer; a lost answer must still not hold a slot for ever.
  static constexpr ui::Duration kLoadTimeout = std::chrono::seconds(30);
  static constexpr int kMaxReadRetries = 3;
  static constexpr double kDarkExclusionValue = 0.16;

  ThumbService() = default;
  // Ends the reading thread; what it had not handed back yet is dropped.
  ~ThumbService() override;

  ThumbDataPtr get(bool isDark, const URI& source, int pageIndex, bool loadNow = false);
  // The in-memory thumbnail of an open document's page; starts loading at once.
  ThumbDataPtr getRAM(bool isDark, const std::shared_ptr<PDFPage>& page);
  void request(const std::vector<ThumbDataPtr>& thumbnails);

  static std::string fileKey(const URI& source, int pageIndex, ui::Size size);
  static std::string ramKey(const PDFPage& page, ui::Size size);

  const std::vector<ThumbDataPtr>& pendingList() const { return _pendingList; }
  const std::vector<ThumbDataPtr>& loadingList() const { return _loadingList; }
  std::int64_t generation() const { return _generation; }
  bool timerScheduled() const { return _timer.has_value(); }
  std::size_t cacheSize() const { return _cache.size(); }
  // Blocks until the reading thread has read every file handed to it; the pictures reach their
  // thumbnails on the loop's next turn.
  void waitUntilDecoded();

private:
  friend class ThumbData;
  struct Decode {
    std::weak_ptr<ThumbData> thumb;
    std::string path;
    ui::EventLoop* loop = nullptr;
  };

  void performLoadRequests();
  void finished(const ThumbData& thumb);
  // Reads `path` on the reading thread and removes the file; the picture goes to `thumb` on this
  // loop's thread unless the thumbnail or the service is gone by then.
  void decode(const ThumbDataPtr& thumb, std::string path);
  void runDecoder();

  std::map<std::string, ThumbDataPtr> _cache;
  std::vector<ThumbDataPtr> _pendingList;
  std::vector<ThumbDataPtr> _loadingList;
  std::int64_t _generation = 0;
  std::optional<ui::TimerId> _timer;

  // Whether this service still exists, for the pictures the reading thread hands back.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  std::mutex _decodeMutex;
  std::condition_variable _decodeWake;
  std::condition_variable _decodeIdle;
  std::deque<Decode> _decodes;
  bool _decoding = false;
  bool _stopping = false;
  std::thread _decoder;
};

// The running instance's thumbnail service, made on first use.
ThumbService& thumbService();

}  // namespace vellora
