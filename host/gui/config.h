// The settings store: every named settings value of the module and the host's own window states,
// kept as one JSON object in $XDG_CONFIG_HOME/vellora/settings.json and written through atomically.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "host/gui/json.h"

namespace gui {

class ConfigStore {
public:
  // Loads the file in `directory`. A damaged file is moved aside and the store starts empty.
  explicit ConfigStore(std::filesystem::path directory);
  ~ConfigStore();
  ConfigStore(const ConfigStore&) = delete;
  ConfigStore& operator=(const ConfigStore&) = delete;

  // $XDG_CONFIG_HOME/vellora, or ~/.config/vellora.
  static std::filesystem::path DefaultDirectory();

  bool Contains(const std::string& name) const;
  // The stored value; {} when nothing is stored.
  json Load(const std::string& name) const;
  // Replaces the whole value; null removes the entry.
  void Update(const std::string& name, const json& value);
  // Sets one key of the stored object (a non-object is replaced by a new one); null removes the key.
  void Update(const std::string& name, const std::string& key, const json& value);
  void Delete(const std::string& name);

  const std::filesystem::path& file() const { return _file; }

private:
  void Read();
  void MoveAside(const std::string& why);
  void Write();

  std::filesystem::path _directory;
  std::filesystem::path _file;
  std::unique_ptr<json> _values;
  bool _writable = true;  // false when a damaged file could not be moved out of the way
};

// The store of the running application (see Application).
bool ContainsConfig(const std::string& name);
json LoadConfig(const std::string& name);
void UpdateConfig(const std::string& name, const json& value);
void UpdateConfig(const std::string& name, const std::string& key, const json& value);
void DeleteConfig(const std::string& name);

}  // namespace gui
