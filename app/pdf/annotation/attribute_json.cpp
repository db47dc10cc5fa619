#include "app/pdf/annotation/attribute_json.h"

#include <cstdint>

#include "app/base/json_ex.h"

namespace vellora::attribute_json {

ui::Json readRect(const PropSource& source) { return JSONRect::toJSON(JSONRect::fromJSON(source.get("rect"))); }

ui::Json readColor(const PropSource& source, const std::string& key) {
  const ui::Json value = source.get(key);
  return value.isInt() ? value : ui::Json(std::int64_t{0});
}

ui::Json rectToWrite(const ui::Json& value) {
  const auto at = [&value](int i) { return jsonDouble(value[i]).value_or(0); };
  return JSONRect::toJSON(Rect{at(0), at(1), at(2), at(3)});
}

ui::Json colorToWrite(const ui::Json& value) {
  return ui::Json(static_cast<std::int64_t>(static_cast<std::uint32_t>(value.intOr(0))));
}

}  // namespace vellora::attribute_json
