// Exception kinds of the runtime, named after what went wrong rather than where.
#pragma once

#include <stdexcept>
#include <string>

namespace ui {

// An operation was called in a state that does not allow it (completing twice, no loop running).
class StateError : public std::logic_error {
public:
  using std::logic_error::logic_error;
};

// Text that should hold data in some format does not.
class FormatException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

}  // namespace ui
