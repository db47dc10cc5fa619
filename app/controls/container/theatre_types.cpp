/*
 * Answers an item's questions about index, geometry and state by asking its controller and the
 * view attached to it, and gives positions, keys and items their hash and log text.
 */
#include "app/controls/container/theatre_types.h"

#include <cstdio>

#include "app/controls/container/theatre_controller_base.h"

namespace vellora::theatre {

std::string toString(Affinity affinity) {
  switch (affinity) {
    case Affinity::start: return "start";
    case Affinity::center: return "center";
    case Affinity::end: return "end";
  }
  return "";
}

std::size_t Position::hash() const {
  // The affinity takes part, so an item hashing to 10 gives 310 for start and 312 for end.
  return item.hash() * 31 + std::hash<int>{}(static_cast<int>(affinity));
}

std::string Position::toString() const { return "[" + theatre::toString(affinity) + "] " + item.toString(); }

int Item::index() const { return controller->indexOfInternal(*this); }

bool Item::layouted() const {
  // The controller has no view while none is attached; the item then counts as not built.
  const TheatreView* view = controller->view();
  return view && view->isBuilt(*this);
}

std::optional<ui::Rect> Item::globalRect() const {
  const TheatreView* view = controller->view();
  return view ? view->globalRectOf(*this) : std::nullopt;
}

std::optional<ui::Rect> Item::localRect() const {
  const TheatreView* view = controller->view();
  return view ? view->localRectOf(*this) : std::nullopt;
}

std::optional<ui::Rect> Item::intrinsicRect() const {
  auto rect = globalRect();
  if (!rect || !controller->tree()) return rect;
  // Only the left edge moves: a row at 100 with an indent of 24 starts at 124. Without a tree the
  // rectangle stays whole.
  rect->left += controller->_itemIndent(data);
  return rect;
}

bool Item::animating() const {
  const TheatreView* view = controller->view();
  return view && view->isAnimating(*this);
}

bool Item::dragging() const {
  const TheatreView* view = controller->view();
  return view && view->isDragging(*this);
}

std::string keyText(const ui::GlobalKey& key) {
  char text[32];
  // The mask keeps 20 bits, at most five hex digits, so the text fits the buffer; different keys
  // can print alike.
  std::snprintf(text, sizeof text, "GlobalKey#%05zx", ui::Key(key).hash() & 0xfffff);
  return text;
}

std::string Item::toString() const {
  return "[" + std::to_string(index()) + "][" + keyText(key) + "][" + (layouted() ? "true" : "false") + "][" +
         data.toString() + "]";
}

}  // namespace vellora::theatre
