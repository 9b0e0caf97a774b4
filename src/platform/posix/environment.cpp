// SPDX-License-Identifier: MIT
#include "platform/environment.h"

#include <cstdlib>

namespace vondrel::platform {

// Reads an environment variable; an unset one gives an empty string, as an empty one does.
std::string environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace vondrel::platform
