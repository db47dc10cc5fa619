// The window's document-less connection (type 1): whole-file work. It renders nothing.
#pragma once

#include "connection.h"

namespace orvane {

class ProcessingConnection : public Connection {
 public:
  using Connection::Connection;

 protected:
  bool handle(const std::string& name, const Json& message) override;
};

}  // namespace orvane
