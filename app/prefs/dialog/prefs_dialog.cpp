/*
 * Shows the preferences dialog: author name, interface language and three switches, all read from
 * and written to prefs() directly. There is no cancel step: a switch or language choice is stored
 * at once, the author's name on submit or with the Done button. After a change the state rebuilds
 * and reads the preferences again, so the controls show what is stored. The language menu is a
 * coroutine that may outlast the dialog, and a shared flag tells it so. showPrefsDialog opens the
 * dialog in the window's overlay and waits until it closes.
 */
#include "app/prefs/dialog/prefs_dialog.h"

#include <optional>
#include <string>
#include <vector>

#include "app/base/app_context.h"
#include "app/theme/svg_icon.h"
#include "app/controls/my_button.h"
#include "app/controls/my_dialog.h"
#include "app/controls/my_popup_menu.h"
#include "app/l10n/app_languages.h"
#include "app/l10n/localizations_widget.h"
#include "app/prefs/prefs.h"
#include "app/theme/theme_ex.h"
#include "app/window/application_window.h"
#include "toolkit/services/characters.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/localizations.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/overlay.h"
#include "toolkit/widgets/pointer_widgets.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_field.h"
#include "toolkit/widgets/toggles.h"

namespace vellora {

const ui::Key PrefsDialog::authorFieldKey = ui::ValueKey(std::string("prefs_author"));
const ui::Key PrefsDialog::languageKey = ui::ValueKey(std::string("prefs_language"));
const ui::Key PrefsDialog::startupWithLastWindowsKey = ui::ValueKey(std::string("prefs_startupWithLastWindows"));
const ui::Key PrefsDialog::saveWithoutPromptKey = ui::ValueKey(std::string("prefs_saveWithoutPrompt"));
const ui::Key PrefsDialog::alwaysShowTabsKey = ui::ValueKey(std::string("prefs_alwaysShowTabs"));
const ui::Key PrefsDialog::doneKey = ui::ValueKey(std::string("prefs_done"));

namespace {

// One row of the language menu. An empty locale means "follow the system"; the separator row has
// none either and is told apart by its index alone.
struct Language {
  std::string name;
  std::optional<Locale> locale;
};

// Fixed places in _languages, which ensureLanguages must fill in this order. Real languages start
// at index 2.
constexpr std::size_t kFollowSystem = 0;
constexpr std::size_t kSeparator = 1;

class PrefsDialogState final : public ui::State<PrefsDialog> {
  // Fills the field once. Later rebuilds leave the text alone, so what the user is typing survives
  // a click on a switch.
  void initState() override { _authorController.setText(prefs().author()); }

  // Built once, at the first build: the follow-system entry keeps the text it got then.
  void ensureLanguages(const AppLocalizations& t) {
    if (!_languages.empty()) return;
    _languages.push_back({std::string(t.followSystem()), std::nullopt});
    _languages.push_back({"-", std::nullopt});
    for (const AppLanguage& language : appLanguages()) _languages.push_back({std::string(language.name), language.locale});
  }

  // Index of the row to show as chosen. A stored locale that is not in the list shows as
  // follow-system, but the stored value is left as it is.
  std::size_t currentLanguage() const {
    const std::optional<Locale> stored = prefs().locale();
    if (!stored) return kFollowSystem;
    // Starts behind the separator, so the result is never the divider's index.
    for (std::size_t i = kSeparator + 1; i < _languages.size(); ++i) {
      if (_languages[i].locale == stored) return i;
    }
    return kFollowSystem;
  }

  // Typing alone stores nothing; the text reaches the preferences through here, on submit or from
  // done(). The comparison spares a second write when Done follows a submit with the same text.
  void _commitAuthor() {
    const std::string text = _authorController.text();
    if (text != prefs().author()) prefs().setAuthor(text);
  }

  void done() {
    // Stored before the pop, while the controller and this state are certain to exist.
    _commitAuthor();
    if (mounted()) ui::Navigator::pop(context());
  }

  ui::Future<void> chooseLanguage() {
    ui::Element* anchor = _languageAnchor.currentElement();
    // Without a mounted element there is no place to attach the menu to.
    if (!anchor) co_return;
    const std::size_t current = currentLanguage();
    // This reference is used only while the items are built; do not use it after the co_await,
    // when the theme may have been replaced.
    const ThemeEx& colors = ThemeEx::of(*anchor);
    std::vector<MyPopupMenuEntryRef> items;
    for (std::size_t i = 0; i < _languages.size(); ++i) {
      // The divider takes up its own turn of the loop, so the values of the other items remain
      // indexes into _languages.
      if (i == kSeparator) {
        items.push_back(std::make_shared<MyPopupMenuDivider>(16));
        continue;
      }
      const bool isCurrent = i == current;
      std::optional<ui::Color> color;
      if (isCurrent) color = colors.secondaryTextColor;
      // The current language is ticked, greyed and disabled, so picking it again is not possible.
      // The value is a std::size_t, and the any_cast below must name exactly that type.
      items.push_back(std::make_shared<MyPopupMenuItem>(MyPopupMenuItemProps{
          .child = ui::Text(_languages[i].name, {.style = {.color = color}}),
          .value = i,
          .checked = isCurrent,
          .enabled = !isCurrent}));
    }
    // A copy in the coroutine's own frame: while the menu is open the dialog can be closed and
    // this state destroyed, and _alive could then no longer be read through this.
    auto alive = _alive;
    // Temporaries of a co_await expression are not safe with this compiler: the call is made first.
    MyPopupMenuOptions options{.elevation = 10, .positionAlignment = MyPopupMenuPositionAlignment::bottomCenter};
    ui::Future<std::any> menu = MyPopupMenu::show(*anchor, std::move(items), "prefs_locales", options);
    const std::any chosen = co_await std::move(menu);
    // The pointer form of any_cast gives null instead of throwing when the result is empty or of
    // another type, so a menu that returns no choice ends here.
    const auto* index = std::any_cast<std::size_t>(&chosen);
    // The order counts: *alive is tested before mounted(), which needs a living state. The range
    // check protects the lookup below.
    if (!index || !*alive || !mounted() || *index >= _languages.size()) co_return;
    // Compared with the current language anew, since the preference may have changed while the
    // menu was open. Follow-system passes its empty locale on, which currentLanguage later reads
    // as index 0.
    if (*index != currentLanguage()) prefs().setLocale(_languages[*index].locale);
    setState({});
  }

  // The common frame of the rows below the author field. The expanded label takes the free width,
  // which pushes the control to the right edge; a long translation may wrap to a second line.
  ui::WidgetRef section(const std::string& icon, const std::string& label, ui::WidgetRef control) {
    const ThemeData& theme = Theme::of(context());
    return ui::Container({.padding = ui::EdgeInsets::symmetric(12, 8),
                          .decoration = ui::BoxDecoration{.color = theme.colorScheme.surface,
                                                          .borderRadius = ui::BorderRadius::circular(8)},
                          .margin = ui::EdgeInsets::fromLTRB(0, 12, 0, 0),
                          .child = ui::Row({.children = {SimpleSVGIcon(icon, 18), ui::SizedBox({.width = 12}),
                                                         ui::Expanded({.child = ui::Text(label, {.maxLines = 2})}),
                                                         std::move(control)}})});
  }

  // A section whose control is a switch. The switch keeps no state here: value comes from the
  // preferences at each build, and store writes them.
  ui::WidgetRef switchSection(const std::string& icon, const std::string& label, bool value,
                              std::function<void(bool)> store, ui::Key key) {
    const ThemeData& theme = Theme::of(context());
    ui::ToggleColors colors;
    // The theme's own colour for a selected track wins; the general toggle colour is used if it
    // has none.
    colors.active = theme.toggleableTheme.switchTrackSelected.value_or(toggleableActiveColor(theme));
    return section(icon, label,
                   ui::Switch({.value = value,
                               .onChanged = [this, store = std::move(store)](bool on) {
                                 // Stores first, so that the rebuild reads the new value. If
                                 // storing takes the dialog down, the rebuild is skipped.
                                 store(on);
                                 if (mounted()) setState({});
                               },
                               .colors = colors,
                               .key = std::move(key)}));
  }

  // Shows the chosen language and opens the menu on a tap. Opaque hit testing makes the padding
  // and the gap before the arrow respond too. The outer widget carries _languageAnchor, the
  // element chooseLanguage places the menu at, and the inner one the public languageKey.
  ui::WidgetRef languageControl(const ThemeEx& colors) {
    return ui::MouseRegion(
        {.cursor = ui::SystemMouseCursors::click,
         .child = ui::GestureDetector(
             {.onTap = [this] { ui::unawaited(chooseLanguage()); },
              .behavior = ui::HitTestBehavior::opaque,
              .child = ui::Padding({.padding = ui::EdgeInsets::symmetric(4, 4),
                                    .child = ui::Row({.mainAxisSize = ui::MainAxisSize::min,
                                                      .children = {ui::Text(_languages[currentLanguage()].name),
                                                                   ui::SizedBox({.width = 6}),
                                                                   SimpleSVGIcon("arrow-down-1", 10, colors.secondaryTextColor)}})}),
              .key = PrefsDialog::languageKey}),
         .key = _languageAnchor});
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    const AppLocalizations& t = textsOf(context, _fallbackTexts);
    const ThemeEx& colors = ThemeEx::of(context);
    // Must run before languageControl, which indexes _languages without a check.
    ensureLanguages(t);
    // Upper case depends on the language: in Turkish "i" becomes a dotted capital. The Done label
    // is therefore converted with the language code in use.
    std::string locale;
    if (std::optional<ui::Locale> shown = ui::Localizations::maybeLocaleOf(context)) locale = shown->languageCode;
    return ui::Padding(
        {.padding = ui::EdgeInsets::all(PrefsDialog::kMargin),
         .child = ui::Column(
             {.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
              .children = {
                  ui::Row({.children = {SimpleSVGIcon("single-neutral", 18), ui::SizedBox({.width = 12}),
                                        ui::Text(std::string(t.author()) + ":"), ui::SizedBox({.width = 8}),
                                        ui::Expanded({.child = ui::TextField({.controller = &_authorController,
                                                                              .style = {.color = colors.textColor},
                                                                              .autofocus = true,
                                                                              .borderColor = colors.fieldBorderColor,
                                                                              .fillColor = colors.fieldColor,
                                                                              .onSubmitted = [this](const std::string&) {
                                                                                // Submitting stores the name but leaves the dialog
                                                                                // open.
                                                                                _commitAuthor();
                                                                              },
                                                                              .key = PrefsDialog::authorFieldKey})})}}),
                  ui::SizedBox({.height = 4}),
                  section("network-user", std::string(t.language()), languageControl(colors)),
                  switchSection("app-window-two", std::string(t.openWithAllWindowFromLastSession()),
                                prefs().startupWithLastWindows(), [](bool on) { prefs().setStartupWithLastWindows(on); },
                                PrefsDialog::startupWithLastWindowsKey),
                  switchSection("sd-card-check", std::string(t.saveWithoutPromptWhenClosing()), prefs().saveWithoutPrompt(),
                                [](bool on) { prefs().setSaveWithoutPrompt(on); }, PrefsDialog::saveWithoutPromptKey),
                  switchSection("app-window", std::string(t.alwaysShowTabs()), prefs().alwaysShowTabs(),
                                [](bool on) { prefs().setAlwaysShowTabs(on); }, PrefsDialog::alwaysShowTabsKey),
                  ui::Spacer(),
                  ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::end,
                           .children = {ui::make<MyButton>(MyButtonProps{.onPressed = [this] { done(); },
                                                                         .active = true,
                                                                         .debugLabel = "prefs_done",
                                                                         .height = 34,
                                                                         .label = ui::toUpperCase(std::string(t.done()), locale),
                                                                         .outerMargin = {},
                                                                         .width = 68,
                                                                         .key = PrefsDialog::doneKey})}}),
              }})});
  }

  // Tells a chooseLanguage still waiting on its menu that this state must not be used any more.
  void dispose() override { *_alive = false; }

  // A member because the text field holds a pointer to it, and the text has to outlive each
  // rebuilt widget tree.
  ui::TextEditingController _authorController;
  std::vector<Language> _languages;
  ui::GlobalKey _languageAnchor;
  std::unique_ptr<AppLocalizations> _fallbackTexts;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<ui::StateBase> PrefsDialog::createState() const { return std::make_unique<PrefsDialogState>(); }

ui::Future<void> showPrefsDialog() {
  AppContext* state = currentAppContext();
  // Returns without a dialog when there is no window ready to carry one. The order matters, as
  // win() is asked only after hasWindow() has confirmed a window.
  if (!state || !state->hasWindow() || !win().isContextReady()) co_return;
  ShowMyDialogOptions options{.canAutoFocus = false, .height = PrefsDialog::kHeight, .width = PrefsDialog::kWidth};
  // The call is made before the co_await, as in chooseLanguage, so its temporaries are gone before
  // the coroutine suspends.
  ui::Future<std::any> closed = showMyDialog(ui::make<PrefsDialog>(), win().overlay().context(), std::move(options));
  co_await std::move(closed);
}

}  // namespace vellora
