// The modes of a home tab: the Home view with Open, New and the recent files, and the four
// whole-file tools. One fixed table, in the order the mode list shows them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "toolkit/widgets/framework.h"

namespace vellora {

class AppLocalizations;

struct HomeMode {
  std::string id;          // stored in the saved tab list
  std::string intentType;  // the class name of the intent that selects the mode
  std::string labelKey;
  std::string icon;

  // The mode's page in the home tab.
  ui::WidgetRef contents() const;
  // The localized label; "" and a warning for an unknown key.
  std::string label(const AppLocalizations& texts) const;
  // In the window's current language.
  std::string label() const;
  int index() const;
  // "Home/" + id
  std::string toString() const { return "Home/" + id; }
  friend bool operator==(const HomeMode& a, const HomeMode& b) { return a.id == b.id; }
};

const std::vector<HomeMode>& homeModes();
const HomeMode* getHomeModeByIntentType(const std::string& intentType);
const HomeMode* getHomeModeById(const std::string& id);

}  // namespace vellora
