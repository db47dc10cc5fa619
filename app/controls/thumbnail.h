// The page thumbnail tile of the sidebar, the page organizer and the link editor: the page's
// picture (or a placeholder while there is none), a tap target, a frame, and a page-number badge.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "toolkit/base/change_notifier.h"
#include "toolkit/painting/color.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/painting/image.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

// What a tile needs of a page thumbnail; the thumbnail service's thumbnails implement it. It
// notifies when its picture or its loading state changes.
class ThumbnailSource : public ui::ChangeNotifier {
public:
  // -1 for the blank placeholder page.
  virtual int pageIndex() const = 0;
  virtual ui::Size size() const = 0;
  // Null until loaded.
  virtual ui::Image image() const = 0;
  virtual bool isDark() const = 0;
  // Rendered for a dark window or a light one; a change loads it again.
  virtual void setIsDark(bool dark) = 0;
  // For the log.
  virtual std::string describe() const = 0;
};

struct ThumbnailProps {
  std::shared_ptr<ThumbnailSource> thumb;
  int pageIndex = 0;  // the badge shows it plus one
  bool selected = false;
  std::function<void()> onTap;  // not called while selected
  bool flat = false;            // a hairline box instead of a raised card
  bool showsPageNumber = true;
  ui::Key key;
};

class Thumbnail final : public ui::StatefulWidget {
public:
  static constexpr ui::Color kLoadingColor{0x61000000};
  static constexpr ui::Color kBadgeColor{0xCCF5F5F5};

  explicit Thumbnail(ThumbnailProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const ThumbnailProps props;
  std::unique_ptr<ui::StateBase> createState() const override;

  // The badge, found by this key.
  static const ui::Key badgeKey;
};

}  // namespace vellora
