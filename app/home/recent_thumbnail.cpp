/*
 * Fetches the first page of a file as a PNG written by the host and publishes it as an image. Each
 * load() starts a coroutine with a new generation number, and an answer is taken over just when
 * the object still exists and no newer load has begun. Listeners are notified whether or not a
 * picture came.
 */
#include "app/home/recent_thumbnail.h"

#include <filesystem>

#include "app/base/temp_path.h"
#include "app/message/channel.h"

namespace vellora {

RecentThumbnail::RecentThumbnail(Channel& channel, std::string path, bool isDark)
    : _channel(channel), _path(std::move(path)), _isDark(isDark) {}

RecentThumbnail::~RecentThumbnail() { *_alive = false; }

void RecentThumbnail::setDark(bool isDark) {
  // The same variant needs no new drawing. One that was not yet requested is just recorded, and
  // load() will use it.
  if (isDark == _isDark) return;
  _isDark = isDark;
  if (_loading || _image) load();
}

void RecentThumbnail::load() {
  _loading = true;
  // Raising the generation makes an earlier request that is still waiting out of date.
  ui::unawaited(fetch(this, _alive, ++_generation));
}

ui::Future<void> RecentThumbnail::fetch(RecentThumbnail* self, std::shared_ptr<bool> alive, int generation) {
  const std::filesystem::path output = generateUniqueTemporaryPath() + ".png";
  ui::Json request = ui::Json::object({{"_name", "/Thumb.Load"},
                                       {"url", self->_path},
                                       {"password", ""},
                                       {"pageIndex", 0},
                                       {"width", kWidth},
                                       {"height", kHeight},
                                       {"output", output.string()},
                                       {"isDark", self->_isDark},
                                       {"darkExclusionValue", kDarkExclusionValue}});
  co_await answerWithin(self->_channel.post(std::move(request), {.reportFailure = false}), kLoadTimeout);
  ui::Image image;
  std::error_code ec;
  // The file decides, not the answer: a failed or late request simply leaves none. The error_code
  // overloads keep file system errors from throwing.
  if (std::filesystem::exists(output, ec)) {
    try {
      image = ui::Image::fromPngFile(output);
    } catch (const std::exception&) {
      // An unreadable picture leaves the card without one.
    }
    // Removed before the check below, so an outdated answer does not leave its file behind.
    std::filesystem::remove(output, ec);
  }
  // The flag is tested first, since `self` may be dangling. An outdated load leaves _loading alone
  // because it now belongs to the newer one.
  if (!*alive || generation != self->_generation) co_return;
  self->_image = std::move(image);
  self->_loading = false;
  self->notifyListeners();
}

}  // namespace vellora
