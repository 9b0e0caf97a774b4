// SPDX-License-Identifier: MIT
// The process's environment variables.
#pragma once

#include <string>

namespace vondrel::platform {

// The value of an environment variable; the empty text when it is unset or set to the empty text.
std::string environment_value(const char* name);

}  // namespace vondrel::platform
