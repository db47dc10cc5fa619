/*
 * Builds the title bar's row and routes its presses. Each band notification recomputes the search
 * width and rebuilds, and build reads the band and its workspace afresh. Presses go the other way,
 * to the workspace's editor, sidebar or searcher, or to the intents of the tools menu. The search
 * history runs as a coroutine that can outlast the state, so it holds a shared flag that dispose
 * clears, and tests it after each wait.
 */
#include "app/top_band/titlebar.h"

#include "app/actions/intent_dispatch.h"
#include "app/menu/intents.h"
#include "app/theme/svg_icon.h"
#include "app/controls/my_button.h"
#include "app/controls/my_popup_menu.h"
#include "app/controls/my_search_text_field.h"
#include "app/pdf/editor.h"
#include "app/pdf/mode.h"
#include "app/controls/shell_texts.h"
#include "app/theme/colors.h"
#include "app/theme/theme_data.h"
#include "app/theme/theme_ex.h"
#include "app/top_band/top_band.h"
#include "app/top_band/view_options.h"
#include "app/top_band/window_drag.h"
#include "app/trace/tracer.h"
#include "app/workspace/arena/search/search_history.h"
#include "app/workspace/workspace.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/ink_well.h"
#include "toolkit/widgets/pointer_widgets.h"
#include "toolkit/widgets/surface.h"
#include "toolkit/widgets/text.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;

constexpr double kGap = 12;
constexpr double kSearchHeight = 30;
constexpr auto kSearchWidthAnimation = 200ms;

// A text button of the title bar's middle: drawn raised on the active colour while selected.
struct MiddleButtonProps {
  std::string label;
  bool enabled = false;
  bool selected = false;
  std::function<void()> action;
  ui::Key key;
};

ui::WidgetRef MiddleButton(ui::BuildContext& context, MiddleButtonProps p) {
  const ThemeEx& colors = ThemeEx::of(context);
  // Disabled wins over selected for the text, while the raised accent background follows
  // `selected` alone; callers therefore pass a `selected` that is false whenever the button is
  // disabled.
  const ui::Color text = !p.enabled ? colors.disabledTextColor : p.selected ? ui::Colors::white : colors.textColor;
  return ui::Center({.child = ui::Surface({
                         .color = p.selected ? kAccentColor : ui::Colors::transparent,
                         .elevation = p.selected ? 1.0 : 0.0,
                         .borderRadius = ui::BorderRadius::circular(6),
                         .child = ui::make<ui::InkWell>(ui::InkWellProps{
                             .onTap = p.enabled ? p.action : std::function<void()>(),
                             .canRequestFocus = false,
                             .borderRadius = ui::BorderRadius::circular(6),
                             .child = ui::Padding({.padding = ui::EdgeInsets::symmetric(12, 6),
                                                   .child = ui::Text(p.label, {.style = {.fontSize = 13, .color = text}})}),
                         }),
                         .key = p.key,
                     })});
}

struct ToolsItem {
  const char* label;
  const char* icon;
  std::function<ui::IntentRef()> intent;
};

std::vector<MyPopupMenuEntryRef> toolsMenuEntries(ui::BuildContext& context) {
  const ThemeEx& colors = ThemeEx::of(context);
  // The label key doubles as the entry's value. An entry whose intent finds no action from this
  // context is shown disabled. The initialisers run in order, so `.enabled` must stay ahead of
  // `.intent`, which moves the pointer away.
  const auto entry = [&](const char* label, const char* icon, ui::IntentRef intent) -> MyPopupMenuEntryRef {
    return std::make_shared<const MyPopupMenuItem>(MyPopupMenuItemProps{
        .child = ui::Row({.mainAxisSize = ui::MainAxisSize::min,
                          .spacing = 8,
                          .children = {SimpleSVGIcon(icon, 16, colors.textColor), ui::Text(shellText(&context, label))}}),
        .value = std::any(std::string(label)),
        .enabled = findAction(*intent, &context) != nullptr,
        .intent = std::move(intent)});
  };
  const auto divider = [] { return std::make_shared<const MyPopupMenuDivider>(16); };
  return {
      entry("toolOrganizer", "common-file-module-alternate", std::make_shared<ToolToggleOrganizerIntent>()),
      divider(),
      entry("toolCompress", "zip-file-compress", std::make_shared<CompressIntent>()),
      entry("toolChangePassword", "lock-1", std::make_shared<ChangePasswordIntent>()),
      divider(),
      entry("toolMerge", "diagram-merge-down", std::make_shared<ToolMergeIntent>()),
      entry("toolSplit", "layers", std::make_shared<ToolSplitIntent>()),
  };
}

class TitlebarState final : public ui::State<Titlebar> {
  void initState() override {
    // Stands in for the searcher's focus node when there is no searcher, and cannot take focus, so
    // an idle field leaves the keyboard where it is.
    _placeholderFocusNode = std::make_unique<ui::FocusNode>(
        ui::FocusNodeOptions{.debugLabel = "TitlebarSearchPlaceholder", .canRequestFocus = false});
    // The width is recomputed on a notification, not in build, so a change to one of the
    // conditions in updateSearchWidth has to reach this listener or setShowingSearchHistory to be
    // seen.
    _subscription = band().listen([this] { setState([this] { updateSearchWidth(); }); });
    updateSearchWidth();
  }

  // Clears the flag because a history coroutine may still be suspended; the subscription captures
  // this state and ends with it.
  void dispose() override {
    *_alive = false;
    _subscription.cancel();
  }

  TopBand& band() const { return widget().band; }

  // Without an enabled band and a workspace the field is narrow whatever the flags say. Otherwise
  // any one of three conditions widens it: the history is showing, the search field has focus, or
  // the search is visible on a loaded document. A visible search without focus on a document still
  // loading stays narrow. This only stores the value, so callers after initState wrap it in
  // setState.
  void updateSearchWidth() {
    Workspace* document = band().workspace();
    bool wide = false;
    if (band().enabled() && document) {
      Searcher& searcher = document->searcher();
      wide = _showingSearchHistory || searcher.focusNode().hasFocus() || (searcher.visible() && document->isLoaded());
    }
    _searchTextFieldWidth = wide ? Titlebar::kWideSearchWidth : Titlebar::kSearchWidth;
  }

  // The flag is stored first because updateSearchWidth reads it; both change in one setState, so a
  // single rebuild starts the width animation.
  void setShowingSearchHistory(bool showing) {
    setState([&] {
      _showingSearchHistory = showing;
      updateSearchWidth();
    });
  }

  // The stored queries under the search icon; choosing one searches the selected document again.
  static ui::Future<void> showSearchHistory(TitlebarState* self, std::shared_ptr<bool> alive, ui::BuildContext* anchor) {
    // Set before the first wait, so the field can widen while the history loads and stay wide
    // while the menu is open.
    self->setShowingSearchHistory(true);
    SearchHistoryManager& history = searchHistoryManager();
    try {
      // A failed load is logged and not passed on: the menu can still open with whatever items the
      // history holds, perhaps none.
      co_await history.ensureLoaded();
    } catch (const std::exception& e) {
      Logger::warn(std::string("[titlebar] search history not loaded: ") + e.what());
    }
    // The state may have been disposed during the wait. `alive` is the coroutine's own shared
    // pointer and can be read even then; `self` must not be touched until it has been checked.
    if (!*alive) co_return;
    std::any chosen;
    // The title bar may have been hidden during the load. No menu opens then, `chosen` stays
    // empty, and control falls through to the reset at the end.
    if (self->band().titlebarVisible()) {
      chosen = co_await MyPopupMenu::show(*anchor, self->searchHistoryEntries(history.items()), "search_history",
                                          {.elevation = 10, .positionAlignment = MyPopupMenuPositionAlignment::bottomCenter});
      if (!*alive) co_return;
    }
    // The pointer form of any_cast gives null for an empty value or another type instead of
    // throwing, so a result without a string does nothing here.
    if (const auto* value = std::any_cast<std::string>(&chosen)) {
      // The clearing entry is told from a query by its value alone, so this test comes before the
      // search.
      if (*value == Titlebar::kClearSearchHistory) {
        history.clear();
      } else if (Workspace* document = self->band().workspace()) {
        // The workspace is fetched after the menu closes, so the query goes to the document
        // selected at that moment, not the one selected when the icon was tapped.
        document->searcher().start(*value);
      }
    }
    // Both early returns skip this, since by then there is no state to rebuild.
    self->setShowingSearchHistory(false);
  }

  // Keeps the order of `queries`, each entry carrying its query as the value that
  // showSearchHistory gets back. Two queries give four entries with the divider and the clearing
  // entry; an empty list gives three, the first a disabled text without a value.
  std::vector<MyPopupMenuEntryRef> searchHistoryEntries(const std::vector<std::string>& queries) {
    const ThemeEx& colors = ThemeEx::of(context());
    std::vector<MyPopupMenuEntryRef> entries;
    for (const auto& query : queries) {
      entries.push_back(std::make_shared<const MyPopupMenuItem>(
          MyPopupMenuItemProps{.child = ui::Text(query, {.maxLines = 1}), .value = std::any(query)}));
    }
    if (queries.empty()) {
      entries.push_back(std::make_shared<const MyPopupMenuItem>(MyPopupMenuItemProps{
          .child = ui::Text("( " + shellText(&context(), "empty") + " )", {.style = {.color = colors.hintTextColor}}),
          .enabled = false}));
    }
    entries.push_back(std::make_shared<const MyPopupMenuDivider>(16));
    entries.push_back(std::make_shared<const MyPopupMenuItem>(MyPopupMenuItemProps{
        .child = ui::Text(shellText(&context(), "clearSearchHistory")),
        .value = std::any(std::string(Titlebar::kClearSearchHistory))}));
    return entries;
  }

  // Checks the band again because it may have changed since the button was built. `shown` is the
  // displayed text, so the traced name varies with what shellText returns.
  void pressMode(ModeLabel label, const std::string& shown) {
    Workspace* document = band().workspace();
    if (!document || !band().enabled()) return;
    TRACE_BUTTON("titlebar_mode_" + shown);
    Editor& editor = document->editor();
    editor.toggleMode(editor.labelToMode(label));
    document->activeArena();
  }

  // `selected` reads the document only while the band is enabled, so the code relies on an enabled
  // band having a workspace. The action captures `shown` by value because it outlives this call.
  ui::WidgetRef modeButton(ui::BuildContext& context, ModeLabel label, const char* textKey, const char* key) {
    const bool enabled = band().enabled();
    Workspace* document = band().workspace();
    const std::string shown = shellText(&context, textKey);
    return MiddleButton(context, {.label = shown,
                                  .enabled = enabled,
                                  .selected = enabled && document->editor().mode().label() == label,
                                  .action = [this, label, shown] { pressMode(label, shown); },
                                  .key = ui::ValueKey(std::string(key))});
  }

  ui::WidgetRef toolsButton() {
    // Its "Edit Pages..." also leaves the page organizer, so the menu opens while the organizer shows.
    const Workspace* document = band().workspace();
    // Follows the editor's own success, not the band's enabled state as the mode buttons do;
    // without a document it is false.
    const bool enabled = document && document->editorSucceeded();
    // The builder supplies a context at the button, so the menu is anchored there and not at the
    // whole title bar.
    return ui::Builder({.builder = [this, enabled](ui::BuildContext& anchor) {
      return MiddleButton(anchor, {.label = shellText(&anchor, "tools"),
                                   .enabled = enabled,
                                   .selected = false,
                                   .action = [&anchor] {
                                     // The entries are built at the tap, so their enabled state
                                     // reflects the actions found at that moment.
                                     ui::unawaited(MyPopupMenu::show(anchor, toolsMenuEntries(anchor), "tools",
                                                                     {.elevation = 10,
                                                                      .positionAlignment = MyPopupMenuPositionAlignment::bottomCenter}));
                                   },
                                   .key = ui::ValueKey(std::string("Tools"))});
    }});
  }

  // Relies on the same rule as modeButton: the callback uses the document without a test because
  // an enabled band has one. When disabled, the button gets an empty function.
  ui::WidgetRef sidebarToggle(ui::BuildContext&) {
    const bool enabled = band().enabled();
    Workspace* document = band().workspace();
    return ui::make<MyIconButton>(MyIconButtonProps{
        .icon = ui::make<SVGIcon>(SVGIconProps{.name = "sidebar", .enabled = enabled, .active = band().sidebarVisible()}),
        .padding = TopBand::buttonPadding(),
        .onPressed = enabled ? std::function<void()>([document] { document->sidebar().toggle(); }) : std::function<void()>(),
        .debugLabel = "ToggleSidebar",
        .key = ui::ValueKey(std::string("ToggleSidebar"))});
  }

  ui::WidgetRef searchField(ui::BuildContext& context) {
    const ThemeEx& colors = ThemeEx::of(context);
    const bool enabled = band().enabled();
    // One null test covers the whole field: with the band disabled or no workspace, `searcher` is
    // null, the field is disabled and uses the placeholder controller and focus node, and its
    // close and submit callbacks do nothing.
    Workspace* document = enabled ? band().workspace() : nullptr;
    Searcher* searcher = document ? &document->searcher() : nullptr;
    ui::WidgetRef icon = ui::Builder({.builder = [this](ui::BuildContext& anchor) {
      return ui::GestureDetector({.onTap =
                                      [this, &anchor] {
                                        // Hands over a copy of the `_alive` pointer, not the bare
                                        // flag, so the flag outlives this state for as long as the
                                        // coroutine needs it.
                                        if (band().enabled()) ui::unawaited(showSearchHistory(this, _alive, &anchor));
                                      },
                                  .behavior = ui::HitTestBehavior::opaque,
                                  .child = ui::Padding({.padding = ui::EdgeInsets{.right = 2},
                                                        .child = SimpleSVGIcon("search", 16)}),
                                  .key = ui::ValueKey(std::string("SearchHistory"))});
    }});
    const ui::TextStyle style{.fontSize = 13, .color = colors.textColor};
    // A rebuild with a new width makes the container move to it over 200 ms, so the state only has
    // to store the target.
    return ui::AnimatedContainer({
        .width = _searchTextFieldWidth,
        .height = kSearchHeight,
        .duration = kSearchWidthAnimation,
        .child = ui::make<MySearchTextField>(MySearchTextFieldProps{
            .controller = searcher ? &searcher->textController() : &_placeholderController,
            .style = style,
            .placeholder = shellText(&context, "search"),
            .placeholderStyle = {.fontSize = 13},
            .backgroundColor = colors.fieldColor,
            .prefix = std::move(icon),
            .onSuffixTap = [searcher] {
              if (searcher) searcher->close();
            },
            .focusNode = searcher ? &searcher->focusNode() : _placeholderFocusNode.get(),
            // The document keeps the keyboard: a field that took it on its own would swallow the
            // document's keys (Page Down, the arrows) once the tab loads.
            .autofocus = false,
            .onSubmitted = [searcher](const std::string& text) {
              if (searcher) searcher->start(text);
            },
            .enabled = searcher != nullptr,
            .key = ui::ValueKey(std::string("TitlebarSearch"))}),
    });
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    const ThemeData& theme = Theme::of(context);
    const ThemeEx& colors = ThemeEx::of(context);
    TopBand& band = this->band();
    // Unlike a fixed spacer, a gap holds no drag area.
    const auto gap = [](double width) { return ui::SizedBox({.width = width}); };
    const auto fixedSpacer = [this](double width) {
      return ui::SizedBox({.width = width, .child = _drag.draggableSpacer()});
    };
    // The two Expanded spacers share the free room on either side of the mode and tools buttons.
    // While the tab bar is visible, the animated spacer before the mode buttons opens to the
    // new-tab button's width; otherwise it closes to 0.
    std::vector<ui::WidgetRef> row{
        fixedSpacer(band.fullScreen() ? Titlebar::kFullScreenInset : Titlebar::kTrafficLightsWidth),
        gap(0),  // the application menu button: the menu bar holds the application menu here
        sidebarToggle(context),
        gap(kGap),
        ui::make<ViewOptionsButton>(band),
        ui::Expanded({.child = _drag.draggableSpacer()}),
        ui::AnimatedContainer({.width = band.isTabbarVisible() ? TopBand::kNewTabButtonWidth : 0.0,
                               .duration = TopBand::kAnimationDuration,
                               .child = _drag.draggableSpacer()}),
        modeButton(context, ModeLabel::annotation, "annotate", "AnnotateMode"),
        gap(kGap),
        modeButton(context, ModeLabel::content, "edit", "EditMode"),
        gap(kGap),
        toolsButton(),
        ui::Expanded({.child = _drag.draggableSpacer()}),
        band.newTabButtonForTitlebar(_drag.draggableSpacer()),
        searchField(context),
        gap(4),
        fixedSpacer(Titlebar::kWindowButtonsWidth),
    };
    std::optional<ui::Border> divider;
    // Only the light theme draws the line under the bar; otherwise `divider` stays empty.
    if (theme.brightness == ui::Brightness::light) divider = ui::Border{.bottom = ui::BorderSide{colors.borderColor, 0.5}};
    return ui::DecoratedBox({.decoration = {.color = colors.titlebarColor, .border = divider},
                             .child = ui::Padding({.padding = ui::EdgeInsets::symmetric(4, 0),
                                                   .child = ui::Row({.crossAxisAlignment = ui::CrossAxisAlignment::center,
                                                                     .children = std::move(row)})})});
  }

  double _searchTextFieldWidth = Titlebar::kSearchWidth;
  // True from the start of showSearchHistory to its end; keeps the field wide even when the search
  // field itself has no focus.
  bool _showingSearchHistory = false;
  // Backs the text field when there is no searcher, so the field has a controller in either case.
  ui::TextEditingController _placeholderController;
  std::unique_ptr<ui::FocusNode> _placeholderFocusNode;
  WindowDragMixin _drag;
  ui::Subscription _subscription;
  // Shared with running history coroutines, which may outlive this object; false once dispose has
  // run.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<ui::StateBase> Titlebar::createState() const { return std::make_unique<TitlebarState>(); }

}  // namespace vellora
