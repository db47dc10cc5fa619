/*
 * Parses, edits, compares and prints JSON values. Text goes through nlohmann's SAX parser into a
 * Builder, which assembles nested containers on a stack; dump and toDisplayString then walk the
 * finished tree recursively and share one number format. Typed accessors throw JsonTypeError on a
 * mismatch, while const lookups answer a missing key or index with a shared null.
 */
#include "toolkit/base/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "toolkit/base/errors.h"

namespace ui {

namespace {

// The const lookups return a reference to this, so it has to outlive their calls.
const Json kNull;

const char* typeName(Json::Type t) {
  switch (t) {
    case Json::Type::Null: return "null";
    case Json::Type::Bool: return "bool";
    case Json::Type::Int: return "int";
    case Json::Type::Double: return "double";
    case Json::Type::String: return "string";
    case Json::Type::Array: return "array";
    case Json::Type::Object: return "object";
  }
  return "?";
}

[[noreturn]] void wrongType(Json::Type have, const char* want) {
  throw JsonTypeError(std::string("JSON value is ") + typeName(have) + ", expected " + want);
}

// Shortest round-trip form, laid out as the module's peers print numbers: plain digits between
// 1e-7 and 1e21, an exponent outside ("2.5e-7", "1e+21"), and ".0" on integral values.
std::string formatDouble(double d) {
  // -0.0 compares equal to 0, so only the sign bit can preserve its minus.
  if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string sci(buf, end);
  std::string sign;
  if (sci[0] == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  const auto e = sci.find('e');
  std::string digits = sci.substr(0, e);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  const int k = static_cast<int>(digits.size());
  // For 1234.5, sci is "1.2345e+03", so digits is "12345", k is 5 and n is 4: the point belongs
  // after the fourth digit.
  const int n = std::stoi(sci.substr(e + 1)) + 1;  // value = 0.digits * 10^n
  std::string out;
  // No digits fall after the point. 1500 has digits "15" and n = 4, so two zeros are added to give
  // "1500.0".
  if (k <= n && n <= 21) {
    out = digits + std::string(static_cast<std::size_t>(n - k), '0') + ".0";
  } else if (0 < n && n <= 21) {
    out = digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    // 0.00025 has digits "25" and n = -3, hence three zeros after the point. The lowest n accepted
    // is -5, as in 0.000001.
    out = "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
  } else {
    // The exponent counts from the first digit, so it is n - 1: 2.5e-7 has n = -6 and prints -7.
    out = digits.substr(0, 1);
    if (k > 1) out += "." + digits.substr(1);
    out += (n - 1 < 0 ? "e-" : "e+") + std::to_string(std::abs(n - 1));
  }
  return sign + out;
}

// Length of a valid UTF-8 sequence at s[i], or 0.
std::size_t utf8Length(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t n;
  std::uint32_t cp;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; }
  else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; }
  else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; }
  else return 0;
  // A sequence cut off by the end of the text is invalid; checking here also keeps the loop below
  // within bounds.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Each code point has one legal length. The bytes C0 80 decode to 0, which is below 0x80 and so
  // should have taken one byte. Surrogate halves are not characters in UTF-8 either.
  const bool overlong = (n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

void encodeString(std::string& out, std::string_view s) {
  out += '"';
  // The header has no increment: each branch advances i by the bytes it consumed, and one that did
  // not would loop forever.
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; ++i; continue;
      case '\\': out += "\\\\"; ++i; continue;
      case '\b': out += "\\b"; ++i; continue;
      case '\f': out += "\\f"; ++i; continue;
      case '\n': out += "\\n"; ++i; continue;
      case '\r': out += "\\r"; ++i; continue;
      case '\t': out += "\\t"; ++i; continue;
      default: break;
    }
    if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
      ++i;
      continue;
    }
    const std::size_t n = utf8Length(s, i);
    if (n == 0) {
      // Writes U+FFFD and steps over a single byte, so that a valid character after a broken
      // sequence survives: E2 82 41 gives two replacements and then "A".
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  out += '"';
}

void encode(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::Type::Null: out += "null"; break;
    case Json::Type::Bool: out += v.asBool() ? "true" : "false"; break;
    case Json::Type::Int: out += std::to_string(v.asInt()); break;
    case Json::Type::Double: {
      const double d = v.asDouble();
      // JSON has no spelling for NaN or infinity. The throw leaves out half written, but dump's
      // string is local and goes with it.
      if (!std::isfinite(d)) throw JsonTypeError("cannot encode a non-finite number as JSON");
      out += formatDouble(d);
      break;
    }
    case Json::Type::String: encodeString(out, v.asString()); break;
    case Json::Type::Array: {
      out += '[';
      bool first = true;
      for (const auto& item : v.asArray()) {
        if (!first) out += ',';
        first = false;
        encode(out, item);
      }
      out += ']';
      break;
    }
    case Json::Type::Object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : v.asObject()) {
        if (!first) out += ',';
        first = false;
        encodeString(out, key);
        out += ':';
        encode(out, item);
      }
      out += '}';
      break;
    }
  }
}

// A form for reading, not for parsing back: strings and keys appear without quotes or escapes, and
// non-finite numbers are allowed. The JSON {"a":["x",1.5]} shows as {a: [x, 1.5]}.
void display(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::Type::Double: {
      const double d = v.asDouble();
      if (std::isnan(d)) out += "NaN";
      else if (std::isinf(d)) out += d > 0 ? "Infinity" : "-Infinity";
      else out += formatDouble(d);
      break;
    }
    case Json::Type::String: out += v.asString(); break;
    case Json::Type::Array: {
      out += '[';
      bool first = true;
      for (const auto& item : v.asArray()) {
        if (!first) out += ", ";
        first = false;
        display(out, item);
      }
      out += ']';
      break;
    }
    case Json::Type::Object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : v.asObject()) {
        if (!first) out += ", ";
        first = false;
        out += key;
        out += ": ";
        display(out, item);
      }
      out += '}';
      break;
    }
    // Only null, bool and int get here, so encode's refusal of non-finite numbers cannot apply.
    default: encode(out, v); break;
  }
}

// Builds a Json straight from nlohmann's SAX events, without an intermediate tree.
class Builder : public nlohmann::json_sax<nlohmann::json> {
public:
  Json root;

  bool null() override { return put(Json()); }
  bool boolean(bool b) override { return put(Json(b)); }
  // The parser sends integers with a minus sign here and the others to number_unsigned; those too
  // large for 64 bits arrive as number_float.
  bool number_integer(number_integer_t i) override { return put(Json(static_cast<std::int64_t>(i))); }
  bool number_unsigned(number_unsigned_t u) override { return put(Json(static_cast<std::uint64_t>(u))); }
  bool number_float(number_float_t d, const string_t&) override { return put(Json(static_cast<double>(d))); }
  bool string(string_t& s) override { return put(Json(std::move(s))); }
  // JSON text has no binary values; the override is there because the interface is abstract.
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override {
    enter();
    _stack.push_back({Json::object(), {}});
    return true;
  }
  bool key(string_t& k) override {
    // The key waits in its object's frame until the value is complete. A nested container has a
    // frame of its own, so its keys cannot overwrite this one.
    _stack.back().key = std::move(k);
    return true;
  }
  bool end_object() override { return pop(); }
  bool start_array(std::size_t) override {
    enter();
    _stack.push_back({Json::array(), {}});
    return true;
  }
  bool end_array() override { return pop(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
    throw FormatException("invalid JSON at byte " + std::to_string(position) + ": " + e.what());
  }

private:
  struct Frame {
    Json container;
    std::string key;
  };
  void enter() const {
    // Checked before the push, so at most kMaxDepth containers are open at once. This also bounds
    // how deep encode and display recurse on parsed values.
    if (_stack.size() >= static_cast<std::size_t>(Json::kMaxDepth)) {
      throw FormatException("JSON nested deeper than " + std::to_string(Json::kMaxDepth) + " levels");
    }
  }
  bool put(Json v) {
    // With no container open, the value is the whole document; otherwise it belongs to the
    // innermost one, as an element or under the waiting key.
    if (_stack.empty()) {
      root = std::move(v);
    } else if (auto& top = _stack.back(); top.container.isArray()) {
      top.container.push_back(std::move(v));
    } else {
      top.container.set(top.key, std::move(v));
    }
    return true;
  }
  bool pop() {
    // The frame has to go before put runs, so that put sees the parent on top. For [1,{"a":2}],
    // closing the object appends it to the array, and closing the array finds the stack empty and
    // sets root.
    Json done = std::move(_stack.back().container);
    _stack.pop_back();
    return put(std::move(done));
  }
  std::vector<Frame> _stack;
};

}  // namespace

// Starting from an empty Object makes an empty member list yield {} rather than null.
Json::Json(Object o) : _v(Object{}) {
  // Goes through set() so that a repeated key keeps one member.
  for (auto& [k, v] : o) set(k, std::move(v));
}

Json Json::object(std::initializer_list<Member> members) { return Json(Object(members)); }

bool Json::asBool() const {
  if (!isBool()) wrongType(type(), "bool");
  return std::get<bool>(_v);
}

// Nothing is converted: a value held as Double throws, even 3.0.
std::int64_t Json::asInt() const {
  if (!isInt()) wrongType(type(), "int");
  return std::get<std::int64_t>(_v);
}

double Json::asDouble() const {
  // An Int is accepted as a number; beyond 2^53 in magnitude the conversion may round.
  if (isInt()) return static_cast<double>(std::get<std::int64_t>(_v));
  if (!isDouble()) wrongType(type(), "number");
  return std::get<double>(_v);
}

const std::string& Json::asString() const {
  if (!isString()) wrongType(type(), "string");
  return std::get<std::string>(_v);
}

const Json::Array& Json::asArray() const {
  if (!isArray()) wrongType(type(), "array");
  return std::get<Array>(_v);
}

Json::Array& Json::asArray() {
  if (!isArray()) wrongType(type(), "array");
  return std::get<Array>(_v);
}

const Json::Object& Json::asObject() const {
  if (!isObject()) wrongType(type(), "object");
  return std::get<Object>(_v);
}

Json::Object& Json::asObject() {
  if (!isObject()) wrongType(type(), "object");
  return std::get<Object>(_v);
}

// A non-object simply has no members, so this returns null instead of throwing. The pointer leads
// into the object's own storage; do not keep it across changes to the members.
const Json* Json::find(std::string_view key) const {
  if (!isObject()) return nullptr;
  for (const auto& m : std::get<Object>(_v)) {
    if (m.first == key) return &m.second;
  }
  return nullptr;
}

const Json& Json::operator[](std::string_view key) const {
  const Json* v = find(key);
  return v ? *v : kNull;
}

// Unlike the const overload, this inserts: a null turns into an object and a missing key gets a
// null member, even if the caller only reads. From a null v, v["a"]["b"] therefore creates both
// levels. Other types throw.
Json& Json::operator[](std::string_view key) {
  if (isNull()) _v = Object{};
  auto& members = asObject();
  for (auto& m : members) {
    if (m.first == key) return m.second;
  }
  members.emplace_back(std::string(key), Json());
  return members.back().second;
}

bool Json::erase(std::string_view key) {
  if (!isObject()) return false;
  auto& members = std::get<Object>(_v);
  for (auto it = members.begin(); it != members.end(); ++it) {
    if (it->first == key) {
      members.erase(it);
      return true;
    }
  }
  return false;
}

const Json& Json::operator[](std::size_t index) const {
  // Both a non-array and an index past the end give null, so chained lookups need no checks in
  // between.
  if (!isArray()) return kNull;
  const auto& items = std::get<Array>(_v);
  return index < items.size() ? items[index] : kNull;
}

void Json::push_back(Json value) {
  // A null becomes an array on the first push; any other non-array throws in asArray.
  if (isNull()) _v = Array{};
  asArray().push_back(std::move(value));
}

// Counts elements or members only: a string has size 0 whatever its length.
std::size_t Json::size() const {
  if (isArray()) return std::get<Array>(_v).size();
  if (isObject()) return std::get<Object>(_v).size();
  return 0;
}

std::string Json::dump() const {
  std::string out;
  encode(out, *this);
  return out;
}

std::string Json::toDisplayString() const {
  std::string out;
  display(out, *this);
  return out;
}

Json Json::parse(std::string_view text) {
  Builder builder;
  // The result can be ignored because syntax errors and excess depth leave as FormatException from
  // the Builder's callbacks. Text left over after the value counts as a syntax error.
  nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
  return std::move(builder.root);
}

bool operator==(const Json& a, const Json& b) {
  // Numbers compare by value across types, so 1 equals 1.0. Two Ints are compared as integers,
  // since as doubles 2^53 and 2^53 + 1 would look equal.
  if (a.isNumber() && b.isNumber()) {
    if (a.isInt() && b.isInt()) return a.asInt() == b.asInt();
    return a.asDouble() == b.asDouble();
  }
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::Type::Null: return true;
    case Json::Type::Bool: return a.asBool() == b.asBool();
    case Json::Type::String: return a.asString() == b.asString();
    case Json::Type::Array: return a.asArray() == b.asArray();
    case Json::Type::Object: {
      // Member order is ignored. With unique keys, equal sizes and a match in b for every member
      // of a leave no room for extra members in b.
      if (a.size() != b.size()) return false;
      for (const auto& [key, value] : a.asObject()) {
        const Json* other = b.find(key);
        if (!other || !(*other == value)) return false;
      }
      return true;
    }
    default: return false;
  }
}

}  // namespace ui
