// One named settings dictionary kept by the host: loaded once with "/Config.Load", written back
// key by key with "/Config.Update" (a null value removes the key). Writes are optimistic: memory
// and listeners change first, the host's store follows.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/base/logger.h"
#include "app/storage/load_once.h"
#include "toolkit/base/json.h"

namespace vellora {

class Channel;

class Storage : public LoadOnce, public Logging {
public:
  struct Options {
    std::optional<ui::Json> defaults;
    std::optional<ui::Json> values;  // given: the storage starts loaded and never asks the host
  };

  explicit Storage(std::string name, Options options = {});

  const std::string& name() const { return _name; }
  const ui::Json& values() const { return _values; }

  // The value under `key`; null when absent (with a debug line).
  ui::Json operator[](std::string_view key) const;
  // The value when it has type T (any number for double), else `fallback`.
  template <class T>
  T get(std::string_view key, T fallback) const;

  // A null value removes the key; an equal value (lists and maps never are) sends nothing.
  void set(std::string_view key, ui::Json value);
  void remove(std::string_view key);
  bool contains(std::string_view key) const { return _values.contains(key); }
  // Writes the key's current value to the host again and notifies; for values changed in place.
  void keyDidChange(std::string_view key);

protected:
  ui::Future<void> loadImpl() override;

private:
  static ui::Future<void> load(Storage* self, std::shared_ptr<bool> alive);

  std::string _name;
  ui::Json _values;
  std::set<std::string, std::less<>> _writtenWhileLoading;
};

template <>
bool Storage::get<bool>(std::string_view key, bool fallback) const;
template <>
std::int64_t Storage::get<std::int64_t>(std::string_view key, std::int64_t fallback) const;
template <>
double Storage::get<double>(std::string_view key, double fallback) const;
template <>
std::string Storage::get<std::string>(std::string_view key, std::string fallback) const;
template <>
ui::Json Storage::get<ui::Json>(std::string_view key, ui::Json fallback) const;

// The channel settings go over: the window's channel.
Channel& settingsChannel();

}  // namespace vellora
