/*
 * Builds the home tab's widgets: a column of modes beside a stack of mode pages, and the start
 * page with its two buttons and recent files. A tap on a mode switches the HomeTab, and
 * onTabUpdated() rebuilds the view from it, so the tab rather than the widget holds the active
 * mode. The start page reads the history asynchronously, asks the thumbnail service for the first
 * page of each file and rebuilds as pictures change. Documents are opened and created through
 * intents dispatched with the page's own context. Because the history can answer after the page is
 * gone, loading checks a shared flag once its wait ends.
 */
#include "app/home/home_views.h"

#include <algorithm>
#include <filesystem>

#include "app/actions/intent_dispatch.h"
#include "app/menu/intents.h"
#include "app/theme/svg_icon.h"
#include "app/controls/my_button.h"
#include "app/home/home_tab.h"
#include "app/controls/shell_texts.h"
#include "app/pdf/thumb_service.h"
#include "app/tabs/tab_bound.h"
#include "app/theme/theme_data.h"
#include "app/theme/theme_ex.h"
#include "app/trace/tracer.h"
#include "app/window/application_window.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/image.h"
#include "toolkit/widgets/pointer_widgets.h"
#include "toolkit/widgets/scroll_view.h"
#include "toolkit/widgets/text.h"

namespace vellora {
namespace {

// List, gap and page make a centred row of 160 + 24 + 600 = 784.
constexpr double kModeListWidth = 160;
// Also the width of the recents panel, which therefore spans its page from edge to edge.
constexpr double kModePageWidth = 600;
// Pause between a tap on a recent card and the intent that opens the document.
constexpr auto kCardTapDelay = std::chrono::milliseconds(200);

std::string textOf(ui::BuildContext& context, std::string_view key) { return shellText(&context, key); }

std::string upperCase(std::string text) {
  // The unsigned char parameter matters: toupper() is undefined for negative values, and a plain
  // char may be negative for bytes of non-ASCII text. The change is made byte by byte, so the
  // length stays the same.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// One entry of the mode list: the mode's icon and label, highlighted while it is the active mode.
ui::WidgetRef modeEntry(ui::BuildContext& context, const HomeMode& mode, bool active, std::function<void()> onTap) {
  const ThemeEx& ex = ThemeEx::of(context);
  // White is for the label and icon on the active fill; the other entries have no fill and take
  // the theme's text colour.
  const ui::Color color = active ? ui::Color(0xFFFFFFFF) : ex.textColor;
  ui::WidgetRef row = ui::Container({
      .padding = ui::EdgeInsets::symmetric(12, 0),
      .decoration = ui::BoxDecoration{.color = active ? std::optional(MyButton::kActiveColor) : std::nullopt,
                                      .borderRadius = ui::BorderRadius::circular(6)},
      .height = 32,
      .child = ui::Row({.spacing = 8,
                        .children = {SimpleSVGIcon(mode.icon, 16, color),
                                     ui::Expanded({.child = ui::Text(textOf(context, mode.labelKey),
                                                                     {.style = {.fontSize = 13, .color = color},
                                                                      .overflow = ui::TextOverflow::ellipsis,
                                                                      .maxLines = 1})})}}),
      .key = ui::ValueKey("HomeMode/" + mode.id),
  });
  // The active entry gets an empty callback, so tapping the mode already shown does not switch
  // again.
  return ui::GestureDetector({.onTap = active ? std::function<void()>() : std::move(onTap), .child = std::move(row)});
}

// Carries the tab twice: the base class binds to it for updates, while `home` keeps the HomeTab
// type that the state needs for the active mode.
class HomeTabContents final : public TabBoundWidget {
public:
  // The base is initialised before the member, so it takes `tab` before the move empties it.
  explicit HomeTabContents(std::shared_ptr<HomeTab> tab) : TabBoundWidget(tab), home(std::move(tab)) {}
  const std::shared_ptr<HomeTab> home;
  std::unique_ptr<ui::StateBase> createState() const override;
};

// Keeps one widget per mode for its whole life and picks the visible one by index. _pages follows
// the order of homeModes(), and the active mode's index() is compared with positions in both, so
// the three must agree.
class HomeTabContentsState final : public TabBoundState<HomeTabContents> {
  void initState() override {
    TabBoundState::initState();
    // Starting from the current mode means that the first update without a switch is not traced as
    // a page change.
    _shownMode = widget().home->activeMode().id;
    // contents() is called once per mode here, not in build(), so later builds pass the same page
    // widgets on instead of making new ones.
    for (const auto& mode : homeModes()) _pages.push_back(mode.contents());
  }

  void onTabUpdated() override {
    TabBoundState::onTabUpdated();
    if (!mounted()) return;
    // The rebuild is requested for each update of a mounted tab; the early return inside the
    // callback skips just the trace when the mode is unchanged.
    setState([&] {
      const std::string& mode = widget().home->activeMode().id;
      if (mode == _shownMode) return;
      _shownMode = mode;
      TRACE_PAGE("/home/" + mode);
    });
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    HomeTab& home = *widget().home;
    const int active = home.activeMode().index();
    std::vector<ui::WidgetRef> entries;
    const auto& modes = homeModes();
    for (std::size_t i = 0; i < modes.size(); ++i) {
      // Copied for the closure below, which runs long after the loop variable is gone.
      const int index = static_cast<int>(i);
      // The tap closure holds the tab weakly, so it adds no owner, and a tap after the tab has
      // gone does nothing.
      std::weak_ptr<HomeTab> tab = widget().home;
      entries.push_back(modeEntry(context, modes[i], index == active, [tab, index] {
        if (auto home = tab.lock()) home->switchModeWithIndex(index);
      }));
      // A thin line sets the first mode apart from the ones after it. It is an extra child of the
      // column, so positions in `entries` are one ahead of mode indices from the second mode on.
      if (i == 0) entries.push_back(ui::Container({.color = ThemeEx::of(context).borderColor,
                                                   .height = 1,
                                                   .margin = ui::EdgeInsets::symmetric(0, 8)}));
    }
    // Every mode's page stays built; only the active one shows, and only it may take the keyboard
    // (a hidden page's password field would otherwise catch every key of the Home view).
    std::vector<ui::WidgetRef> pages;
    for (std::size_t i = 0; i < _pages.size(); ++i) {
      const bool shown = static_cast<int>(i) == active;
      // The key is the mode's index, which ties each slot of the stack to its page across rebuilds
      // while `offstage` and the focus flag change.
      pages.push_back(ui::Offstage({.offstage = !shown,
                                    .child = ui::Focus({.canRequestFocus = false,
                                                        .skipTraversal = true,
                                                        .descendantsAreFocusable = shown,
                                                        .debugLabel = "HomeModePage",
                                                        .child = _pages[i]}),
                                    .key = ui::ValueKey(static_cast<int>(i))}));
    }
    // Both columns start at the same top edge, 40 below the top of the tab. The pages sit in an
    // expanding stack, so each is given the full page area whichever one shows.
    return ui::Padding({
        .padding = ui::EdgeInsets::fromLTRB(0, 40, 0, 0),
        .child = ui::Row({
            .mainAxisAlignment = ui::MainAxisAlignment::center,
            .crossAxisAlignment = ui::CrossAxisAlignment::start,
            .children = {ui::SizedBox({.width = kModeListWidth,
                                       .child = ui::Column({.mainAxisSize = ui::MainAxisSize::min,
                                                            .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                            .spacing = 4,
                                                            .children = std::move(entries)})}),
                         ui::SizedBox({.width = 24}),
                         ui::SizedBox({.width = kModePageWidth,
                                       .child = ui::Stack({.fit = ui::StackFit::expand,
                                                           .children = std::move(pages),
                                                           .key = ui::ValueKey(std::string("HomeModePages"))})})},
        }),
    });
  }

  // Id of the mode last traced or first shown; build() does not read it but asks the tab.
  std::string _shownMode;
  // One page per mode, in the order of homeModes(), filled in initState().
  std::vector<ui::WidgetRef> _pages;
};

std::unique_ptr<ui::StateBase> HomeTabContents::createState() const { return std::make_unique<HomeTabContentsState>(); }

// The Home view: Open and New, and the recently opened files with their first pages.
class DefaultModeContentsWidget final : public ui::StatefulWidget {
public:
  std::unique_ptr<ui::StateBase> createState() const override;
};

// Owns the thumbnails of the recent files and the subscriptions to them. The view has no separate
// loading state: until the history has answered, _thumbnails is empty and build() shows the
// buttons alone.
class DefaultModeContentsState final : public ui::State<DefaultModeContentsWidget> {
  // Nobody waits for the load; it reports its result through setState(). The flag is passed as a
  // copy of the shared pointer, so the coroutine can still read it after this state is destroyed.
  void initState() override { ui::unawaited(loadRecents(this, _alive)); }

  // The flag is lowered first, so that a load still waiting for the history stops when it resumes,
  // then the listeners that point at this state are dropped.
  void dispose() override {
    *_alive = false;
    releaseThumbnails();
  }

  // Fills _thumbnails from the history, one entry per item in the order the history gives. It is
  // static with an explicit `self` because the state may be gone after the wait, and `alive` has
  // to live in the coroutine itself.
  static ui::Future<void> loadRecents(DefaultModeContentsState* self, std::shared_ptr<bool> alive) {
    self->releaseThumbnails();
    ApplicationWindow& window = win();
    HistoryManager* history = window.historyManager();
    // Without a history manager the page stays with its buttons and no panel.
    if (!history) co_return;
    std::vector<HistoryItem>* items = co_await history->all();
    // The order of the tests matters: `self` may be dangling once the flag is false, so mounted()
    // must not be called before the flag is checked.
    if (!*alive || !self->mounted()) co_return;
    const bool dark = window.currentBrightness() == ui::Brightness::dark;
    for (const HistoryItem& item : *items) {
      // Through the service, so that a long list loads a few at a time and a file the host never
      // answers for still ends with its placeholder.
      ThumbDataPtr thumbnail = thumbService().get(dark, URI(item.url), 0, true);
      // The listener captures a bare `self`, so the subscription must not outlive the state;
      // dispose() clears it through releaseThumbnails().
      self->_thumbnailSubscriptions.push_back(thumbnail->listen([self] {
        if (self->mounted()) self->setState({});
      }));
      self->_thumbnails.push_back(std::move(thumbnail));
    }
    // One rebuild after the loop brings in the whole list, including cards whose pictures have yet
    // to arrive.
    self->setState({});
  }

  // Subscriptions go first, while the thumbnails they listen to are still held here.
  void releaseThumbnails() {
    _thumbnailSubscriptions.clear();
    _thumbnails.clear();
  }

  // Drops the cards before the stored history, so the rebuild finds _thumbnails empty and leaves
  // out the whole panel, header included. With no history manager the cards still disappear.
  void clearRecents() {
    releaseThumbnails();
    if (HistoryManager* history = win().historyManager()) history->clear();
    setState({});
  }

  // One recent file as a picture over its name. An image that has not arrived or could not be made
  // leaves the frame empty, but its fixed height keeps the names in a row aligned.
  ui::WidgetRef card(ui::BuildContext& context, const ThumbData& thumbnail) {
    const ThemeEx& ex = ThemeEx::of(context);
    // A copy, since the tap closure and its timer use the path after this call has returned.
    const std::string path = thumbnail.source().url;
    const ui::Image image = thumbnail.image();
    ui::WidgetRef picture = image ? ui::ImageView({.image = image, .fit = ui::BoxFit::contain}) : ui::SizedBox({});
    ui::WidgetRef frame = ui::Container({
        .decoration = ui::BoxDecoration{.color = ex.thumbnailColor,
                                        .boxShadow = {ui::BoxShadow{.color = ui::Color(0x33000000),
                                                                    .offset = {0, 1},
                                                                    .blurRadius = 3}}},
        .height = 176,
        .child = std::move(picture),
    });
    return ui::GestureDetector({
        .onTap =
            [this, path, alive = std::weak_ptr<bool>(_alive)] {
              ui::EventLoop::require().addTimer(kCardTapDelay, [this, path, alive] {
                // At least 200 ms have passed since the tap, and the view may have left the tree
                // meanwhile; an unmounted view opens nothing, as the intent is dispatched with its
                // context.
                if (alive.expired() || !mounted()) return;
                dispatchIntent(std::make_shared<DocumentOpenIntent>(std::vector<std::string>{path},
                                                                    "/home/default/recents"),
                               &this->context());
              });
            },
        .child = ui::Column({
            .mainAxisSize = ui::MainAxisSize::min,
            .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
            .spacing = 8,
            .children = {std::move(frame),
                         ui::Text(std::filesystem::path(path).stem().string(),
                                  {.style = {.fontSize = 12, .color = ex.textColor},
                                   .textAlign = ui::TextAlign::center,
                                   .softWrap = false,
                                   .overflow = ui::TextOverflow::ellipsis,
                                   .maxLines = 1})},
        }),
        .key = ui::ValueKey("RecentCard/" + path),
    });
  }

  // Header with the clear button over a grid of cards. build() calls this when there is at least
  // one thumbnail and wraps it in Expanded, which gives the inner Expanded grid a bounded height.
  ui::WidgetRef recentsPanel(ui::BuildContext& context) {
    const ThemeEx& ex = ThemeEx::of(context);
    const bool dark = win().currentBrightness() == ui::Brightness::dark;
    // Passing the brightness on at each build lets the pictures follow a theme change without
    // loading the history again.
    for (const auto& thumbnail : _thumbnails) thumbnail->setIsDark(dark);
    ui::WidgetRef header = ui::Padding({
        .padding = ui::EdgeInsets::symmetric(16, 8),
        .child = ui::Row({.children = {ui::Expanded({.child = ui::Text(upperCase(textOf(context, "recents")),
                                                                       {.style = {.fontSize = 12,
                                                                                  .fontWeight = ui::FontWeight::w600,
                                                                                  .color = ex.secondaryTextColor}})}),
                                       ui::make<MyIconButton>(MyIconButtonProps{
                                           .icon = SimpleSVGIcon("bin-1", 16),
                                           .constraints = ui::BoxConstraints::tight({32, 32}),
                                           .borderRadius = ui::BorderRadius::circular(16),
                                           .onPressed = [this] { clearRecents(); },
                                           .debugLabel = "home_clear_recents",
                                           .key = ui::ValueKey(std::string("ClearRecents")),
                                       })}}),
    });
    // The 16 padding on both sides leaves 600 - 32 = 568 for the grid. Three columns would be
    // about 179 wide, over the limit of 136, so four columns of 130 with three gaps of 16 fill it.
    // Of the 248 height a card uses 176 for the frame and 8 for spacing, leaving 64 for the name.
    ui::WidgetRef grid = ui::GridView({
        .itemCount = static_cast<int>(_thumbnails.size()),
        .maxCrossAxisExtent = 136,
        .crossAxisSpacing = 16,
        .mainAxisSpacing = 8,
        .mainAxisExtent = 248,
        .itemBuilder = [this](ui::BuildContext& itemContext, int index) {
          return card(itemContext, *_thumbnails[static_cast<std::size_t>(index)]);
        },
    });
    return ui::Container({
        .decoration = ui::BoxDecoration{.color = ex.panelColor,
                                        .borderRadius = ui::BorderRadius::vertical({}, ui::Radius::circular(8))},
        .width = kModePageWidth,
        .child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                             .children = {std::move(header),
                                          ui::Expanded({.child = ui::Padding({.padding = ui::EdgeInsets::all(16),
                                                                              .child = std::move(grid)})})}}),
        .key = ui::ValueKey(std::string("Recents")),
    });
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    ui::WidgetRef buttons = ui::Row({
        .mainAxisAlignment = ui::MainAxisAlignment::center,
        .children = {ui::make<MyButton>(MyButtonProps{
                         .onPressed =
                             [this] {
                               dispatchIntent(std::make_shared<DocumentChooseFilesIntent>("btn: Home/Open"), &this->context());
                             },
                         .active = true,
                         .debugLabel = "home_open_doc",
                         .height = 48,
                         .icon = "folder-open",
                         .iconSize = 20,
                         .label = textOf(context, "open"),
                         .vertical = false,
                         .width = 108,
                         .key = ui::ValueKey(std::string("HomeOpen")),
                     }),
                     ui::make<MyButton>(MyButtonProps{
                         .onPressed =
                             [this] {
                               TRACE_BUTTON("new");
                               dispatchIntent(std::make_shared<DocumentNewEmptyIntent>(), &this->context());
                             },
                         .debugLabel = "home_new_doc",
                         .height = 48,
                         .icon = "common-file-add",
                         .iconSize = 20,
                         .label = textOf(context, "newDoc"),
                         .vertical = false,
                         .width = 108,
                         .key = ui::ValueKey(std::string("HomeNew")),
                     })},
    });
    // The buttons and the gap below them are there in any case; the panel is added as a third
    // child.
    std::vector<ui::WidgetRef> column{std::move(buttons), ui::SizedBox({.height = 24})};
    // An empty list leaves the panel out, so there is neither a bare header nor a clear button
    // with nothing to clear.
    if (!_thumbnails.empty()) column.push_back(ui::Expanded({.child = recentsPanel(context)}));
    return ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::center, .children = std::move(column)});
  }

  // Index i is card i of the grid.
  std::vector<ThumbDataPtr> _thumbnails;
  // Declared after the thumbnails, so it is destroyed before them, the same order as in
  // releaseThumbnails().
  std::vector<ui::Subscription> _thumbnailSubscriptions;
  // True until dispose(). It is shared so that a waiting load can read it when the state no longer
  // exists.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

std::unique_ptr<ui::StateBase> DefaultModeContentsWidget::createState() const {
  return std::make_unique<DefaultModeContentsState>();
}

}  // namespace

ui::WidgetRef HomeTabContentsContainer(std::shared_ptr<HomeTab> tab) { return ui::make<HomeTabContents>(std::move(tab)); }

ui::WidgetRef DefaultModeContents() { return ui::make<DefaultModeContentsWidget>(); }

ui::WidgetRef HomeToolPage(const HomeMode& mode) {
  // The label follows the window's language from the view's own context.
  struct Title final : ui::StatelessWidget {
    explicit Title(std::string key) : labelKey(std::move(key)) {}
    // A copy of the key, so the page does not depend on the mode object it was made from.
    const std::string labelKey;
    ui::WidgetRef build(ui::BuildContext& context) const override {
      return ui::Align({.alignment = ui::Alignment::topCenter(),
                        .child = ui::Text(textOf(context, labelKey),
                                          {.style = {.fontSize = 20,
                                                     .fontWeight = ui::FontWeight::w600,
                                                     .color = ThemeEx::of(context).titleTextColor}})});
    }
  };
  return ui::make<Title>(mode.labelKey);
}

}  // namespace vellora
