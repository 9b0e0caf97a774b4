// SPDX-License-Identifier: MIT
// A private session bus with the screenshot portal on it: the real frontend (xdg-desktop-portal,
// started by the bus when first asked) and the scripted backend of portal/ behind it, chosen
// through a portal file of the tests' own desktop name. DBUS_SESSION_BUS_ADDRESS points at the
// bus for the lifetime of the object. Everything the services keep (the permission store) goes
// to a temporary HOME.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "desktop/clipboard_screen_support.h"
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
    // The bus writes its address on the pipe once it listens.
    int address_pipe[2];
    if (pipe2(address_pipe, O_CLOEXEC) != 0) return;
    bus_ = spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3"},
                 environment, address_pipe[1]);
    close(address_pipe[1]);
    std::string address;
    char c;
    pollfd ready{address_pipe[0], POLLIN, 0};
    while (poll(&ready, 1, 20000) == 1 && read(address_pipe[0], &c, 1) == 1 && c != '\n')
      address += c;
    close(address_pipe[0]);
    if (bus_ <= 0 || address.empty()) return;
    saved_bus_ = save("DBUS_SESSION_BUS_ADDRESS");
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
    backend_ = spawn(
        {VONDREL_PYTHON,
         std::string(VONDREL_SOURCE_DIR) + "/tests/desktop/portal/scripted_screenshot_portal.py",
         kBackendName, image, std::to_string(response), log_path(), out_folder()},
        environment, -1);
    ready_ = backend_ > 0 && wait_until(
                                 [] {
                                   return run({"dbus-send", "--session", "--print-reply",
                                               "--dest=org.freedesktop.DBus", "/",
                                               "org.freedesktop.DBus.NameHasOwner",
                                               std::string("string:") + kBackendName})
                                              .out.find("boolean true") != std::string::npos;
                                 },
                                 std::chrono::seconds(20));
  }

  ~PortalSession() {
    if (saved_bus_)
      setenv("DBUS_SESSION_BUS_ADDRESS", saved_bus_->c_str(), 1);
    else
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // The services the bus started end with it, having lost their connection.
    for (pid_t pid : {backend_, bus_}) {
      if (pid <= 0) continue;
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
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

  // Starts a program (found on PATH) with `environment` alone, its output dropped; `fd3` becomes
  // its descriptor 3. It ends with the test program, also one that dies without its destructors.
  static pid_t spawn(const std::vector<std::string>& args,
                     const std::vector<std::string>& environment, int fd3) {
    // Everything the child needs is made before the fork: a test program may run threads.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid != 0) return pid;
    int null = open("/dev/null", O_RDWR);
    if (fd3 == 3)
      fcntl(3, F_SETFD, 0);  // the same descriptor: dup2 would leave it close-on-exec
    else if (fd3 >= 0)
      dup2(fd3, 3);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }

  static std::optional<std::string> save(const char* name) {
    const char* v = getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }

  TempFolder folder_;
  pid_t bus_ = -1, backend_ = -1;
  bool ready_ = false;
  std::optional<std::string> saved_bus_;
};

}  // namespace vondrel::test
