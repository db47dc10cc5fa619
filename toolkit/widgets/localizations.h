// The localization scope of a subtree: the locale in use and the resources loaded for it (text
// tables and the like), found by their type. Delegates say which locales they serve and load a
// resource for one; the scope puts the locale's text direction around its child.
#pragma once

#include <map>
#include <memory>
#include <typeindex>
#include <vector>

#include "toolkit/base/future.h"
#include "toolkit/painting/text_direction.h"
#include "toolkit/services/system_settings.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/inherited.h"

namespace ui {

class LocalizationsDelegateBase {
public:
  virtual ~LocalizationsDelegateBase() = default;
  // The type of the resource this delegate loads.
  virtual std::type_index type() const = 0;
  virtual bool isSupported(const Locale& locale) const = 0;
  virtual Future<std::shared_ptr<const void>> loadResource(const Locale& locale) const = 0;
  // Whether a new delegate replacing `old` (of the same type) loads something else.
  virtual bool shouldReload(const LocalizationsDelegateBase& old) const { (void)old; return false; }
};

// A delegate of resources of type T.
template <class T>
class LocalizationsDelegate : public LocalizationsDelegateBase {
public:
  std::type_index type() const final { return typeid(T); }
  virtual Future<std::shared_ptr<const T>> load(const Locale& locale) const = 0;
  Future<std::shared_ptr<const void>> loadResource(const Locale& locale) const final {
    Future<std::shared_ptr<const T>> future = load(locale);
    // A ready resource stays ready, so the scope can use it in the same frame.
    if (future.isCompleted() && !future.hasError()) return Future<std::shared_ptr<const void>>::value(future.get());
    return widen(std::move(future));
  }

private:
  static Future<std::shared_ptr<const void>> widen(Future<std::shared_ptr<const T>> future) {
    co_return co_await std::move(future);
  }
};

struct LocalizationsProps {
  Locale locale;
  // What a delegate that does not serve the locale loads when it has loaded nothing yet.
  std::optional<Locale> fallbackLocale;
  std::vector<std::shared_ptr<const LocalizationsDelegateBase>> delegates;
  WidgetRef child;
  Key key;
};

// Loads every delegate's resource when the locale or the delegates change. Until a load completes,
// and for a delegate that does not serve the locale, the resource loaded before stays (the
// fallback locale's at first).
class Localizations final : public StatefulWidget {
public:
  explicit Localizations(LocalizationsProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const LocalizationsProps props;
  std::unique_ptr<StateBase> createState() const override;

  // The nearest scope's resource of `type` (registers a dependency), or null.
  static const void* resourceOf(BuildContext& context, std::type_index type);
  template <class T>
  static const T* of(BuildContext& context) {
    return static_cast<const T*>(resourceOf(context, typeid(T)));
  }
  // The nearest scope's locale, or none.
  static std::optional<Locale> maybeLocaleOf(BuildContext& context);
};

// The scope a Localizations builds: what its dependents read.
class LocalizationsScope final : public InheritedWidget {
public:
  using Resources = std::map<std::type_index, std::shared_ptr<const void>>;
  LocalizationsScope(Locale locale, Resources resources, WidgetRef child)
      : InheritedWidget(std::move(child)), locale(std::move(locale)), resources(std::move(resources)) {}
  const Locale locale;
  const Resources resources;
  bool updateShouldNotify(const InheritedWidget& old) const override {
    const auto& o = static_cast<const LocalizationsScope&>(old);
    return o.locale != locale || o.resources != resources;
  }
};

// Right to left for the languages written that way.
TextDirection textDirectionOfLanguage(std::string_view languageCode);

}  // namespace ui
