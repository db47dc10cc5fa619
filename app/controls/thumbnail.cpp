/*
 * Builds a page tile in layers: a picture or a plain placeholder, a tap or selection layer over
 * it, a flat or raised frame around both, and optionally a page number badge on top. The state
 * rebuilds on two signals, a change reported by the thumbnail source and a gain or loss of focus
 * in the enclosing scope. Both registrations follow the widget when its source or scope is
 * replaced, and both end in dispose.
 */
#include "app/controls/thumbnail.h"

#include "app/base/logger.h"
#include "app/theme/theme_data.h"
#include "app/theme/theme_ex.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/image.h"
#include "toolkit/widgets/ink_well.h"
#include "toolkit/widgets/surface.h"
#include "toolkit/widgets/text.h"

namespace vellora {

namespace {

// Shared by the badge's size, colour and text, so that they change in step.
constexpr auto kBadgeAnimation = std::chrono::milliseconds(300);

class ThumbnailState final : public ui::State<Thumbnail> {
protected:
  void initState() override {
    Logger::debug("_ThumbnailState.initState() " + widget().props.thumb->describe());
    _listenTo(*widget().props.thumb);
  }

  // The listener is registered under `this` at one source at a time, so it moves only when the
  // source differs.
  void didUpdateWidget(const Thumbnail& old) override {
    if (old.props.thumb == widget().props.thumb) return;
    old.props.thumb->removeListener(this);
    _listenTo(*widget().props.thumb);
  }

  void didChangeDependencies() override {
    // The badge's colour follows whether the tile's focus scope has the focus.
    ui::FocusScopeNode* scope = &ui::FocusScopeWidget::of(context());
    // This can run again with the same scope; the existing subscription is kept then.
    if (scope == _scope) return;
    _scopeChanges = scope->listen([this] {
      // Focus that moves between nodes inside the scope leaves this value as it was, so no rebuild
      // follows.
      const bool focused = _scope->hasFocus();
      if (mounted() && focused != _scopeFocused) setState([&] { _scopeFocused = focused; });
    });
    _scope = scope;
    _scopeFocused = scope->hasFocus();
  }

  void dispose() override {
    _scopeChanges = {};
    widget().props.thumb->removeListener(this);
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    const ThumbnailProps& p = widget().props;
    const ThemeData& theme = Theme::of(context);
    const ThemeEx& colors = ThemeEx::of(context);
    const bool dark = theme.brightness == ui::Brightness::dark;
    ThumbnailSource& thumb = *p.thumb;
    // The source learns the brightness before its size and image are read below.
    thumb.setIsDark(dark);

    const ui::Size size = thumb.size();
    ui::WidgetRef picture;
    // A negative page index means a blank tile, and a missing image a loading one. All three cases
    // take the source's size, so the tile keeps its place when the image arrives.
    if (thumb.pageIndex() < 0) {
      picture = ui::Container({.color = colors.thumbnailColor, .width = size.width, .height = size.height});
    } else if (ui::Image image = thumb.image(); !image) {
      picture = ui::Container({.color = Thumbnail::kLoadingColor, .width = size.width, .height = size.height});
    } else {
      picture = ui::ImageView({.image = image, .width = size.width, .height = size.height, .fit = ui::BoxFit::contain});
    }

    const ui::Color toggle = toggleableActiveColor(theme);
    // Alpha 85 of 255 is one third, so the picture stays visible under the tint.
    const ui::Color tint = toggle.withAlpha(85);
    // A selected tile gets a plain tint without an ink well, so tapping it again does not call
    // onTap.
    ui::WidgetRef tapLayer = p.selected ? ui::Container({.color = tint})
                                        : ui::make<ui::InkWell>(ui::InkWellProps{.onTap = p.onTap, .splashColor = tint});

    ui::WidgetRef tile = ui::Stack({.children = {picture, ui::PositionedFill(tapLayer)}});
    if (p.flat) {
      tile = ui::Container({.decoration = ui::BoxDecoration{.color = colors.thumbnailColor,
                                                            .border = dark ? std::nullopt
                                                                           : std::optional(ui::Border::all(theme.dividerColor, 0.5))},
                            .child = tile});
    } else {
      tile = ui::Surface({.color = dark ? theme.cardColor : colors.thumbnailColor, .elevation = 3, .child = tile});
    }
    if (!p.showsPageNumber) return tile;
    // The badge is up to 48 wide and may reach past a small tile, hence no clipping. It ignores
    // the pointer so that a tap on the number still reaches the ink well below.
    return ui::Stack({.alignment = ui::Alignment::center(),
                      .clip = false,
                      .children = {tile, ui::IgnorePointer({.child = _badge(theme, colors)})}});
  }

private:
  ui::WidgetRef _badge(const ThemeData& theme, const ThemeEx& colors) const {
    const ThumbnailProps& p = widget().props;
    // The corner radius of 24 below is half of 48, which makes the selected badge a circle; a
    // change of width needs a look at it.
    const double width = p.selected ? 48 : 36;
    // Focus matters only for a selected tile: the active colour while its scope has the focus, the
    // theme's unselected colour otherwise.
    const ui::Color color = !p.selected ? Thumbnail::kBadgeColor : _scopeFocused ? toggleableActiveColor(theme) : theme.unselectedWidgetColor;
    return ui::AnimatedContainer(
        {.width = width,
         .height = width,
         .duration = kBadgeAnimation,
         .child = ui::Surface({.color = color,
                               .elevation = 5,
                               .borderRadius = ui::BorderRadius::circular(24),
                               .animationDuration = kBadgeAnimation,
                               .child = ui::Center({.child = ui::AnimatedDefaultTextStyle(
                                                        {.style = {.fontSize = p.selected ? 20.0 : 14.0,
                                                                   .color = p.selected ? ui::Colors::white : colors.tertiaryTextColor},
                                                         .duration = kBadgeAnimation,
                                                         .child = ui::Text(std::to_string(p.pageIndex + 1))})})}),
         .key = Thumbnail::badgeKey});
  }

  void _listenTo(ThumbnailSource& thumb) {
    thumb.addListener(this, [this] { _onThumbChanged(); });
  }
  void _onThumbChanged() {
    if (mounted()) setState({});
  }

  ui::FocusScopeNode* _scope = nullptr;
  ui::Subscription _scopeChanges;
  bool _scopeFocused = false;
};

}  // namespace

const ui::Key Thumbnail::badgeKey = ui::ValueKey(std::string("Thumbnail.badge"));

std::unique_ptr<ui::StateBase> Thumbnail::createState() const { return std::make_unique<ThumbnailState>(); }

}  // namespace vellora
