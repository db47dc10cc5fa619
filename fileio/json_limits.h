// Limits on JSON that comes from outside the process (the module, the host, the engine's peers).
#pragma once

#include <stdexcept>
#include <utility>

namespace fileio {

// Every message of ours nests a few levels; refusing deeper text where it is parsed keeps copying,
// logging and freeing the value from recursing without bound.
inline constexpr int kMaxJsonDepth = 512;

class JsonTooDeep : public std::runtime_error {
public:
  JsonTooDeep() : std::runtime_error("JSON nested deeper than 512 levels") {}
};

// nlohmann's DOM parse of `input` that throws JsonTooDeep beyond kMaxJsonDepth levels, whatever
// `allow_exceptions` says of malformed text.
template <class BasicJson, class... Input>
BasicJson parseJsonLimited(bool allow_exceptions, Input&&... input) {
  return BasicJson::parse(
      std::forward<Input>(input)...,
      [](int depth, typename BasicJson::parse_event_t event, BasicJson&) {
        // `depth` counts the containers around the one that starts.
        using Event = typename BasicJson::parse_event_t;
        if ((event == Event::object_start || event == Event::array_start) && depth >= kMaxJsonDepth) {
          throw JsonTooDeep();
        }
        return true;
      },
      allow_exceptions);
}

}  // namespace fileio
