/*
 * Loads one resource per delegate for the current locale and publishes them, keyed by type, to the
 * subtree. Loads that are complete at once go straight into the map the next build reads; the
 * others finish in a coroutine that stores its result through setState. Each build wraps the child
 * in its text direction and in an inherited scope, which the static lookups read and depend on.
 */
#include "toolkit/widgets/localizations.h"

#include <array>
#include <string_view>

#include "toolkit/widgets/directionality.h"

namespace ui {
namespace {

class LocalizationsState final : public State<Localizations> {
  void initState() override { load(); }

  void didUpdateWidget(const Localizations& old) override {
    const auto& now = widget().props.delegates;
    bool reload = old.props.locale != widget().props.locale || old.props.fallbackLocale != widget().props.fallbackLocale ||
                  old.props.delegates.size() != now.size();
    // Delegates are paired by position, so swapping two of different types reloads. The type test
    // comes first so that shouldReload only sees an old delegate of its own type.
    for (std::size_t i = 0; !reload && i < now.size(); ++i) {
      const auto& was = old.props.delegates[i];
      reload = now[i]->type() != was->type() || (now[i] != was && now[i]->shouldReload(*was));
    }
    if (reload) load();
  }

  void load() {
    const LocalizationsProps& p = widget().props;
    _locale = p.locale;
    // Makes every load still pending from an earlier call stale; finishLoad compares its number
    // with the current one.
    const unsigned generation = ++_generation;
    for (const auto& delegate : p.delegates) {
      const Locale* target = &p.locale;
      if (!delegate->isSupported(p.locale)) {
        // The fallback only fills a gap: going from en to an unsupported fr keeps the en resource
        // already stored.
        if (_resources.count(delegate->type()) || !p.fallbackLocale || !delegate->isSupported(*p.fallbackLocale)) continue;
        target = &*p.fallbackLocale;
      }
      auto future = delegate->loadResource(*target);
      // Tables are usually ready at once: then the first frame in the new locale has them.
      if (future.isCompleted()) {
        if (!future.hasError()) _resources[delegate->type()] = future.get();
        continue;
      }
      // The shared pointer keeps this state allocated while the coroutine is suspended, so its
      // members can still be read after an unmount.
      unawaited(finishLoad(std::move(future), delegate->type(), generation, keepAlive()));
    }
  }

  Future<void> finishLoad(Future<std::shared_ptr<const void>> future, std::type_index type, unsigned generation,
                          std::shared_ptr<StateBase> self) {
    auto resource = co_await std::move(future);
    (void)self;
    if (!mounted() || generation != _generation) co_return;
    setState([&] { _resources[type] = std::move(resource); });
  }

  WidgetRef build(BuildContext&) override {
    // The scope holds its own copy of the map, so updateShouldNotify can compare the old resources
    // with the new.
    return make<LocalizationsScope>(_locale, _resources,
                                    make<Directionality>(textDirectionOfLanguage(_locale.languageCode),
                                                         widget().props.child));
  }

  Locale _locale;
  LocalizationsScope::Resources _resources;
  unsigned _generation = 0;
};

}  // namespace

std::unique_ptr<StateBase> Localizations::createState() const { return std::make_unique<LocalizationsState>(); }

const void* Localizations::resourceOf(BuildContext& context, std::type_index type) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<LocalizationsScope>();
  if (!scope) return nullptr;
  auto it = scope->resources.find(type);
  // The scope's map keeps ownership; the caller gets a borrowed pointer.
  return it == scope->resources.end() ? nullptr : it->second.get();
}

std::optional<Locale> Localizations::maybeLocaleOf(BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<LocalizationsScope>();
  if (!scope) return std::nullopt;
  return scope->locale;
}

TextDirection textDirectionOfLanguage(std::string_view languageCode) {
  static constexpr std::array<std::string_view, 10> kRightToLeft = {"ar", "he", "fa", "ur", "ps",
                                                                    "yi", "dv", "ckb", "sd", "ug"};
  // Matches the bare lowercase code exactly: "ar" is right to left, "ar-EG" is not.
  for (std::string_view language : kRightToLeft)
    if (languageCode == language) return TextDirection::rtl;
  return TextDirection::ltr;
}

}  // namespace ui
