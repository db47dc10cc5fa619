#include "app/l10n/localizations_widget.h"

#include <array>
#include <string_view>

#include "app/base/logger.h"
#include "app/l10n/app_localizations_delegate.h"

namespace vellora {
namespace {

class LocalizationsScopeWidget final : public ui::StatefulWidget {
public:
  explicit LocalizationsScopeWidget(LocalizationsScopeProps p) : props(std::move(p)) {}
  const LocalizationsScopeProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

class LocalizationsScopeState final : public ui::State<LocalizationsScopeWidget> {
  void initState() override { load(); }
  void didUpdateWidget(const LocalizationsScopeWidget& old) override {
    if (old.props.locale != widget().props.locale) load();
  }

  // The scope takes the locale (and its direction) even when no table has its language yet; the
  // texts then stay in the table in use, English at first.
  void load() {
    _locale = widget().props.locale;
    AppLocalizationsDelegate delegate(
        [](std::string_view tag, std::string_view message) { Logger::warn(message, tag); });
    const bool supported = delegate.isSupported(_locale);
    if (!supported) {
      Logger::warn("No text table for " + _locale.toString(), "Localizations");
      if (_table) return;
    }
    auto future = delegate.load(supported ? _locale : Locale("en"));
    if (future.isCompleted() && !future.hasError()) _table = future.get();
  }

  ui::WidgetRef build(ui::BuildContext&) override {
    return ui::make<Localizations>(_locale, _table,
                                   ui::make<Directionality>(textDirectionOf(_locale), widget().props.child));
  }

  Locale _locale;
  std::shared_ptr<const AppLocalizations> _table;
};

std::unique_ptr<ui::StateBase> LocalizationsScopeWidget::createState() const {
  return std::make_unique<LocalizationsScopeState>();
}

}  // namespace

const Localizations* Localizations::maybeOf(ui::BuildContext& context) {
  return context.dependOnInheritedWidgetOfExactType<Localizations>();
}

const void* ContextLocalizations::localizationsOf(std::type_index type) const {
  const Localizations* scope = Localizations::maybeOf(_context);
  if (!scope || type != std::type_index(typeid(AppLocalizations))) return nullptr;
  return scope->table.get();
}

ui::TextDirection Directionality::of(ui::BuildContext& context) {
  const auto* d = context.dependOnInheritedWidgetOfExactType<Directionality>();
  return d ? d->textDirection : ui::TextDirection::ltr;
}

ui::TextDirection textDirectionOf(const Locale& locale) {
  static constexpr std::array<std::string_view, 10> kRightToLeft = {"ar", "he", "fa", "ur", "ps",
                                                                    "yi", "dv", "ckb", "sd", "ug"};
  for (std::string_view language : kRightToLeft)
    if (locale.languageCode() == language) return ui::TextDirection::rtl;
  return ui::TextDirection::ltr;
}

ui::WidgetRef LocalizationsScope(LocalizationsScopeProps props) {
  return std::make_shared<const LocalizationsScopeWidget>(std::move(props));
}

}  // namespace vellora
