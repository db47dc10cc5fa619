/*
 * Builds the JSON text that tells a requester how its thumbnail job ended; "_to" carries the id of
 * the request it answers.
 */
#include <nlohmann/json.hpp>

#include "host/gui/json.h"
#include "host/gui/thumb_task.h"

namespace gui {

std::string ThumbLoadAnswer(std::int32_t request_id, double seconds, const std::string& error) {
  json answer = {{"_name", "RE:/Thumb.Load"}, {"_to", request_id}, {"seconds", seconds}};
  if (!error.empty()) {
    answer["_success"] = false;
    answer["_error"] = error;
  }
  return DumpJSON(answer);
}

}  // namespace gui
