/*
 * Gives unique and global keys their identity and lookups. Copies of a global key share one data
 * object, and each lookup starts from its `element`, giving null or nothing while that is unset.
 */
#include "toolkit/widgets/key.h"

#include "toolkit/rendering/render_box.h"
#include "toolkit/widgets/element.h"

namespace ui {

namespace {
// Equal only to itself: identity is the shared object.
class UniqueKeyData final : public KeyData {
public:
  bool equals(const KeyData& o) const override { return this == &o; }
  // Hashes the same address that equals() compares, so equal keys hash alike.
  std::size_t hash() const override { return std::hash<const void*>{}(this); }
};
}  // namespace

Key UniqueKey() { return Key(std::make_shared<UniqueKeyData>()); }

GlobalKey::GlobalKey() : _data(std::make_shared<Data>()) {}

Element* GlobalKey::currentElement() const { return _data->element; }

const Widget* GlobalKey::currentWidget() const { return _data->element ? &_data->element->widget() : nullptr; }

StateBase* GlobalKey::currentStateBase() const { return _data->element ? _data->element->stateOrNull() : nullptr; }

RenderBox* GlobalKey::renderBox() const { return _data->element ? _data->element->renderBox() : nullptr; }

std::optional<Size> GlobalKey::size() const { return _data->element ? _data->element->size() : std::nullopt; }

std::optional<Offset> GlobalKey::windowPosition() const {
  RenderBox* box = renderBox();
  // A box without a size or outside a render tree has no window position to give.
  if (!box || !box->hasSize() || !box->attached()) return std::nullopt;
  return box->localToGlobal({});
}

}  // namespace ui
