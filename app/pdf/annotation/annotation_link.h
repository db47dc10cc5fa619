// Links: an action that either goes to a place in the document (type 1) or opens a web address
// (type 2). Setting one kind of target replaces the other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/pdf/annotation/annotation.h"
#include "app/pdf/viewport.h"

namespace vellora {

class AnnotationLink : public Annotation {
public:
  using Annotation::Annotation;

  bool isWebLink() const { return actionType() == 2; }
  std::optional<std::string> uri() const;
  // Sends nothing for the current web address.
  void setUri(const std::string& uri);
  // None without "dest" or when its offset or zoom is not a number.
  std::optional<Destination> destination() const;
  // Sends nothing for the current destination.
  void setDestination(const Destination& destination);

private:
  // "A", or an empty object.
  ui::Json actionDict() const;
  // Its integer "type"; 0 without one.
  std::int64_t actionType() const;
};

}  // namespace vellora
