// SPDX-License-Identifier: MIT
// A private session bus with the screenshot portal on it: the real frontend (xdg-desktop-portal,
// started by the bus when first asked) and the scripted backend of portal/ behind it, chosen
// through a portal file of the tests' own desktop name. DBUS_SESSION_BUS_ADDRESS points at the
// bus for the lifetime of the object. Everything the services keep (the permission store) goes
// to a temporary HOME.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "desktop/clipboard_screen_support.h"
#include "desktop/session_programs.h"
#include "support/environment_variable.h"
#include "support/temp_folder.h"

namespace vondrel::test {

class PortalSession {
 public:
  static constexpr const char* kBackendName = "org.freedesktop.impl.portal.desktop.vondreltest";

  // The backend answers every screenshot request with a copy of `image` (a PNG file), or with
  // `response` when that is not 0 (1: cancelled, 2: refused).
  PortalSession(const std::string& image, int response) {
    write_file(folder_ / "vondrel-test.portal",
               std::string("[portal]\nDBusName=") + kBackendName +
                   "\nInterfaces=org.freedesktop.impl.portal.Screenshot;"
                   "org.freedesktop.impl.portal.Access;\nUseIn=vondrel-test\n");
    mkdir((folder_ / "out").c_str(), 0700);
    mkdir((folder_ / "runtime").c_str(), 0700);
    std::vector<std::string> environment = {
        "PATH=/usr/local/bin:/usr/bin:/bin",      "HOME=" + folder_.path(),
        "XDG_RUNTIME_DIR=" + folder_ / "runtime", "XDG_DESKTOP_PORTAL_DIR=" + folder_.path(),
        "XDG_CURRENT_DESKTOP=vondrel-test",
    };
    StartedBus bus = start_bus_daemon({.environment = environment});
    bus_ = bus.pid;
    if (bus.address.empty()) return;
    bus_address_.set(bus.address);
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.address);
    backend_ = start_program(
        {VONDREL_PYTHON,
         std::string(VONDREL_SOURCE_DIR) + "/tests/desktop/portal/scripted_screenshot_portal.py",
         kBackendName, image, std::to_string(response), log_path(), out_folder()},
        {.environment = environment});
    ready_ =
        backend_ > 0 && wait_until(
                            [] {
                              return run(bus_name_query(kBackendName)).out.find("boolean true") !=
                                     std::string::npos;
                            },
                            std::chrono::seconds(20));
  }

  ~PortalSession() {
    // The services the bus started end with it, having lost their connection.
    for (pid_t pid : {backend_, bus_}) end_program(pid);
  }
  PortalSession(const PortalSession&) = delete;
  PortalSession& operator=(const PortalSession&) = delete;

  bool ok() const { return ready_; }
  // One line per screenshot request with its options, and "access" for each permission asked.
  std::string log() const { return read_file(log_path()); }
  // Where the backend writes the files it answers with.
  std::string out_folder() const { return folder_ / "out"; }

 private:
  std::string log_path() const { return folder_ / "requests.log"; }

  TempFolder folder_;
  pid_t bus_ = -1, backend_ = -1;
  bool ready_ = false;
  EnvironmentVariable bus_address_{"DBUS_SESSION_BUS_ADDRESS"};
};

}  // namespace vondrel::test
