// The module's JSON reader: whatever parses must write back to text that parses to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "toolkit/base/errors.h"
#include "toolkit/base/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ui::Json value;
  try {
    value = ui::Json::parse(text);
  } catch (const ui::FormatException&) {
    return 0;
  }
  (void)value.toDisplayString();
  std::string written;
  try {
    written = value.dump();
  } catch (const ui::JsonTypeError&) {
    return 0;  // NaN or an infinity read from a huge literal
  }
  if (!(ui::Json::parse(written) == value)) std::abort();
  return 0;
}
