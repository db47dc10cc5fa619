// The localization scope of a subtree, as the toolkit has none: the locale in use, its text
// direction and its text table, loaded when the locale changes. Views reach the table with
// AppLocalizations::of(ContextLocalizations(context)) and the direction with Directionality::of.
#pragma once

#include <memory>

#include "app/l10n/app_localizations.h"
#include "app/l10n/locale.h"
#include "app/l10n/localizations_lookup.h"
#include "toolkit/painting/text_style.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/inherited.h"

namespace vellora {

class Localizations final : public ui::InheritedWidget {
public:
  Localizations(Locale locale, std::shared_ptr<const AppLocalizations> table, ui::WidgetRef child)
      : InheritedWidget(std::move(child)), locale(std::move(locale)), table(std::move(table)) {}
  const Locale locale;
  const std::shared_ptr<const AppLocalizations> table;

  // The nearest scope (registers a dependency), or null.
  static const Localizations* maybeOf(ui::BuildContext& context);
  bool updateShouldNotify(const ui::InheritedWidget& old) const override {
    const auto& o = static_cast<const Localizations&>(old);
    return o.locale != locale || o.table != table;
  }
};

// A build context as the text tables look up their scope.
class ContextLocalizations final : public LocalizationsLookup {
public:
  explicit ContextLocalizations(ui::BuildContext& context) : _context(context) {}
  const void* localizationsOf(std::type_index type) const override;

private:
  ui::BuildContext& _context;
};

// The text direction of a subtree.
class Directionality final : public ui::InheritedWidget {
public:
  Directionality(ui::TextDirection textDirection, ui::WidgetRef child)
      : InheritedWidget(std::move(child)), textDirection(textDirection) {}
  const ui::TextDirection textDirection;

  // Left to right where no direction is set.
  static ui::TextDirection of(ui::BuildContext& context);
  bool updateShouldNotify(const ui::InheritedWidget& old) const override {
    return static_cast<const Directionality&>(old).textDirection != textDirection;
  }
};

// Right to left for the languages written that way.
ui::TextDirection textDirectionOf(const Locale& locale);

struct LocalizationsScopeProps {
  Locale locale;
  ui::WidgetRef child;
};
// Loads the table of `locale` (the last one that loaded stays while a new one loads) and puts the
// locale's direction around `child`.
ui::WidgetRef LocalizationsScope(LocalizationsScopeProps props);

}  // namespace vellora
