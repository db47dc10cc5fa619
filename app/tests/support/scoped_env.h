// Sets an environment variable for one test and unsets it afterwards.
#pragma once

#include <cstdlib>

namespace vellora::testing {

class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value) : _name(name) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() { unsetenv(_name); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  const char* _name;
};

}  // namespace vellora::testing
