/*
 * Typed getters and setters over one Storage, which init fills from values handed in, so nothing
 * has to be loaded from the host. init comes first: until then the getters and setters that reach
 * requireStorage fail with a StateError. A setter writes to the storage, whose change event is
 * passed on to the listeners here and refreshes the tab-bar notifier. Missing or mistyped stored
 * values read as defaults.
 */
#include "app/prefs/prefs.h"

#include <cmath>

#include "app/base/app_context.h"
#include "app/base/pdf_date.h"
#include "toolkit/base/errors.h"

namespace vellora {

Prefs& prefs() { return appContext().prefs(); }

Prefs::Prefs() = default;

// An author that is missing or null is replaced by the user name before the storage exists, so no
// update goes to the host. An author stored as an empty string is not null and stays.
void Prefs::init(const std::string& userName, ui::Json stored) {
  _initialized = true;
  // Anything but an object becomes an empty dictionary, so the getters fall back to their
  // defaults.
  if (!stored.isObject()) stored = ui::Json::object();
  // In memory only: the default author follows the host's user name at every start.
  if (std::as_const(stored)["author"].isNull()) stored.set("author", userName);
  // Giving values makes the storage start as loaded; ensureLoaded then returns false and asks the
  // host nothing.
  _storage = std::make_unique<Storage>("prefs", Storage::Options{.values = std::move(stored)});
  _storageSubscription = _storage->listen([this] {
    notifyListeners();
    _alwaysShowTabsNotifier.setValue(alwaysShowTabs());
  });
  // The listener runs only on later changes, so the starting value is copied here once.
  _alwaysShowTabsNotifier.setValue(alwaysShowTabs());
}

const Storage& Prefs::requireStorage() const {
  if (!_storage) throw ui::StateError("preferences read before init");
  return *_storage;
}

// The cast is sound because the Storage behind the pointer is not a const object; it lets both
// accessors share one check.
Storage& Prefs::storage() { return const_cast<Storage&>(requireStorage()); }

std::string Prefs::author() const { return requireStorage().get<std::string>("author", ""); }
void Prefs::setAuthor(const std::string& value) { storage().set("author", value); }

bool Prefs::alwaysShowTabs() const { return requireStorage().get<bool>("alwaysShowTabs", false); }
void Prefs::setAlwaysShowTabs(bool value) {
  storage().set("alwaysShowTabs", value);
  _alwaysShowTabsNotifier.setValue(value);
}

bool Prefs::saveWithoutPrompt() const { return requireStorage().get<bool>("saveWithoutPrompt", true); }
void Prefs::setSaveWithoutPrompt(bool value) { storage().set("saveWithoutPrompt", value); }

bool Prefs::startupWithLastWindows() const { return requireStorage().get<bool>("startupWithLastWindows", true); }
void Prefs::setStartupWithLastWindows(bool value) { storage().set("startupWithLastWindows", value); }

bool Prefs::openDocumentInNewWindow() const { return requireStorage().get<bool>("openDocumentInNewWindow", false); }

bool Prefs::recordMessages() const { return requireStorage().get<bool>("recordMessages", false); }

// An unknown name such as "blue" is thrown and caught in here: it is logged and the system theme
// is used. A value that is not text reads as "system" without a log entry.
ThemeMode Prefs::themeMode() const {
  try {
    const std::string name = requireStorage().get<std::string>("themeMode", "system");
    if (name == "system") return ThemeMode::system;
    if (name == "light") return ThemeMode::light;
    if (name == "dark") return ThemeMode::dark;
    throw std::invalid_argument("unknown theme mode: " + name);
  } catch (const std::exception& e) {
    Logger::captureException(e, StackTrace::current());
    return ThemeMode::system;
  }
}

void Prefs::setThemeMode(ThemeMode mode) {
  // Indexed by the enumerator's number, so the order must match ThemeMode: dark is 2 and is stored
  // as "dark".
  const char* names[] = {"system", "light", "dark"};
  storage().set("themeMode", names[static_cast<int>(mode)]);
}

std::optional<Locale> Prefs::locale() const {
  try {
    // A copy, which keeps the references taken below valid until the Locale is built.
    const ui::Json value = requireStorage()["locale"];
    if (!value.isObject()) return std::nullopt;
    const ui::Json& language = value["language"];
    // The language is required; a script or country that is missing or not text just becomes
    // empty.
    if (!language.isString() || language.asString().empty()) return std::nullopt;
    const ui::Json& script = value["script"];
    const ui::Json& country = value["country"];
    return Locale(language.asString(), script.isString() ? script.asString() : "",
                  country.isString() ? country.asString() : "");
  } catch (const std::exception& e) {
    Logger::captureException(e, StackTrace::current());
    return std::nullopt;
  }
}

void Prefs::setLocale(const std::optional<Locale>& locale) {
  if (!locale) {
    storage().remove("locale");
    return;
  }
  ui::Json map = ui::Json::object({{"language", locale->languageCode()}});
  if (!locale->scriptCode().empty()) map.set("script", locale->scriptCode());
  if (!locale->countryCode().empty()) map.set("country", locale->countryCode());
  // Maps never compare as equal in Storage, so setting the same locale again still sends an update
  // and notifies.
  storage().set("locale", std::move(map));
}

double Prefs::viewportZoom() const { return requireStorage().get<double>("viewportZoom", 1.0); }

// A zoom outside 0.5 to 3.0 is dropped, not clamped: 3.5 leaves the stored zoom as it was, while
// 3.0 is stored.
void Prefs::setViewportZoom(double zoom) {
  // Also refuses NaN, which fails both comparisons.
  if (!(zoom >= 0.5 && zoom <= 3.0)) return;
  storage().set("viewportZoom", zoom);
}

FittingType Prefs::viewportFittingType() const {
  const ui::Json value = requireStorage()["viewportFittingType"];
  // Matched by name, so a missing or unknown value matches nothing and ends as none.
  for (FittingType type : {FittingType::none, FittingType::fitPage, FittingType::fitWidth, FittingType::fitHeight}) {
    if (value == ui::Json(fittingTypeName(type))) return type;
  }
  return FittingType::none;
}

void Prefs::setViewportFittingType(FittingType type) { storage().set("viewportFittingType", fittingTypeName(type)); }

// Only the key's presence counts; the stored time is not read here.
bool Prefs::hasMigratedLegacyV3() const { return requireStorage().contains("migrateLegacyV3Date"); }

void Prefs::didMigrateLegacyV3() { storage().set("migrateLegacyV3Date", DateTime::now().toStandardString()); }

}  // namespace vellora
