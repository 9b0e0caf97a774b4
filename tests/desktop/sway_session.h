// SPDX-License-Identifier: MIT
// A private Wayland compositor for desktop tests: headless sway with software rendering and no
// Xwayland, its outputs configured by the test. WAYLAND_DISPLAY points at its socket (an absolute
// path) for the lifetime of the object, DISPLAY is unset, the test sees no session bus (see
// no_session_bus.h), and the compositor stops afterwards.
//
// sway refuses to run as root, so a test running as root starts it as the unprivileged user
// "nobody" and connects to its socket as root. Its runtime folder is a fresh folder under /tmp,
// which that user can reach wherever the checkout lies, so tests beside each other (and other
// checkouts' runs) never share a socket.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/bmp_file.h"
#include "desktop/clipboard_screen_support.h"
#include "desktop/no_session_bus.h"
#include "support/temp_folder.h"

namespace vondrel::test {

// grim's capture of the whole desktop (`args` such as "-s", "1" or "-o", "HEADLESS-1").
inline RgbImage grim_capture(const std::vector<std::string>& args = {}) {
  std::vector<std::string> command = {"grim", "-t", "ppm"};
  command.insert(command.end(), args.begin(), args.end());
  command.push_back("-");
  return RgbImage::from_ppm(run(command).out);
}

class SwaySession {
 public:
  // `config` holds sway configuration lines (outputs, backgrounds); `outputs` is how many
  // headless outputs the compositor makes (HEADLESS-1, HEADLESS-2, ...). Ready once every output
  // shows the colour `ready_colour` (RRGGBB, the background of the first output) at its centre,
  // so that the backgrounds are drawn before the test looks.
  SwaySession(const std::string& config, int outputs, const std::string& ready_colour) {
    runtime_ = folder_ / "runtime";
    if (mkdir(runtime_.c_str(), 0700) != 0) return;
    std::string config_path = folder_ / "config";
    write_file(config_path, "xwayland disable\n" + config);
    uid_t uid = geteuid();
    gid_t gid = getegid();
    if (uid == 0) {
      const passwd* nobody = getpwnam("nobody");
      if (!nobody) return;
      uid = nobody->pw_uid;
      gid = nobody->pw_gid;
      if (chown(runtime_.c_str(), uid, gid) != 0) return;
    }
    start(config_path, outputs, uid, gid);
    if (pid_ <= 0) return;
    if (!wait_for_socket()) return;
    saved_display_ = save("DISPLAY");
    saved_wayland_ = save("WAYLAND_DISPLAY");
    unsetenv("DISPLAY");
    setenv("WAYLAND_DISPLAY", socket_.c_str(), 1);
    ready_ = wait_for_backgrounds(outputs, ready_colour);
  }

  ~SwaySession() {
    restore("DISPLAY", saved_display_);
    restore("WAYLAND_DISPLAY", saved_wayland_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  SwaySession(const SwaySession&) = delete;
  SwaySession& operator=(const SwaySession&) = delete;

  bool ok() const { return ready_; }
  // The compositor's socket (an absolute path, what WAYLAND_DISPLAY holds).
  const std::string& socket() const { return socket_; }
  // The compositor's log, for a failure message.
  std::string log() const { return read_file(folder_ / "sway.log"); }

 private:
  void start(const std::string& config_path, int outputs, uid_t uid, gid_t gid) {
    // Everything the child needs is made before the fork: a test program may run threads.
    std::vector<std::string> environment = {
        "PATH=/usr/local/bin:/usr/bin:/bin",
        "HOME=" + folder_.path(),
        "XDG_RUNTIME_DIR=" + runtime_,
        "WLR_BACKENDS=headless",
        "WLR_LIBINPUT_NO_DEVICES=1",
        "WLR_RENDERER=pixman",
        "WLR_HEADLESS_OUTPUTS=" + std::to_string(outputs),
    };
    std::vector<std::string> args = {"/usr/bin/sway", "-c", config_path};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string log_path = folder_ / "sway.log";
    int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool switch_user = geteuid() == 0;
    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ != 0) {
      if (log >= 0) close(log);
      return;
    }
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(log >= 0 ? log : null, 1);
    dup2(log >= 0 ? log : null, 2);
    // Its own process group, so that the test's terminal signals go to the test alone.
    setpgid(0, 0);
    if (switch_user && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
      _exit(127);
    // A test program that dies without its destructors (a sanitizer's report, a crash) takes the
    // compositor with it. Set after the change of user, which clears it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }

  // The socket appears in the runtime folder once the compositor listens on it.
  bool wait_for_socket() {
    return wait_until(
               [&] {
                 if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                   pid_ = -1;
                   return true;
                 }
                 DIR* dir = opendir(runtime_.c_str());
                 if (!dir) return false;
                 while (dirent* entry = readdir(dir)) {
                   std::string name = entry->d_name;
                   if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos)
                     socket_ = runtime_ + "/" + name;
                 }
                 closedir(dir);
                 return !socket_.empty();
               },
               std::chrono::seconds(20)) &&
           pid_ > 0;
  }

  // swaybg draws the backgrounds a moment after the compositor starts.
  bool wait_for_backgrounds(int outputs, const std::string& colour) {
    int r = std::stoi(colour.substr(0, 2), nullptr, 16),
        g = std::stoi(colour.substr(2, 2), nullptr, 16),
        b = std::stoi(colour.substr(4, 2), nullptr, 16);
    return wait_until(
        [&] {
          RgbImage first = grim_capture({"-o", "HEADLESS-1"});
          if (first.width == 0 || !(first.at(first.width / 2, first.height / 2) == Rgb{r, g, b}))
            return false;
          // The other outputs only need to show something other than black.
          for (int i = 2; i <= outputs; ++i) {
            RgbImage other = grim_capture({"-o", "HEADLESS-" + std::to_string(i)});
            if (other.width == 0 || other.at(other.width / 2, other.height / 2) == Rgb{0, 0, 0})
              return false;
          }
          return true;
        },
        std::chrono::seconds(20));
  }

  static std::optional<std::string> save(const char* name) {
    const char* v = getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }

  // No session bus: the screenshot portal is tested on a bus of its own.
  NoSessionBus no_session_bus_;
  TempFolder folder_;
  std::string runtime_;
  std::string socket_;
  pid_t pid_ = -1;
  bool ready_ = false;
  std::optional<std::string> saved_display_, saved_wayland_;
};

}  // namespace vondrel::test
