// SPDX-License-Identifier: MIT
// While it lives, the test process sees no session bus: DBUS_SESSION_BUS_ADDRESS is unset and
// XDG_RUNTIME_DIR (where the library also looks for the bus of a user's session) points at an
// empty folder of its own. A private display's tests then never reach the desktop services of
// the machine's own user (a screenshot portal, KWin), which would capture the user's screen.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "support/temp_folder.h"

namespace vondrel::test {

class NoSessionBus {
 public:
  NoSessionBus()
      : saved_bus_(save("DBUS_SESSION_BUS_ADDRESS")), saved_runtime_(save("XDG_RUNTIME_DIR")) {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
  }
  ~NoSessionBus() {
    restore("DBUS_SESSION_BUS_ADDRESS", saved_bus_);
    restore("XDG_RUNTIME_DIR", saved_runtime_);
  }
  NoSessionBus(const NoSessionBus&) = delete;
  NoSessionBus& operator=(const NoSessionBus&) = delete;

 private:
  static std::optional<std::string> save(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }

  TempFolder runtime_;
  std::optional<std::string> saved_bus_, saved_runtime_;
};

}  // namespace vondrel::test
