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
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "desktop/bmp_file.h"
#include "desktop/clipboard_screen_support.h"
#include "desktop/no_session_bus.h"
#include "desktop/session_programs.h"
#include "support/environment_variable.h"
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
    std::optional<SessionUser> user = session_user();
    if (!user || chown(runtime_.c_str(), user->uid, user->gid) != 0) return;
    pid_ = start_program(
        {"/usr/bin/sway", "-c", config_path},
        {.environment = environment(outputs), .log = folder_ / "sway.log", .user = *user});
    if (pid_ <= 0) return;
    if (!wait_for_socket()) return;
    display_.unset();
    wayland_display_.set(socket_);
    ready_ = wait_for_backgrounds(outputs, ready_colour);
  }

  ~SwaySession() { end_program(pid_); }
  SwaySession(const SwaySession&) = delete;
  SwaySession& operator=(const SwaySession&) = delete;

  bool ok() const { return ready_; }
  // The compositor's socket (an absolute path, what WAYLAND_DISPLAY holds).
  const std::string& socket() const { return socket_; }
  // The compositor's log, for a failure message.
  std::string log() const { return read_file(folder_ / "sway.log"); }

 private:
  std::vector<std::string> environment(int outputs) const {
    return {
        "PATH=/usr/local/bin:/usr/bin:/bin",
        "HOME=" + folder_.path(),
        "XDG_RUNTIME_DIR=" + runtime_,
        "WLR_BACKENDS=headless",
        "WLR_LIBINPUT_NO_DEVICES=1",
        "WLR_RENDERER=pixman",
        "WLR_HEADLESS_OUTPUTS=" + std::to_string(outputs),
    };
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

  // No session bus: the screenshot portal is tested on a bus of its own.
  NoSessionBus no_session_bus_;
  TempFolder folder_;
  std::string runtime_;
  std::string socket_;
  pid_t pid_ = -1;
  bool ready_ = false;
  EnvironmentVariable display_{"DISPLAY"}, wayland_display_{"WAYLAND_DISPLAY"};
};

}  // namespace vondrel::test
