/*
 * Keeps starting attributes per element kind in a storage that loads asynchronously. Reads lay a
 * kind's own values over the common ones and give nothing until the storage has loaded. Writes
 * made before that wait in a queue, which the storage listener replays in order before it notifies
 * this object's own listeners.
 */
#include "app/pdf/element_prefs.h"

namespace vellora {
namespace {

// The fallback is set last, so it replaces a common entry that the presets may bring along.
ui::Json presetsWithFallback(ui::Json fallback, ui::Json presets) {
  if (!presets.isObject()) presets = ui::Json::object();
  presets.set(ElementPrefs::kCommonKey, fallback.isObject() ? std::move(fallback) : ui::Json::object());
  return presets;
}

}  // namespace

ElementPrefs::ElementPrefs(ui::Json fallback, std::string storageName, ui::Json presets)
    : _storage(std::move(storageName), {.defaults = presetsWithFallback(std::move(fallback), std::move(presets))}) {
  _storage.addListener(this, [this] {
    if (loaded() && !_writesBeforeLoad.empty()) {
      // The queue is moved out and cleared before the replay, so a notification set off by write()
      // finds it empty and replays nothing twice.
      std::vector<Write> writes = std::move(_writesBeforeLoad);
      _writesBeforeLoad.clear();
      for (Write& w : writes) write(w.kind, w.key, std::move(w.value));
    }
    notifyListeners();
  });
}

ElementPrefs::~ElementPrefs() { _storage.removeListener(this); }

// With a common width of 1 and color of 2, and an own width of 3, the result is width 3 and color
// 2.
ui::Json ElementPrefs::getValuesForType(const ElementType& kind) const {
  if (!loaded()) return ui::Json::object();
  const ui::Json& values = _storage.values();
  const ui::Json& common = values[kCommonKey];
  ui::Json merged = common.isObject() ? common : ui::Json::object();
  const ui::Json& own = values[kind.key];
  if (own.isObject()) {
    for (const auto& [key, value] : own.asObject()) merged.set(key, value);
  }
  return merged;
}

ui::Json ElementPrefs::getValue(const ElementType& kind, const std::string& key) const {
  return getValuesForType(kind)[key];
}

bool ElementPrefs::hasValue(const ElementType& kind, const std::string& key) const {
  return getValuesForType(kind).contains(key);
}

void ElementPrefs::setValue(const ElementType& kind, const std::string& key, ui::Json value) {
  if (!loaded()) {
    // Written now, the kind's object would replace the stored one: the write waits for the stored
    // values and goes into them.
    _writesBeforeLoad.push_back({kind.key, key, std::move(value)});
    ui::unawaited(ensureLoaded());
    return;
  }
  write(kind.key, key, std::move(value));
}

// The storage holds one object per kind, so a single key is changed by copying that object,
// setting the key and storing it whole. The kind's other values survive this way.
void ElementPrefs::write(const std::string& kind, const std::string& key, ui::Json value) {
  const ui::Json& stored = _storage.values()[kind];
  ui::Json own = stored.isObject() ? stored : ui::Json::object();
  own.set(key, std::move(value));
  _storage.set(kind, std::move(own));
  _storage.keyDidChange(kind);
}

// The source keeps the address of the kind and a pointer to this object, so both must outlive it.
PropSource ElementPrefs::propSourceFor(const ElementType& kind) {
  const ElementType* k = &kind;
  return PropSource([this, k](const std::string& key) { return getValue(*k, key); },
                    [this, k](const std::string& key, ui::Json value) {
                      // Passed as a copy because the same value is returned below.
                      setValue(*k, key, value);
                      return value;
                    },
                    [this, k](const std::string& key) { return hasValue(*k, key); });
}

}  // namespace vellora
