// The first page of a recent file as a picture for the Home view's cards, drawn by the host's
// thumbnail worker into a file of the module's temporary folder. A file that cannot be drawn
// (it no longer exists) or is not answered in time leaves the picture empty.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "toolkit/base/change_notifier.h"
#include "toolkit/base/future.h"
#include "toolkit/painting/image.h"

namespace vellora {

class Channel;

class RecentThumbnail final : public ui::ChangeNotifier {
public:
  static constexpr double kWidth = 200;
  static constexpr double kHeight = 258.8235294117647;
  static constexpr double kDarkExclusionValue = 0.16;
  // The host may never answer (a file it cannot open): the card then shows its placeholder.
  static constexpr ui::Duration kLoadTimeout = std::chrono::seconds(30);

  // `channel`: the window channel, which outlives the thumbnail.
  RecentThumbnail(Channel& channel, std::string path, bool isDark);
  ~RecentThumbnail() override;

  const std::string& path() const { return _path; }
  bool isDark() const { return _isDark; }
  // A change of variant draws the page again.
  void setDark(bool isDark);
  // Asks the host once per variant; notifies when the answer came.
  void load();
  bool loading() const { return _loading; }
  const ui::Image& image() const { return _image; }

private:
  static ui::Future<void> fetch(RecentThumbnail* self, std::shared_ptr<bool> alive, int generation);

  Channel& _channel;
  std::string _path;
  bool _isDark;
  bool _loading = false;
  int _generation = 0;
  ui::Image _image;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace vellora
