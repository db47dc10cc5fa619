/*
 * Holds the settings in memory as one JSON object and rewrites the whole file after a change. The
 * constructor loads the file, and later reads are answered from memory alone. A failed save is
 * logged and the change stays in memory. The free functions at the end pass through to the running
 * Application's store, so they need one to exist.
 */
#include "host/gui/config.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "fileio/atomic_file.h"
#include "host/gui/application.h"
#include "host/gui/log.h"

namespace gui {

namespace {

constexpr const char* kFileName = "settings.json";

std::string ErrnoText() { return std::strerror(errno); }

void LogNullValue() { Log("[ERROR] **** NSObjectFromJSON() failed: null"); }

}  // namespace

// The empty object must be in place before Read runs, because Read replaces it only after a
// successful parse.
ConfigStore::ConfigStore(std::filesystem::path directory)
    : _directory(std::move(directory)), _file(_directory / kFileName), _values(std::make_unique<json>(json::object())) {
  Read();
}

ConfigStore::~ConfigStore() = default;

std::filesystem::path ConfigStore::DefaultDirectory() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Only an absolute path counts; an empty or relative XDG_CONFIG_HOME falls through to HOME.
  if (xdg != nullptr && xdg[0] == '/') return std::filesystem::path(xdg) / "vellora";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr ? home : ".") / ".config" / "vellora";
}

void ConfigStore::Read() {
  // What writes killed part-way left; a write still running elsewhere keeps its file.
  fileio::removeStaleTemporaries(_directory, std::string(kFileName) + ".", std::chrono::system_clock::now());
  std::error_code ec;
  // No file means nothing was saved yet: the store stays empty and nothing is logged.
  if (!std::filesystem::exists(_file, ec)) return;
  std::ifstream in(_file, std::ios::binary);
  if (!in) {
    MoveAside("cannot be read (" + ErrnoText() + ")");
    return;
  }
  std::stringstream text;
  text << in.rdbuf();
  try {
    // Parsed into a local first, so a parse error or a non-object leaves the stored values
    // untouched.
    json values = ParseLimitedJSON(text.str());
    if (!values.is_object()) {
      MoveAside("does not hold an object");
      return;
    }
    *_values = std::move(values);
  } catch (const std::exception& e) {
    MoveAside(std::string("is not valid JSON (") + e.what() + ")");
  }
}

void ConfigStore::MoveAside(const std::string& why) {
  std::error_code ec;
  std::filesystem::path aside;
  // Takes the first free name, "settings.json.damaged", then "settings.json.damaged.1" and so on,
  // so earlier damaged copies are kept.
  for (int n = 0;; ++n) {
    aside = _file;
    aside += n == 0 ? ".damaged" : ".damaged." + std::to_string(n);
    if (!std::filesystem::exists(aside, ec)) break;
  }
  std::filesystem::rename(_file, aside, ec);
  if (ec) {
    // From here on Write does nothing, so the file that could not be moved is not replaced by
    // defaults.
    _writable = false;
    Log("[config] " + _file.string() + " " + why + " and cannot be moved aside (" + ec.message() +
        "); using default settings, changes will not be saved");
    return;
  }
  Log("[config] " + _file.string() + " " + why + "; kept as " + aside.string() + ", using default settings");
}

void ConfigStore::Write() {
  if (!_writable) return;
  std::error_code ec;
  std::filesystem::create_directories(_directory, ec);
  if (ec) {
    Log("[config] cannot create " + _directory.string() + ": " + ec.message());
    return;
  }
  ::chmod(_directory.c_str(), 0700);
  try {
    // The prefix "settings.json." must match the one Read passes to removeStaleTemporaries, or
    // leftovers of a killed save would not be found.
    fileio::AtomicFile file(_file, std::string(kFileName) + ".", 0600);
    file.write(DumpJSON(*_values));
    file.commit();
  } catch (const std::system_error& e) {
    Log(std::string("[config] cannot save settings: ") + e.what());
  }
}

bool ConfigStore::Contains(const std::string& name) const { return _values->contains(name); }

json ConfigStore::Load(const std::string& name) const {
  // The value is returned as a copy, so changing it does not change the store.
  const auto it = _values->find(name);
  return it == _values->end() ? json::object() : *it;
}

void ConfigStore::Update(const std::string& name, const json& value) {
  if (value.is_null()) {
    LogNullValue();
    _values->erase(name);
  } else {
    (*_values)[name] = value;
  }
  Write();
}

void ConfigStore::Update(const std::string& name, const std::string& key, const json& value) {
  // Indexing creates a null entry for a new name, which becomes {} below without a log line.
  // Removing a key from an unknown name therefore still stores an empty object under that name.
  json& entry = (*_values)[name];
  if (!entry.is_object()) {
    if (!entry.is_null()) Log("[config] '" + name + "' 不是字典(" + entry.type_name() + "),丢弃重建");
    entry = json::object();
  }
  if (value.is_null()) {
    LogNullValue();
    entry.erase(key);
  } else {
    entry[key] = value;
  }
  Write();
}

void ConfigStore::Delete(const std::string& name) {
  // The file is written only when an entry was really removed.
  if (_values->erase(name) > 0) Write();
}

bool ContainsConfig(const std::string& name) { return Application::Get().config().Contains(name); }
json LoadConfig(const std::string& name) { return Application::Get().config().Load(name); }
void UpdateConfig(const std::string& name, const json& value) { Application::Get().config().Update(name, value); }
void UpdateConfig(const std::string& name, const std::string& key, const json& value) {
  Application::Get().config().Update(name, key, value);
}
void DeleteConfig(const std::string& name) { Application::Get().config().Delete(name); }

}  // namespace gui
