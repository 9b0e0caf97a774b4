// SPDX-License-Identifier: MIT
// While it lives, the test process sees no session bus: DBUS_SESSION_BUS_ADDRESS is unset and
// XDG_RUNTIME_DIR (where the library also looks for the bus of a user's session) points at an
// empty folder of its own. A private display's tests then never reach the desktop services of
// the machine's own user (a screenshot portal, KWin), which would capture the user's screen.
#pragma once

#include "support/environment_variable.h"
#include "support/temp_folder.h"

namespace vondrel::test {

class NoSessionBus {
 public:
  NoSessionBus() {
    bus_.unset();
    runtime_.set(runtime_folder_.path());
  }
  NoSessionBus(const NoSessionBus&) = delete;
  NoSessionBus& operator=(const NoSessionBus&) = delete;

 private:
  TempFolder runtime_folder_;
  EnvironmentVariable bus_{"DBUS_SESSION_BUS_ADDRESS"}, runtime_{"XDG_RUNTIME_DIR"};
};

}  // namespace vondrel::test
