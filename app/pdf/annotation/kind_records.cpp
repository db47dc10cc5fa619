/*
 * Builds kind records lazily and keeps them in a store attached to the application context, keyed
 * by the address of their spec. A label is looked up once, when its record is made, so a later
 * change of language does not alter an existing record.
 */
#include "app/pdf/annotation/kind_records.h"

#include <map>

#include "app/base/app_context.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/window/application_window.h"
#include "toolkit/base/instance.h"

namespace vellora::kind_records {
namespace {

struct Store : ui::InstanceData {
  std::map<const Spec*, std::shared_ptr<const ElementType>> records;
};

Locale currentLocale() {
  AppContext* state = currentAppContext();
  if (state && state->hasWindow()) {
    if (const std::optional<Locale>& locale = state->window().locale().value()) return *locale;
  }
  return Locale("en");
}

}  // namespace

std::string label(const char* key) {
  std::unique_ptr<AppLocalizations> texts;
  try {
    texts = lookupAppLocalizations(currentLocale());
  } catch (const UnsupportedLocaleError&) {
    texts = lookupAppLocalizations(Locale("en"));
  }
  return std::string(texts->getString(key));
}

std::shared_ptr<const ElementType> shared(const Spec& spec) {
  // The reference stays valid while the record is built, since a std::map does not move its
  // entries.
  std::shared_ptr<const ElementType>& slot = appContext().extension<Store>().records[&spec];
  if (!slot) {
    slot = std::make_shared<const ElementType>(ElementType{
        .key = spec.typeName,
        .label = label(spec.labelKey),
        .icon = spec.icon,
        .secondIcon = spec.secondIcon ? std::optional<std::string>(spec.secondIcon) : std::nullopt,
        .intent = spec.intent,
        .handler = spec.handler});
  }
  return slot;
}

// The temporary pointer may go at once because the store still owns the record.
const ElementType& record(const Spec& spec) { return *shared(spec); }

}  // namespace vellora::kind_records
