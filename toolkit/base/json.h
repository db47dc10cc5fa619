// The module's JSON value: objects keep insertion order, integers and doubles stay apart, and
// encoding refuses NaN and infinities. Reading a missing key or index gives null, so lenient
// readers need no checks; the typed accessors throw JsonTypeError on a wrong type.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace ui {

class JsonTypeError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class Json {
public:
  enum class Type { Null, Bool, Int, Double, String, Array, Object };
  using Array = std::vector<Json>;
  using Member = std::pair<std::string, Json>;
  using Object = std::vector<Member>;  // insertion order; keys unique

  Json() = default;
  Json(std::nullptr_t) {}
  Json(bool b) : _v(b) {}
  template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
  Json(I i) {
    if constexpr (std::is_unsigned_v<I> && sizeof(I) >= sizeof(std::int64_t)) {
      if (i > static_cast<std::uint64_t>(INT64_MAX)) {
        _v = static_cast<double>(i);
        return;
      }
    }
    _v = static_cast<std::int64_t>(i);
  }
  Json(double d) : _v(d) {}
  Json(float f) : _v(static_cast<double>(f)) {}
  Json(const char* s) : _v(std::string(s)) {}
  Json(std::string s) : _v(std::move(s)) {}
  Json(std::string_view s) : _v(std::string(s)) {}
  Json(Array a) : _v(std::move(a)) {}
  Json(Object o);

  static Json array(std::initializer_list<Json> items = {}) { return Json(Array(items)); }
  static Json object(std::initializer_list<Member> members = {});

  Type type() const { return static_cast<Type>(_v.index()); }
  bool isNull() const { return type() == Type::Null; }
  bool isBool() const { return type() == Type::Bool; }
  bool isInt() const { return type() == Type::Int; }
  bool isDouble() const { return type() == Type::Double; }
  bool isNumber() const { return isInt() || isDouble(); }
  bool isString() const { return type() == Type::String; }
  bool isArray() const { return type() == Type::Array; }
  bool isObject() const { return type() == Type::Object; }

  bool asBool() const;
  std::int64_t asInt() const;  // an integer only
  double asDouble() const;     // any number
  const std::string& asString() const;
  const Array& asArray() const;
  Array& asArray();
  const Object& asObject() const;
  Object& asObject();

  // Lenient reads: the value when it has the type, else the fallback.
  bool boolOr(bool fallback) const { return isBool() ? asBool() : fallback; }
  std::int64_t intOr(std::int64_t fallback) const { return isInt() ? asInt() : fallback; }
  double doubleOr(double fallback) const { return isNumber() ? asDouble() : fallback; }
  std::string stringOr(std::string fallback) const { return isString() ? asString() : std::move(fallback); }

  // Objects: null for a missing key or a non-object.
  const Json& operator[](std::string_view key) const;
  // Inserts null for a missing key; a null value becomes an empty object first.
  Json& operator[](std::string_view key);
  const Json* find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // Replaces the value of an existing key in place, else appends.
  void set(std::string_view key, Json value) { (*this)[key] = std::move(value); }
  bool erase(std::string_view key);

  // Arrays: null out of range.
  const Json& operator[](std::size_t index) const;
  const Json& operator[](int index) const { return (*this)[static_cast<std::size_t>(index)]; }
  void push_back(Json value);

  // Elements of an array or members of an object; 0 otherwise.
  std::size_t size() const;
  bool empty() const { return size() == 0; }

  // Compact JSON text. Throws JsonTypeError for NaN or an infinity. Invalid UTF-8 in strings is
  // replaced by U+FFFD, so the receiver can always parse what is sent.
  std::string dump() const;
  // Text nested deeper than this is refused by parse, so values from outside never make encoding,
  // display or destruction recurse without bound.
  static constexpr int kMaxDepth = 512;
  // Parses JSON text; throws FormatException with the position on malformed input or nesting
  // beyond kMaxDepth.
  static Json parse(std::string_view text);
  // A readable form for logs, never throws: {key: value, list: [1, 2.5]}, NaN and Infinity kept.
  std::string toDisplayString() const;

  // Deep equality; numbers compare by value (1 == 1.0), object members in any order.
  friend bool operator==(const Json& a, const Json& b);

private:
  std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Array, Object> _v{nullptr};
};

}  // namespace ui
