// Widgets: immutable descriptions of part of the user interface, held by shared pointer and
// compared by type and key when the tree is rebuilt. Elements (element.h) are their mounted
// instances; states (state.h) live across rebuilds.
#pragma once

#include <memory>

#include "toolkit/widgets/key.h"

namespace ui {

class Element;
using BuildContext = Element;

class Widget {
public:
  explicit Widget(Key key = {}) : key(std::move(key)) {}
  virtual ~Widget() = default;
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;

  const Key key;
  virtual std::unique_ptr<Element> createElement() const = 0;

  // Whether an element showing `a` can take `b` as its new configuration.
  static bool canUpdate(const Widget& a, const Widget& b) { return typeid(a) == typeid(b) && a.key == b.key; }
};

using WidgetRef = std::shared_ptr<const Widget>;

template <class W, class... A>
WidgetRef make(A&&... args) {
  return std::make_shared<const W>(std::forward<A>(args)...);
}

}  // namespace ui
