#include "processing_connection.h"

#include <nlohmann/json.hpp>

namespace orvane {

bool ProcessingConnection::handle(const std::string&, const Json&) { return false; }

}  // namespace orvane
