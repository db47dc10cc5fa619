// The attributes new elements start with, remembered per element kind in a host settings
// dictionary: "@" holds the values common to every kind, each kind's key its own values.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/pdf/pdf_element.h"
#include "app/storage/storage.h"
#include "toolkit/base/change_notifier.h"
#include "toolkit/base/json.h"

namespace vellora {

class ElementPrefs : public ui::ChangeNotifier {
public:
  static constexpr const char* kCommonKey = "@";

  // `fallback`: the values common to all kinds; `presets`: kind key → that kind's values.
  ElementPrefs(ui::Json fallback, std::string storageName, ui::Json presets);
  ~ElementPrefs() override;

  bool loaded() const { return _storage.isLoaded(); }
  ui::Future<bool> ensureLoaded() { return _storage.ensureLoaded(); }

  // The common values with the kind's own written over them; empty until loaded.
  ui::Json getValuesForType(const ElementType& kind) const;
  ui::Json getValue(const ElementType& kind, const std::string& key) const;
  bool hasValue(const ElementType& kind, const std::string& key) const;
  void setValue(const ElementType& kind, const std::string& key, ui::Json value);

  // The kind's defaults as an attribute set, for the inspector.
  virtual std::unique_ptr<AttributeSet> getAttributes(const ElementType& kind) = 0;

protected:
  // Reads and writes the kind's stored defaults.
  PropSource propSourceFor(const ElementType& kind);

private:
  struct Write {
    std::string kind;
    std::string key;
    ui::Json value;
  };
  void write(const std::string& kind, const std::string& key, ui::Json value);

  Storage _storage;
  std::vector<Write> _writesBeforeLoad;
};

}  // namespace vellora
