// The values the container engine passes around: an owner's data item of any type (compared by
// equality), the controller's wrapper of one item with the key of its slot, insertion anchors,
// and an insertion-ordered set of data items.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <typeinfo>
#include <unordered_set>
#include <vector>

#include "toolkit/painting/geometry.h"
#include "toolkit/widgets/key.h"

namespace vellora {

class TheatreControllerBase;

enum class UISelectionChangedCause { programmatically, user };
enum class TheatreLayoutType { list, grid };

namespace theatre {

namespace detail {

template <class T>
concept HasToString = requires(const T& v) {
  { v.toString() } -> std::convertible_to<std::string>;
};
template <class T>
concept Streamable = requires(std::ostream& out, const T& v) { out << v; };
template <class T>
concept Hashable = requires(const T& v) {
  { std::hash<T>{}(v) } -> std::convertible_to<std::size_t>;
};

// The text form of an owner's data item in log lines.
template <class T>
std::string textOf(const T& value) {
  if constexpr (HasToString<T>) {
    return value.toString();
  } else if constexpr (std::is_convertible_v<const T&, std::string>) {
    return std::string(value);
  } else if constexpr (Streamable<T>) {
    std::ostringstream out;
    out << value;
    return out.str();
  } else {
    return std::string("Instance of ") + typeid(T).name();
  }
}

}  // namespace detail

// One data item of an owner, whatever its type; none when empty. Two items are equal when they
// hold the same type and the type's equality says so.
class Data {
public:
  Data() = default;
  template <class T>
  static Data of(T value) {
    Data d;
    d._box = std::make_shared<const Box<T>>(std::move(value));
    return d;
  }

  bool isNone() const { return !_box; }
  explicit operator bool() const { return _box != nullptr; }
  // The held value; the type must be the one it was made with.
  template <class T>
  const T& as() const {
    if (!_box || _box->type() != typeid(T)) throw std::bad_cast();
    return static_cast<const Box<T>&>(*_box).value;
  }

  friend bool operator==(const Data& a, const Data& b) {
    if (a._box == b._box) return true;
    if (!a._box || !b._box) return false;
    return a._box->type() == b._box->type() && a._box->equals(*b._box);
  }
  // Types without std::hash all hash alike: lookups then fall back to equality.
  std::size_t hash() const { return _box ? _box->hash() : 0; }
  std::string toString() const { return _box ? _box->text() : "null"; }

private:
  struct BoxBase {
    virtual ~BoxBase() = default;
    virtual const std::type_info& type() const = 0;
    virtual bool equals(const BoxBase& other) const = 0;
    virtual std::size_t hash() const = 0;
    virtual std::string text() const = 0;
  };
  template <class T>
  struct Box final : BoxBase {
    explicit Box(T v) : value(std::move(v)) {}
    const std::type_info& type() const override { return typeid(T); }
    bool equals(const BoxBase& other) const override { return value == static_cast<const Box&>(other).value; }
    std::size_t hash() const override {
      if constexpr (detail::Hashable<T>) {
        return std::hash<T>{}(value);
      } else {
        return 0;
      }
    }
    std::string text() const override { return detail::textOf(value); }
    T value;
  };

  std::shared_ptr<const BoxBase> _box;
};

struct DataHash {
  std::size_t operator()(const Data& d) const { return d.hash(); }
};

// Data items without repeats, in the order they were added.
class DataSet {
public:
  DataSet() = default;
  explicit DataSet(const std::vector<Data>& items) {
    for (const auto& item : items) add(item);
  }
  bool contains(const Data& item) const { return _index.contains(item); }
  bool add(const Data& item) {
    if (!_index.insert(item).second) return false;
    _order.push_back(item);
    return true;
  }
  bool remove(const Data& item) {
    if (_index.erase(item) == 0) return false;
    std::erase(_order, item);
    return true;
  }
  void clear() {
    _index.clear();
    _order.clear();
  }
  std::size_t size() const { return _order.size(); }
  bool empty() const { return _order.empty(); }
  const std::vector<Data>& items() const { return _order; }

private:
  std::vector<Data> _order;
  std::unordered_set<Data, DataHash> _index;
};

// `start`: before the anchor; `center`: onto the anchor, as its child (trees only); `end`: after it.
enum class Affinity { start, center, end };
std::string toString(Affinity affinity);

// Where an insertion or a reorder lands, relative to an anchor item.
struct Position {
  Data item;
  Affinity affinity = Affinity::end;

  friend bool operator==(const Position& a, const Position& b) {
    return a.affinity == b.affinity && a.item == b.item;
  }
  std::size_t hash() const;
  // "[end] anchor"
  std::string toString() const;
};

struct PositionHash {
  std::size_t operator()(const Position& p) const { return p.hash(); }
};

// "GlobalKey#1a2b3", a slot key in log lines.
std::string keyText(const ui::GlobalKey& key);

// The controller's wrapper of one data item: the key identifies the item's slot in the view and
// is new for every wrapper, so a replaced item gets a new slot.
class Item {
public:
  Item(TheatreControllerBase& controller, Data data) : controller(&controller), data(std::move(data)) {}

  TheatreControllerBase* const controller;
  const ui::GlobalKey key;
  const Data data;

  // Position in the controller's sequence by identity; -1 when absent.
  int index() const;
  // The item's row is built.
  bool layouted() const;
  // The row's rectangle in window coordinates, and in the stage's; none when not built.
  std::optional<ui::Rect> globalRect() const;
  std::optional<ui::Rect> localRect() const;
  // In tree mode the global rectangle narrowed from the left by the item's indent.
  std::optional<ui::Rect> intrinsicRect() const;
  bool animating() const;
  bool dragging() const;
  // "[index][key][built][data]"
  std::string toString() const;
};
using ItemRef = std::shared_ptr<Item>;
using ItemList = std::vector<ItemRef>;

struct PostponedOperation {
  bool isInsert = false;
  std::vector<Data> items;
  bool skipAnimation = false;
};

}  // namespace theatre
}  // namespace vellora
