/*
 * Draws the view options button and builds the menu it opens. A press takes the selected document
 * from the band, and `menuEntries` makes the rows from that document's state at that moment. The
 * plain items carry intents, while the zoom, toolbar and theme rows act directly and close the
 * menu through `closeMenu`; only the zoom steps leave it open. Documents hold the zoom as a factor
 * with 1.0 for 100%, and the menu works in whole percentages cut by `truncatePercent`. The
 * coroutine that waits for the menu can outlive the button, so it checks a shared flag before it
 * touches the state again.
 */
#include "app/top_band/view_options.h"

#include <charconv>
#include <cmath>

#include "app/actions/application_shortcuts.h"
#include "app/menu/intents.h"
#include "app/base/string_ex.h"
#include "app/theme/svg_icon.h"
#include "app/controls/my_button.h"
#include "app/prefs/prefs.h"
#include "app/controls/shell_texts.h"
#include "app/theme/theme_data.h"
#include "app/theme/theme_ex.h"
#include "app/top_band/top_band.h"
#include "app/window/application_window.h"
#include "app/workspace/workspace.h"
#include "toolkit/base/event_loop.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_field.h"
#include "toolkit/widgets/toggles.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;

constexpr double kDividerHeight = 16;
constexpr double kToolbarRowHeight = 36;
constexpr double kThemeRowHeight = 96;
// How long the button still looks active after the menu has closed.
constexpr auto kMenuOpenHold = 300ms;

// Rounds to a millionth first: a percentage is never meant to sit that close below a whole one.
int truncatePercent(double value) { return static_cast<int>(std::trunc(std::round(value * 1e6) / 1e6)); }

// The rows that call this have already applied their change, so the menu is popped with an empty
// value.
void closeMenu(ui::BuildContext& context) { ui::Navigator::pop(context, std::any()); }

// The zoom itself lives in the workspace; the text field holds only a copy. After a step the copy
// is read back from the workspace, so the field shows the zoom the document really took.
class ZoomTurningState final : public ui::State<ZoomTurningWidget> {
  void initState() override {
    _focusNode = std::make_unique<ui::FocusNode>(ui::FocusNodeOptions{.debugLabel = "ZoomPercent"});
    _focusSubscription = _focusNode->listen([this] {
      // With the whole text selected, typing replaces the old number.
      if (_focusNode->hasFocus()) selectAll();
    });
    refresh();
  }

  // The field shows the document's zoom as it is now.
  void refresh() {
    // Shows whole percentages only: a zoom of 1.256 appears as 125.
    _controller.setText(std::to_string(zoomPercent(widget().workspace->zoom())));
    if (_focusNode->hasFocus()) selectAll();
  }

  void dispose() override { _focusSubscription.cancel(); }

  void selectAll() {
    // A length in bytes; the digits that `refresh` writes take one byte each.
    const int length = static_cast<int>(_controller.value().text.size());
    _controller.setSelection({0, length});
  }

  // The divisor must be a double: 75 / 100 in integers would be 0. 75 gives exactly 0.75, which
  // `menuEntries` compares with.
  void setZoomPercent(int percent) { widget().workspace->setZoom(percent / 100.0); }

  void step(double factor) {
    // The zoom is cut to a whole percentage before the factor is applied, so steps up and down do
    // not cancel out: 100 goes up to 110, and 110 goes down to 99.
    setZoomPercent(zoomStepPercent(zoomPercent(widget().workspace->zoom()), factor));
    setState([this] { refresh(); });
  }

  void submit(const std::string& text) {
    const std::optional<int> percent = parsePercent(text);
    // Text that is not a whole number changes nothing and leaves the menu open for another try.
    if (!percent) return;
    setZoomPercent(*percent);
    closeMenu(context());
  }

  ui::WidgetRef stepButton(const char* icon, const char* name, double factor) {
    return ui::make<MyIconButton>(MyIconButtonProps{.icon = SimpleSVGIcon(icon, 12),
                                                    .onPressed = [this, factor] { step(factor); },
                                                    .debugLabel = name,
                                                    .key = ui::ValueKey(std::string(name))});
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    const ThemeEx& colors = ThemeEx::of(context);
    const ui::TextStyle style{.fontSize = 13, .color = colors.textColor};
    return ui::Center({.child = ui::SizedBox({
                           .width = ViewOptionsButton::kZoomRowWidth,
                           .height = ViewOptionsButton::kZoomRowHeight,
                           .child = ui::Row({
                               .mainAxisAlignment = ui::MainAxisAlignment::center,
                               .spacing = 4,
                               .children = {stepButton("subtract", "zoom_sub", 0.9),
                                            ui::SizedBox({.width = 64,
                                                          .height = 26,
                                                          .child = ui::TextField({.controller = &_controller,
                                                                                  .focusNode = _focusNode.get(),
                                                                                  .style = style,
                                                                                  .textAlign = ui::TextAlign::center,
                                                                                  .autofocus = true,
                                                                                  .padding = ui::EdgeInsets::symmetric(4, 4),
                                                                                  .onSubmitted = [this](const std::string& text) { submit(text); },
                                                                                  .key = ui::ValueKey(std::string("ZoomPercent"))})}),
                                            ui::Text("%", {.style = style}), stepButton("add", "zoom_add", 1.1)},
                           }),
                       })});
  }

  // Kept in the state because the text field gets plain pointers to the controller and the focus
  // node; both have to stay in place across rebuilds.
  ui::TextEditingController _controller;
  std::unique_ptr<ui::FocusNode> _focusNode;
  ui::Subscription _focusSubscription;
};

// A row of the menu that is not an item: it never highlights and closes nothing by itself.
class MenuRow final : public MyPopupMenuEntry {
public:
  // The menu learns the row's height from `height()`, and `MenuRowState` gives the row exactly
  // that much, so what the builder returns has to fit into it.
  MenuRow(double height, std::function<ui::WidgetRef(ui::BuildContext&)> builder, ui::Key key = {})
      : MyPopupMenuEntry(std::move(key)), _height(height), builder(std::move(builder)) {}
  double height() const override { return _height; }
  std::unique_ptr<ui::StateBase> createState() const override;

private:
  double _height;

public:
  const std::function<ui::WidgetRef(ui::BuildContext&)> builder;
};

class MenuRowState final : public ui::State<MenuRow> {
  ui::WidgetRef build(ui::BuildContext& context) override {
    // The builder runs again on each rebuild and reads the title bar flag or the theme as it is
    // then, unlike the check marks of the items, which are fixed when the list is made.
    return ui::SizedBox({.height = widget().height(), .child = widget().builder(context)});
  }
};

std::unique_ptr<ui::StateBase> MenuRow::createState() const { return std::make_unique<MenuRowState>(); }

ui::WidgetRef toolbarRow(ui::BuildContext& context) {
  const ThemeEx& colors = ThemeEx::of(context);
  std::string label = shellText(&context, "toolbar");
  // The cast matters: `toupper` is undefined for a negative `char`, which bytes of UTF-8 text can
  // be. In the default C locale only a to z change, so longer characters stay whole.
  for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::vector<ui::WidgetRef> row{ui::Text(label, {.style = {.fontSize = 11, .fontWeight = ui::FontWeight::w600,
                                                            .color = colors.secondaryTextColor}}),
                                 ui::Spacer()};
  // Without a shortcut both the hint and its gap are left out, and the spacer still keeps the
  // switch at the end.
  if (const ui::LogicalKeySet* keys = getApplicationShortcut(typeid(ViewToggleTitlebarIntent))) {
    row.push_back(ui::Text(keys->label(), {.style = {.fontSize = 12, .color = colors.hintTextColor}}));
    row.push_back(ui::SizedBox({.width = 8}));
  }
  row.push_back(ui::Switch({.value = win().titlebarVisible().value(),
                            .onChanged = [&context](bool) {
                              // The switch's new value is ignored because the window holds the
                              // flag and turns it over itself. `context` is captured by reference,
                              // so this callback is valid only while the row exists.
                              win().toggleTitlebar();
                              closeMenu(context);
                            },
                            .key = ui::ValueKey(std::string("ToolbarSwitch"))}));
  // As wide as the zoom row: a row with a spacer would stretch the menu to its widest.
  return ui::Center({.child = ui::SizedBox({.width = ViewOptionsButton::kZoomRowWidth,
                                            .child = ui::Row({.children = std::move(row)})})});
}

// `label` is the key handed to `shellText`, whereas `name` only completes the widget key, as in
// "Theme-dark".
struct ThemeTile {
  const char* icon;
  const char* label;
  ThemeMode mode;
  const char* name;
};

ui::WidgetRef themeRow(ui::BuildContext& context) {
  const ThemeEx& colors = ThemeEx::of(context);
  static constexpr ThemeTile kTiles[] = {
      {"light-mode-brightness-alternate", "themeLight", ThemeMode::light, "light"},
      {"light-mode-bright-dark-1", "themeDark", ThemeMode::dark, "dark"},
      {"light-mode-brightness", "themeSystem", ThemeMode::system, "system"},
  };
  std::vector<ui::WidgetRef> tiles;
  // The stored choice is compared, not the look that results from it: with `system` stored, the
  // system tile is the one marked.
  const ThemeMode current = prefs().themeMode();
  for (const ThemeTile& tile : kTiles) {
    const ThemeMode mode = tile.mode;
    // The tile is 72 by 76 with its own margin.
    tiles.push_back(ui::make<SelectableButton>(SelectableButtonProps{
        .children = {SimpleSVGIcon(tile.icon, 24, colors.textColor), ui::SizedBox({.height = 6}),
                     ui::Text(shellText(&context, tile.label),
                              {.style = {.fontSize = 11, .color = colors.textColor},
                               .softWrap = false,
                               .overflow = ui::TextOverflow::ellipsis,
                               .maxLines = 1})},
        .selected = current == mode,
        .onTap =
            [&context, mode] {
              prefs().setThemeMode(mode);
              closeMenu(context);
            },
        .key = ui::ValueKey(std::string("Theme-") + tile.name)}));
  }
  return ui::Center({.child = ui::Row({.mainAxisSize = ui::MainAxisSize::min, .children = std::move(tiles)})});
}

// The label is also the entry's value, but `open` drops the result of the menu; what an item does
// is carried by its intent.
MyPopupMenuEntryRef item(const std::string& label, bool checked, ui::IntentRef intent) {
  return std::make_shared<const MyPopupMenuItem>(MyPopupMenuItemProps{
      .child = ui::Text(label), .value = std::any(label), .checked = checked, .intent = std::move(intent)});
}

class ViewOptionsButtonState final : public ui::State<ViewOptionsButton> {
  void initState() override { _subscription = widget().band.listen([this] { setState({}); }); }
  void didUpdateWidget(const ViewOptionsButton& old) override {
    // `band` is a reference, so the addresses tell whether the new widget belongs to another band;
    // only then is the subscription replaced.
    if (&old.band != &widget().band) _subscription = widget().band.listen([this] { setState({}); });
  }
  void dispose() override { _subscription.cancel(); }

  // Static, with all it needs as parameters: the coroutine's frame shares ownership of the flag
  // and the document, so both last through the waits even if the button goes.
  static ui::Future<void> open(ViewOptionsButtonState* self, std::shared_ptr<bool> alive,
                               std::shared_ptr<Workspace> workspace) {
    self->setState([self] { self->_menuOpen = true; });
    co_await MyPopupMenu::show(self->context(), ViewOptionsButton::menuEntries(workspace), "view_options",
                               {.elevation = 10, .positionAlignment = MyPopupMenuPositionAlignment::bottomCenter});
    // `self` may be gone by now, so the shared flag is read first; nothing is left to reset in
    // that case.
    if (!*alive) co_return;
    co_await ui::delay(kMenuOpenHold);
    // Checked again because the state can also go during the delay. The flag has to come before
    // `mounted()`, which already needs a living `self`.
    if (!*alive || !self->mounted()) co_return;
    self->setState([self] { self->_menuOpen = false; });
  }

  void press() {
    // The menu needs shared ownership of the document, which the plain pointer from
    // `TopBand::workspace()` would not give. Another kind of tab gives null and opens nothing.
    auto workspace = std::dynamic_pointer_cast<Workspace>(widget().band.tab());
    if (!workspace) return;
    ui::unawaited(open(this, _alive, std::move(workspace)));
  }

  ui::WidgetRef build(ui::BuildContext&) override {
    const bool enabled = widget().band.enabled();
    // The active look needs `enabled` too, so it goes at once if the document stops being usable
    // while the menu is open.
    return ui::make<MyIconButton>(MyIconButtonProps{
        .icon = ui::make<SVGIcon>(SVGIconProps{.name = "text-size", .enabled = enabled, .active = enabled && _menuOpen}),
        .padding = TopBand::buttonPadding(),
        .onPressed = enabled ? std::function<void()>([this] { press(); }) : std::function<void()>(),
        .debugLabel = "ViewOptions",
        .key = ui::ValueKey(std::string("ViewOptions"))});
  }

  bool _menuOpen = false;
  ui::Subscription _subscription;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

public:
  // `open` may still hold a copy of the flag, so the flag outlives the state and tells it not to
  // go on.
  ~ViewOptionsButtonState() override { *_alive = false; }
};

}  // namespace

// 0.29 * 100 is slightly below 29 in floating point; the rounding in `truncatePercent` keeps it at
// 29 instead of 28.
int zoomPercent(double zoom) { return truncatePercent(zoom * 100); }

// The fraction is dropped, not rounded: 75 with 1.1 is 82.5 and gives 82.
int zoomStepPercent(int percent, double factor) { return truncatePercent(percent * factor); }

std::optional<int> parsePercent(const std::string& text) {
  const std::string trimmedText = trimmed(text);
  if (trimmedText.empty()) return std::nullopt;
  int value = 0;
  const char* end = trimmedText.data() + trimmedText.size();
  const auto [at, error] = std::from_chars(trimmedText.data(), end, value);
  // The whole text must be one number that fits an `int`. "150" gives 150, while "12.5" and "150%"
  // stop before the end, and letters or a number too large set the error; each of these gives no
  // value.
  if (error != std::errc() || at != end) return std::nullopt;
  return value;
}

std::unique_ptr<ui::StateBase> ViewOptionsButton::createState() const { return std::make_unique<ViewOptionsButtonState>(); }

std::unique_ptr<ui::StateBase> ZoomTurningWidget::createState() const { return std::make_unique<ZoomTurningState>(); }

std::vector<MyPopupMenuEntryRef> ViewOptionsButton::menuEntries(const std::shared_ptr<Workspace>& workspace) {
  const bool fitWidth = workspace->fitToWidthActive();
  const bool fitPage = workspace->fitToPageActive();
  // A fit mode takes the mark for itself: with fit to width active and a zoom of exactly 1.0,
  // "100%" stays unmarked.
  const bool free = !fitWidth && !fitPage;
  // Compared exactly below, which works because 0.75, 1.0 and 2.0 are exact as doubles. A zoom of
  // 0.7501 shows as 75 in the field but marks no item.
  const double zoom = workspace->zoom();
  const bool twoUp = workspace->isTwoUpView();
  const auto divider = [] { return std::make_shared<const MyPopupMenuDivider>(kDividerHeight); };
  // Made once for each opening, so steps in the zoom row do not move the check marks while the
  // menu stays open.
  return {
      std::make_shared<const ZoomTurningWidget>(workspace, ui::ValueKey(std::string("ZoomRow"))),
      divider(),
      item("75%", free && zoom == 0.75, std::make_shared<ViewZoom75Intent>()),
      item("100%", free && zoom == 1.0, std::make_shared<ViewZoom100Intent>()),
      item("200%", free && zoom == 2.0, std::make_shared<ViewZoom200Intent>()),
      item(shellText(nullptr, "fitWidth"), fitWidth, std::make_shared<ViewZoomFitWidthIntent>()),
      item(shellText(nullptr, "fitPage"), fitPage, std::make_shared<ViewZoomFitPageIntent>()),
      divider(),
      item(shellText(nullptr, "singlePage"), !twoUp, std::make_shared<ViewSinglePageIntent>()),
      item(shellText(nullptr, "twoPages"), twoUp, std::make_shared<ViewTwoPagesIntent>()),
      divider(),
      std::make_shared<const MenuRow>(kToolbarRowHeight, toolbarRow, ui::ValueKey(std::string("ToolbarRow"))),
      divider(),
      std::make_shared<const MenuRow>(kThemeRowHeight, themeRow, ui::ValueKey(std::string("ThemeRow"))),
  };
}

}  // namespace vellora
