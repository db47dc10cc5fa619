// Finders select elements of a mounted tree for a test: by widget type, by text, by key.
#pragma once

#include <functional>
#include <string>
#include <typeinfo>

#include "toolkit/widgets/element.h"

namespace ui {

struct Finder {
  std::string description;
  std::function<bool(const Element&)> matches;
};

namespace find {

template <class W>
Finder byType() {
  return {std::string("type ") + typeid(W).name(),
          [](const Element& e) { return typeid(e.widget()) == typeid(W); }};
}
// Text widgets whose whole plain text is `text`.
Finder text(const std::string& text);
// Text widgets whose plain text contains `part`.
Finder textContaining(const std::string& part);
Finder byKey(const Key& key);
Finder byWidgetPredicate(std::string description, std::function<bool(const Widget&)> predicate);

}  // namespace find

}  // namespace ui
