// SPDX-License-Identifier: MIT
// KDE Plasma's compositor for desktop tests: KWin headless (--virtual) with its rootless
// Xwayland, on a private session bus, as the session's user (see desktop_session.h). KWin checks
// which programs may use its screenshot interface by their desktop entries, which it finds
// through XDG_DATA_DIRS: the session's points at the installed library's.
#pragma once

#include <fstream>

#include "desktop/desktop_session.h"

namespace vondrel::test {

class KWinSession {
 public:
  KWinSession(int width, int height) {
    // As in a Plasma session, whose portal frontend uses KDE's portal backend alone, which this
    // machine does not have: the frontend is left no backend to fall back on.
    session_.set("XDG_CURRENT_DESKTOP", "KDE");
    session_.set("XDG_DESKTOP_PORTAL_DIR", session_.folder() + "/no-portal-backends");
    if (!session_.start_bus()) {
      failure_ = session_.failure();
      return;
    }
    std::string kwin = kwin_program();
    failure_ = "kwin_wayland could not be copied";
    if (kwin.empty()) return;
    pid_ = session_.start(
        {kwin, "--virtual", "--xwayland", "--width", std::to_string(width), "--height",
         std::to_string(height), "--socket", "wayland-0", "--no-lockscreen"},
        "kwin.log");
    if (pid_ <= 0) return;
    failure_ = "KWin did not make its socket";
    std::string socket = session_.runtime() + "/wayland-0";
    if (!wait_until([&] { return std::filesystem::exists(socket) || !running(); },
                    std::chrono::seconds(30)) ||
        !running())
      return;
    std::vector<std::string> xwayland;
    failure_ = "KWin started no Xwayland";
    if (!wait_until([&] { return !(xwayland = xwayland_arguments(pid_)).empty(); },
                    std::chrono::seconds(30)))
      return;
    session_.set("WAYLAND_DISPLAY", "wayland-0");
    session_.set("DISPLAY", xwayland[0]);
    failure_ = "KWin's Xwayland or its screenshot interface did not come up";
    ready_ =
        session_.wait_for({"xdpyinfo"}) && session_.wait_for_bus_name("org.kde.KWin.ScreenShot2");
    if (ready_) failure_.clear();
  }

  bool ok() const { return ready_; }
  DesktopSession& session() { return session_; }
  // What went wrong in the start, and KWin's log.
  std::string log() const { return failure_ + "\n" + session_.log("kwin.log"); }

 private:
  bool running() const { return waitpid(pid_, nullptr, WNOHANG) == 0; }

  // Debian's kwin_wayland carries the file capability cap_sys_resource (to raise its scheduling
  // priority). Where the machine's capability bounding set lacks it, the kernel refuses to run
  // the program at all, so a copy without the capability runs instead.
  std::string kwin_program() {
    const std::string installed = "/usr/bin/kwin_wayland";
    if (bounding_set_has(CAP_SYS_RESOURCE_BIT)) return installed;
    std::string copy = session_.folder() + "/kwin_wayland";
    std::error_code error;
    std::filesystem::copy_file(installed, copy, error);
    if (error || chmod(copy.c_str(), 0755) != 0) return {};
    return copy;
  }

  static constexpr int CAP_SYS_RESOURCE_BIT = 24;

  static bool bounding_set_has(int capability) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("CapBnd:", 0) == 0)
        return (std::stoull(line.substr(7), nullptr, 16) >> capability) & 1;
    return false;
  }

  DesktopSession session_;
  pid_t pid_ = -1;
  bool ready_ = false;
  std::string failure_ = "the session could not be made";
};

}  // namespace vondrel::test
