// SPDX-License-Identifier: MIT
// A private desktop session for the tests of the full desktops (KDE Plasma's KWin, GNOME Shell):
// a session bus of its own, a runtime folder and a home under a fresh folder, and the session's
// programs run as the session's user (see session_programs.h).
//
// The programs under test run as the user runs them: the library installed (as its packages
// install it) into a folder of the session, called through the installed command-line tool.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/clipboard_screen_support.h"
#include "desktop/session_programs.h"
#include "support/temp_folder.h"

namespace vondrel::test {

struct ChildProcess {
  std::vector<std::string> args;
  std::chrono::milliseconds age;  // how long it has run
};

// The processes of `parent` whose program is called `name` (as much of it as /proc keeps).
inline std::vector<ChildProcess> children_named(pid_t parent, const std::string& name) {
  std::vector<ChildProcess> found;
  double uptime = 0;
  std::ifstream("/proc/uptime") >> uptime;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    std::size_t close = line.rfind(')');
    if (close == std::string::npos || line.find("(" + name + ")") == std::string::npos) continue;
    // After the name: the state, the parent, then 18 fields up to the start time in ticks.
    std::istringstream fields(line.substr(close + 2));
    std::string state, skipped;
    pid_t its_parent = 0;
    fields >> state >> its_parent;
    for (int i = 0; i < 17; ++i) fields >> skipped;
    double start_ticks = 0;
    fields >> start_ticks;
    if (its_parent != parent) continue;
    ChildProcess child;
    std::ifstream cmdline(entry.path() / "cmdline");
    for (std::string arg; std::getline(cmdline, arg, '\0');) child.args.push_back(arg);
    child.age = std::chrono::milliseconds(
        static_cast<long long>((uptime - start_ticks / sysconf(_SC_CLK_TCK)) * 1000));
    found.push_back(std::move(child));
  }
  return found;
}

// The arguments of the Xwayland that the compositor `parent` started, its display (":N") first;
// empty while there is none.
inline std::vector<std::string> xwayland_arguments(pid_t parent) {
  for (const ChildProcess& xwayland : children_named(parent, "Xwayland"))
    if (xwayland.args.size() >= 2 && xwayland.args[1].rfind(':', 0) == 0)
      return {xwayland.args.begin() + 1, xwayland.args.end()};
  return {};
}

class DesktopSession {
 public:
  // Ready for start_bus(), after which the session's programs run.
  DesktopSession() {
    chmod(folder_.path().c_str(), 0755);
    clock_gettime(CLOCK_REALTIME, &started_);
    started_.tv_sec -= 1;  // file times come from a coarser clock, which may lag a little
    std::optional<SessionUser> user = session_user();
    if (!user) return;
    user_ = *user;
    for (const char* sub : {"runtime", "home", "out"}) {
      std::string path = folder_ / sub;
      if (mkdir(path.c_str(), sub == std::string("runtime") ? 0700 : 0755) != 0 ||
          chown(path.c_str(), user_.uid, user_.gid) != 0)
        return;
    }
    environment_ = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + folder_ / "home",
                    "XDG_RUNTIME_DIR=" + runtime(), "LANG=C.UTF-8"};
    // A sanitizer build's programs keep the options the test runs with (its suppressions).
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
      if (const char* value = getenv(name))
        environment_.push_back(std::string(name) + "=" + readable_options(value));
    installed_ = install_library();
    if (!installed_) return;
    environment_.push_back("XDG_DATA_DIRS=" + prefix() + "/share:/usr/share");
  }

  ~DesktopSession() {
    // The newest first: clients, then the compositor, then the buses. Each has a process group
    // of its own, which takes what it started along (the compositor's Xwayland, the services a
    // bus started); a group that has not ended 10 s after being asked to is killed.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) end_program(*it);
    remove_ended_x_displays(user_.uid, started_);
  }
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  // Starts the session bus, which hands the session's environment as it is now to the services
  // it starts; true once it runs.
  bool start_bus() {
    if (installed_) start_bus_now();
    if (installed_ && bus_address_.empty())
      failure_ = "the session bus did not start: " + log("bus.log");
    return !bus_address_.empty();
  }
  // Starts a bus of the session's listening at `address` (a stand-in for the system bus, say),
  // its output in `log_name`; true once it listens.
  bool start_bus_at(const std::string& address, const std::string& log_name) {
    if (!installed_) return false;
    StartedBus bus = start_bus_daemon(program_start(log_name), {"--address=" + address});
    if (bus.pid > 0) children_.push_back(bus.pid);
    if (bus.address.empty())
      failure_ = "the bus at " + address + " did not start: " + log(log_name);
    return !bus.address.empty();
  }
  // Why the session could not be made.
  const std::string& failure() const { return failure_; }
  std::string runtime() const { return folder_ / "runtime"; }
  // A folder the session's user may write to.
  std::string out_folder() const { return folder_ / "out"; }
  std::string prefix() const { return folder_ / "prefix"; }
  std::string log(const std::string& name) const { return read_file(folder_ / name); }

  // Adds a variable to the environment of the session's programs (WAYLAND_DISPLAY, say).
  void set(const std::string& name, const std::string& value) {
    std::erase_if(environment_, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
    environment_.push_back(name + "=" + value);
  }
  void unset(const std::string& name) {
    std::erase_if(environment_, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
  }

  // Runs a program as the session's user with the session's environment alone.
  RunResult run(const std::vector<std::string>& args, const std::string& input = {},
                std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
    return test::run(as_user(args), input, timeout);
  }

  // Calls exports through the installed command-line tool (vondrel --fail ...): its output, and
  // status 1 with the reason as output when a call failed.
  RunResult vondrel(const std::vector<std::string>& calls) const {
    std::vector<std::string> args = {"sh", "-c", "exec \"$0\" --fail \"$@\" 2>&1",
                                     prefix() + "/bin/vondrel"};
    args.insert(args.end(), calls.begin(), calls.end());
    std::vector<std::string> command = {"env", "LD_LIBRARY_PATH=" + library_folder()};
    command.insert(command.end(), args.begin(), args.end());
    return run(command);
  }

  // Starts a program of the session in the background, its output in `log_name`; it ends with
  // the session. The executable is found on PATH.
  pid_t start(const std::vector<std::string>& args, const std::string& log_name,
              const std::vector<std::string>& extra_environment = {}) {
    ProgramStart how = program_start(log_name);
    how.environment.insert(how.environment.end(), extra_environment.begin(),
                           extra_environment.end());
    pid_t pid = start_program(args, how);
    if (pid > 0) children_.push_back(pid);
    return pid;
  }

  // The session's own folder, which its user can read.
  const std::string& folder() const { return folder_.path(); }

  // Waits until `program` (as the session's user) succeeds.
  bool wait_for(const std::vector<std::string>& program,
                std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
    return wait_until([&] { return run(program, {}, std::chrono::seconds(5)).status == 0; }, limit);
  }

  // Waits until the session bus has a program that owns `name`.
  bool wait_for_bus_name(const std::string& name,
                         std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
    return wait_until(
        [&] {
          return run(bus_name_query(name), {}, std::chrono::seconds(5)).out.find("boolean true") !=
                 std::string::npos;
        },
        limit);
  }

 private:
  // Sanitizer options whose suppressions file the session's user can read: a copy in the
  // session's folder, since the tree it names may be a private one (a clone in a 0700 folder).
  std::string readable_options(std::string options) const {
    const std::string key = "suppressions=";
    std::size_t at = options.find(key);
    if (at == std::string::npos) return options;
    at += key.size();
    const std::size_t end = std::min(options.find(':', at), options.size());
    const std::string copy = folder_ / ("suppressions-" + std::to_string(environment_.size()));
    std::error_code ec;
    if (!std::filesystem::copy_file(options.substr(at, end - at), copy, ec)) return options;
    chmod(copy.c_str(), 0644);
    return options.replace(at, end - at, copy);
  }

  std::string library_folder() const {
    for (const auto& entry : std::filesystem::directory_iterator(prefix() + "/lib")) {
      if (std::filesystem::exists(entry.path() / "vondrel")) return entry.path();
    }
    return prefix() + "/lib";
  }

  // The library, its desktop modules and helpers, and the command-line tool, installed from the
  // build as their packages install them.
  bool install_library() {
    std::string build = std::filesystem::path(VONDREL_LIBRARY).parent_path();
    for (const char* component : {"runtime", "desktop", "tools"}) {
      RunResult installed =
          test::run({"cmake", "--install", build, "--prefix", prefix(), "--component", component},
                    {}, std::chrono::seconds(60));
      if (installed.status != 0) {
        failure_ = "the library could not be installed: " + installed.out;
        return false;
      }
    }
    if (test::run({"chmod", "-R", "a+rX", prefix()}).status == 0) return true;
    failure_ = "the installed library could not be made readable";
    return false;
  }

  void start_bus_now() {
    StartedBus bus = start_bus_daemon(program_start("bus.log"));
    if (bus.pid > 0) children_.push_back(bus.pid);
    if (bus.address.empty()) return;
    bus_address_ = bus.address;
    environment_.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.address);
  }

  // A program of the session: as its user, in its home, with its environment, its output in
  // `log_name`.
  ProgramStart program_start(const std::string& log_name) const {
    return {environment_, folder_ / log_name, user_, folder_ / "home"};
  }

  // The command that runs `args` as the session's user with the session's environment alone.
  std::vector<std::string> as_user(const std::vector<std::string>& args) const {
    std::vector<std::string> command;
    if (geteuid() != user_.uid)
      command = {"setpriv", "--reuid=" + std::to_string(user_.uid),
                 "--regid=" + std::to_string(user_.gid), "--clear-groups"};
    command.insert(command.end(), {"env", "-i", "-C", folder_ / "home"});
    command.insert(command.end(), environment_.begin(), environment_.end());
    command.insert(command.end(), args.begin(), args.end());
    return command;
  }

  TempFolder folder_;
  SessionUser user_;
  timespec started_{};  // when the session was made, for the X display files it leaves
  bool installed_ = false;
  std::vector<std::string> environment_;
  std::string bus_address_;
  std::vector<pid_t> children_;
  std::string failure_ = "the session's folders could not be made";
};

}  // namespace vondrel::test
