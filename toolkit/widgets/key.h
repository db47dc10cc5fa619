// Keys tell the element tree which widget is which when a list of children changes: value keys
// compare by value, unique keys only to themselves, and global keys also find their element.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>

#include "toolkit/painting/geometry.h"

namespace ui {

class Element;
class RenderBox;
class StateBase;
class Widget;

class KeyData {
public:
  virtual ~KeyData() = default;
  // Called only with data of the same dynamic type.
  virtual bool equals(const KeyData& other) const = 0;
  virtual std::size_t hash() const = 0;
};

class Key {
public:
  Key() = default;
  explicit Key(std::shared_ptr<const KeyData> data) : _data(std::move(data)) {}
  explicit operator bool() const { return static_cast<bool>(_data); }
  const KeyData* data() const { return _data.get(); }
  std::size_t hash() const { return _data ? _data->hash() : 0; }
  bool operator==(const Key& o) const {
    if (!_data || !o._data) return !_data && !o._data;
    return _data == o._data || (typeid(*_data) == typeid(*o._data) && _data->equals(*o._data));
  }

private:
  std::shared_ptr<const KeyData> _data;
};

struct KeyHash {
  std::size_t operator()(const Key& k) const { return k.hash(); }
};

template <class T>
class ValueKeyData final : public KeyData {
public:
  explicit ValueKeyData(T v) : value(std::move(v)) {}
  bool equals(const KeyData& o) const override { return static_cast<const ValueKeyData&>(o).value == value; }
  std::size_t hash() const override { return std::hash<T>{}(value); }
  const T value;
};

// A key equal to every other value key of the same type and value.
template <class T>
Key ValueKey(T value) {
  return Key(std::make_shared<ValueKeyData<T>>(std::move(value)));
}
inline Key ValueKey(const char* value) { return ValueKey(std::string(value)); }

// A key equal only to itself (and its copies).
Key UniqueKey();

// A key unique in the whole window that also finds the element it is mounted with.
class GlobalKey {
public:
  GlobalKey();
  operator Key() const { return Key(_data); }  // NOLINT: used wherever a key is expected

  Element* currentElement() const;
  const Widget* currentWidget() const;
  StateBase* currentStateBase() const;
  template <class S>
  S* currentState() const {
    return dynamic_cast<S*>(currentStateBase());
  }
  // The nearest render box at or below the element, once laid out.
  RenderBox* renderBox() const;
  std::optional<Size> size() const;
  // Top left corner in window coordinates (logical units).
  std::optional<Offset> windowPosition() const;
  bool operator==(const GlobalKey& o) const { return _data == o._data; }

  // Identity is the key; the element is set while one is mounted with it.
  struct Data final : KeyData {
    mutable Element* element = nullptr;
    bool equals(const KeyData& o) const override { return this == &o; }
    std::size_t hash() const override { return std::hash<const void*>{}(this); }
  };

private:
  std::shared_ptr<Data> _data;
};

}  // namespace ui
