/*
 * Draws one tab of the strip and turns pointer input on it into calls on the tab model. The state
 * object listens to its tab and rebuilds when the tab notifies; title and selection are read
 * afresh from the tab in each build, while the hover flag lives in the state and decides whether
 * the close button exists. A secondary click builds the menu data from the static method and pairs
 * it with an action map made on the spot. Both sides are matched by intent type, so an entry added
 * to the menu needs an action in that map.
 */
#include "app/tabs/tab_view.h"

#include "app/menu/intents.h"
#include "app/theme/svg_icon.h"
#include "app/controls/my_button.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localizations_widget.h"
#include "app/tabs/window_scope.h"
#include "app/tabs/document_tab.h"
#include "app/controls/shell_texts.h"
#include "app/tabs/tab_model.h"
#include "app/theme/theme_data.h"
#include "app/theme/theme_ex.h"
#include "app/window/application_window.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_widgets.h"
#include "toolkit/widgets/text.h"

namespace vellora {
namespace {

// With no localizations at hand the text comes from the shell's own lookup, so a menu can be built
// without a localized context.
std::string menuText(const AppLocalizations* localizations, std::string_view key) {
  return localizations ? std::string(localizations->getString(key)) : shellText(nullptr, key);
}

class TabViewState final : public ui::State<TabView> {
  void initState() override { subscribe(); }
  void didUpdateWidget(const TabView& old) override {
    // The state outlives the widget it was made for. When the strip hands this position another
    // tab object, the subscription has to move, or the view would go on following the old tab.
    if (old.tab != widget().tab) subscribe();
  }
  void dispose() override { _subscription.cancel(); }

  void subscribe() {
    // Assigning to the one field replaces the previous subscription. The change passed to setState
    // is empty because build reads the tab directly; the mounted check drops a notification that
    // comes while the state is out of the tree.
    _subscription = widget().tab->listen([this] {
      if (mounted()) setState({});
    });
  }

  // A model given to the widget wins over the window's. Callers must check for null, and a view
  // without its own model needs a window scope above it, since the lookup throws otherwise.
  TabModel* model() { return widget().model ? widget().model : tabModelOf(context()); }

  // During a drag or a list animation the flag keeps its value.
  void setHovered(bool hovered) {
    TabModel* tabs = model();
    // Without a model there is no drag or animation to ask about, so the event goes through.
    if (tabs && (tabs->controller().dragging() || tabs->controller().isAnimating())) return;
    if (hovered != _hovered) setState([&] { _hovered = hovered; });
  }

  // The menu's commands act on this tab's model directly, so they run wherever the strip is shown;
  // the revealed file is this tab's, whichever tab is selected.
  void showContextMenu(Offset position) {
    TabModel* tabs = model();
    if (!tabs) return;
    const AppLocalizations* texts = AppLocalizations::of(ContextLocalizations(context()));
    NativeMenuData menu = TabView::contextMenu(widget().tab, texts);
    // Adapts an operation without arguments to the callback's signature: the intent is ignored,
    // since the closures already hold the model and tab they need, and the result is an empty
    // value.
    const auto run = [](auto operation) {
      return [operation](const auto&) {
        operation();
        return std::any();
      };
    };
    // The closures copy this reference, so the tab stays alive while the menu is open and the
    // commands keep their target even if the widget is given another tab meanwhile.
    const TabRef tab = widget().tab;
    ui::ActionMap actions{
        ui::actionFor<DocumentShowInFinderIntent>(std::make_shared<ui::CallbackAction<DocumentShowInFinderIntent>>(
            [](const DocumentShowInFinderIntent& intent) {
              // The path travels in the intent and is unset for a tab that is not a document;
              // neither an unset nor an empty path reaches the window.
              if (intent.path && !intent.path->empty()) win().showFileViewer(*intent.path);
              return std::any();
            })),
        ui::actionFor<TabCloseIntent>(
            std::make_shared<ui::CallbackAction<TabCloseIntent>>(run([tabs] { tabs->closeSelectedTab(); }))),
        ui::actionFor<TabCloseOtherTabsIntent>(std::make_shared<ui::CallbackAction<TabCloseOtherTabsIntent>>(
            run([tabs, tab] { ui::unawaited(tabs->closeOthersTabs(tab)); }))),
        ui::actionFor<TabCloseRightTabsIntent>(std::make_shared<ui::CallbackAction<TabCloseRightTabsIntent>>(
            run([tabs, tab] { ui::unawaited(tabs->closeRightTabsOf(tab)); }))),
        ui::actionFor<TabNewIntent>(std::make_shared<ui::CallbackAction<TabNewIntent>>(run([tabs] { tabs->openHome(); }))),
    };
    ui::unawaited(win().popupNativeMenu(&context(), position, std::move(menu), std::move(actions)));
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    const ThemeData& theme = Theme::of(context);
    const ThemeEx& ex = ThemeEx::of(context);
    const TabRef& tab = widget().tab;
    const bool selected = tab->selected();
    // Selection takes precedence over hover, so pointing at the selected tab leaves its fill
    // unchanged.
    const ui::Color fill = selected ? ex.selectedTabColor : (_hovered ? ex.hoveredTabColor : ex.tabbarColor);
    std::optional<ui::Border> divider;
    if (theme.brightness == ui::Brightness::light) {
      // The last tab gets a transparent side of the same 0.5 width instead of no border, so the
      // entries differ in colour alone.
      divider = ui::Border{.right = ui::BorderSide{tab->isLast() ? ui::Color(0x00000000) : ex.borderColor, 0.5}};
    }
    // The title keeps the button's width free on both sides, whether or not the button is shown:
    // it stays centred and does not shift on hover. A 120 wide entry leaves 120 - 2 * 24 = 72 for
    // the text, and a longer title ends in an ellipsis.
    std::vector<ui::WidgetRef> layers{ui::Center({.child = ui::Padding({
                                                      .padding = ui::EdgeInsets::symmetric(kCloseButtonSizeGap, 0),
                                                      .child = ui::Text(tab->title(),
                                                                        {.style = {.fontSize = 12, .color = ex.textColor},
                                                                         .textAlign = ui::TextAlign::center,
                                                                         .softWrap = false,
                                                                         .overflow = ui::TextOverflow::ellipsis,
                                                                         .maxLines = 1}),
                                                  })})};
    if (_hovered) {
      // A weak reference keeps the button's handler from prolonging the tab's life; if the tab is
      // gone by the time of the press, the lock fails and nothing happens.
      std::weak_ptr<TabData> weak = tab;
      layers.push_back(ui::Positioned({
          .right = 0,
          .width = TabView::kCloseButtonSize,
          .height = TabView::kCloseButtonSize,
          .child = ui::make<MyIconButton>(MyIconButtonProps{
              .icon = SimpleSVGIcon("close", 10),
              .onPressed =
                  [this, weak] {
                    TabModel* tabs = model();
                    if (auto tab = weak.lock(); tab && tabs) ui::unawaited(tabs->closeTab(tab));
                  },
              .tooltip = "Click to close this tab",
              .debugLabel = "CloseTab",
              .key = ui::ValueKey(std::string("CloseTab")),
          }),
      }));
    }
    ui::WidgetRef body = ui::AnimatedContainer({
        .decoration = ui::BoxDecoration{.color = fill, .border = divider},
        .duration = widget().duration,
        .child = ui::Stack({.alignment = ui::AlignmentDirectional::centerStart(), .children = std::move(layers)}),
    });
    // The region encloses the whole entry with its close button, so moving from the title onto the
    // button does not end the hover that shows it.
    return ui::MouseRegion({
        .onEnter = [this](const ui::PointerEvent&) { setHovered(true); },
        .onExit = [this](const ui::PointerEvent&) { setHovered(false); },
        .child = ui::GestureDetector({
            .onSecondaryTapUp = [this](const ui::TapUpDetails& details) { showContextMenu(details.globalPosition); },
            .child = std::move(body),
        }),
    });
  }

  static constexpr double kCloseButtonSizeGap = TabView::kCloseButtonSize;
  bool _hovered = false;
  ui::Subscription _subscription;
};

}  // namespace

std::unique_ptr<ui::StateBase> TabView::createState() const { return std::make_unique<TabViewState>(); }

NativeMenuData TabView::contextMenu(const TabRef& tab, const AppLocalizations* localizations) {
  // The cast tells document tabs from others. For another kind the path stays unset and the file
  // entry is disabled but still listed, so the menu has the same layout for each tab.
  auto* document = dynamic_cast<DocumentTab*>(tab.get());
  std::optional<std::string> path;
  if (document) path = document->url();
  return NativeMenuData{
      .strId = "",
      .items = {
          NativeMenuItemData{.label = menuText(localizations, "showFileInFinder"),
                             .intent = std::make_shared<DocumentShowInFinderIntent>(path),
                             .enabled = document != nullptr},
          NativeMenuItemData::divider(),
          NativeMenuItemData{.label = menuText(localizations, "close"), .intent = std::make_shared<TabCloseIntent>()},
          NativeMenuItemData{.label = menuText(localizations, "closeOtherTabs"),
                             .intent = std::make_shared<TabCloseOtherTabsIntent>(tab)},
          NativeMenuItemData{.label = menuText(localizations, "closeTabsToRight"),
                             .intent = std::make_shared<TabCloseRightTabsIntent>(tab)},
          NativeMenuItemData::divider(),
          NativeMenuItemData{.label = menuText(localizations, "newTab"), .intent = std::make_shared<TabNewIntent>()},
      },
  };
}

}  // namespace vellora
