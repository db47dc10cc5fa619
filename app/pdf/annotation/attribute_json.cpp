/*
 * Brings attribute values into one JSON form on their way in and out of a property source: the
 * readers replace a missing or malformed value with a default, and write picks the normal form by
 * attribute before storing it under the caller's key.
 */
#include "app/pdf/annotation/attribute_json.h"

#include <cstdint>

#include "app/base/json_ex.h"
#include "app/pdf/compound_attribute.h"

namespace vellora::attribute_json {

ui::Json readRect(const PropSource& source) { return JSONRect::toJSON(JSONRect::fromJSON(source.get("rect"))); }

ui::Json readColor(const PropSource& source, const std::string& key) {
  const ui::Json value = source.get(key);
  return value.isInt() ? value : ui::Json(std::int64_t{0});
}

ui::Json write(PropSource& source, Attribute attribute, const std::string& key, const ui::Json& value) {
  ui::Json written;
  switch (attribute) {
    case Attribute::rect: {
      const auto at = [&value](int i) { return jsonDouble(value[i]).value_or(0); };
      written = JSONRect::toJSON(Rect{at(0), at(1), at(2), at(3)});
      break;
    }
    // Going through 32 unsigned bits keeps the stored colour non-negative: -1 is written as
    // 4294967295.
    case Attribute::color: written = static_cast<std::int64_t>(static_cast<std::uint32_t>(value.intOr(0))); break;
    case Attribute::thickness: written = jsonDouble(value).value_or(0); break;
    case Attribute::ending: written = EndingAttribute::fromJson(value).value_or(EndingAttribute{}).toJson(); break;
    case Attribute::text: written = TextAttribute::fromJson(value).toJson(); break;
  }
  // The answer carries what set returns, since the local value has been moved from by then.
  return ui::Json::object({{key, source.set(key, std::move(written))}});
}

}  // namespace vellora::attribute_json
