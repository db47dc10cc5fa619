/*
 * Holds one named dictionary in memory and reports each changed key to the host over the window's
 * channel. set and remove both end in keyDidChange, which sends the new value without waiting for
 * an answer and then notifies. Loading starts from ensureLoaded in the base class and merges the
 * host's values into memory, sparing keys written in the meantime. Loading and changing both need
 * the window channel to be open.
 */
#include "app/storage/storage.h"

#include "app/base/app_context.h"
#include "app/message/channel.h"
#include "toolkit/base/errors.h"

namespace vellora {
namespace {

// Texts, numbers and booleans compare by value (1 equals 1.0); lists and maps are always new.
bool sameValue(const ui::Json& a, const ui::Json& b) {
  if (a.isArray() || a.isObject() || b.isArray() || b.isObject()) return false;
  return a == b;
}

}  // namespace

Channel& settingsChannel() {
  AppContext& state = appContext();
  if (!state.windowChannel) throw ui::StateError("the window channel is not open");
  return *state.windowChannel;
}

Storage::Storage(std::string name, Options options)
    : LoadOnce(options.values.has_value()), _name(std::move(name)) {
  // Given values win over defaults and mark the storage as loaded, even when they are not an
  // object. Defaults leave it unloaded, so a later load can still overwrite them.
  if (options.values && options.values->isObject()) {
    _values = std::move(*options.values);
  } else if (options.defaults && options.defaults->isObject()) {
    _values = std::move(*options.defaults);
  } else {
    _values = ui::Json::object();
  }
}

ui::Json Storage::operator[](std::string_view key) const {
  const ui::Json* value = _values.find(key);
  if (!value) {
    Logger::debug("[Config][" + _name + "] Not Found Key: " + std::string(key));
    return nullptr;
  }
  return *value;
}

template <>
bool Storage::get<bool>(std::string_view key, bool fallback) const {
  // Reads the dictionary directly, so unlike operator[] a missing key leaves no debug line.
  return _values[key].boolOr(fallback);
}
template <>
std::int64_t Storage::get<std::int64_t>(std::string_view key, std::int64_t fallback) const {
  return _values[key].intOr(fallback);
}
template <>
double Storage::get<double>(std::string_view key, double fallback) const {
  return _values[key].doubleOr(fallback);
}
template <>
std::string Storage::get<std::string>(std::string_view key, std::string fallback) const {
  return _values[key].stringOr(std::move(fallback));
}
template <>
ui::Json Storage::get<ui::Json>(std::string_view key, ui::Json fallback) const {
  const ui::Json& v = _values[key];
  return v.isNull() ? fallback : v;
}

void Storage::set(std::string_view key, ui::Json value) {
  if (value.isNull()) {
    remove(key);
    return;
  }
  if (sameValue(std::as_const(_values)[key], value)) return;
  _values.set(key, std::move(value));
  keyDidChange(key);
}

void Storage::remove(std::string_view key) {
  if (!_values.contains(key)) return;
  _values.erase(key);
  keyDidChange(key);
}

void Storage::keyDidChange(std::string_view key) {
  // The host applies this after it answered a load in flight, so the loaded value must not win.
  if (state() == LoadState::loading) _writtenWhileLoading.emplace(key);
  // Looked up after the change: a removed key is no longer found, so null is sent and the host
  // drops it too.
  const ui::Json* value = _values.find(key);
  ui::unawaited(settingsChannel().send(ui::Json::object(
      {{"_name", "/Config.Update"}, {"name", _name}, {"key", std::string(key)}, {"value", value ? *value : nullptr}})));
  notifyListeners();
}

ui::Future<void> Storage::loadImpl() { return load(this, _alive); }

ui::Future<void> Storage::load(Storage* self, std::shared_ptr<bool> alive) {
  ui::Json request = ui::Json::object({{"_name", "/Config.Load"}, {"name", self->_name}});
  NativeMessage reply = co_await settingsChannel().send(std::move(request));
  // The storage may have been destroyed during the wait; the shared flag outlives it and must be
  // tested before self is used again.
  if (!*alive) co_return;
  const ui::Json& stored = reply["values"];
  if (stored.isObject()) {
    // Merged key by key, so defaults the host lacks survive: defaults a=1, b=2 and a stored b=3
    // give a=1, b=3.
    for (const auto& [key, value] : stored.asObject()) {
      if (self->_writtenWhileLoading.contains(key)) continue;
      self->_values.set(key, value);
    }
  }
  // Reached only when the load succeeds; after a failed one the marks stay, and a retry still
  // spares those keys.
  self->_writtenWhileLoading.clear();
}

}  // namespace vellora
