// The page thumbnail tile of the sidebar, the page organizer and the link editor: the page's
// picture (or a placeholder while there is none), a tap target, a frame, and a page-number badge.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/pdf/thumbnail_source.h"
#include "toolkit/painting/color.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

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
