// SPDX-License-Identifier: MIT
// GNOME Shell for desktop tests: headless with one virtual monitor and its Xwayland, on a
// private session bus and a private bus standing in for the system bus (which GNOME Shell
// needs), with PipeWire and WirePlumber beside it and the screenshot portal (xdg-desktop-portal
// with GNOME's backend) started by the session bus when first asked, all as the session's user
// (see desktop_session.h).
#pragma once

#include <chrono>
#include <functional>
#include <tuple>

#include "desktop/desktop_session.h"

namespace vondrel::test {

class GnomeSession {
 public:
  GnomeSession(int width, int height) {
    session_.set("XDG_CURRENT_DESKTOP", "GNOME");
    session_.set("XDG_SESSION_TYPE", "wayland");
    std::string system_bus = session_.runtime() + "/system_bus_socket";
    if (!session_.start_bus_at("unix:path=" + system_bus, "system-bus.log")) {
      failure_ = session_.failure();
      return;
    }
    session_.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + system_bus);
    if (!session_.start_bus()) {
      failure_ = session_.failure();
      return;
    }
    // Nothing on top of what the tests show: no notification banners (such as the one that
    // says the screen cannot be locked without GNOME's display manager). No background picture
    // either: loading it registers types on one of the shell's threads while the shell starts,
    // which is what freezes the shell when it forks at that moment (see froze()).
    failure_ = "GNOME's settings could not be made";
    for (const auto& [schema, key, value] :
         {std::tuple{"org.gnome.desktop.notifications", "show-banners", "false"},
          std::tuple{"org.gnome.desktop.lockdown", "disable-lock-screen", "true"},
          std::tuple{"org.gnome.desktop.background", "picture-options", "none"}})
      if (session_.run({"gsettings", "set", schema, key, value}).status != 0) return;
    failure_ = "PipeWire or GNOME Shell could not be started";
    if (session_.start({"pipewire"}, "pipewire.log") <= 0 ||
        session_.start({"wireplumber"}, "wireplumber.log") <= 0)
      return;
    pid_ = session_.start(
        {"gnome-shell", "--headless", "--wayland", "--virtual-monitor",
         std::to_string(width) + "x" + std::to_string(height), "--wayland-display", "wayland-0"},
        "gnome-shell.log");
    if (pid_ <= 0) return;
    failure_ = "GNOME Shell made no socket or Xwayland";
    std::vector<std::string> xwayland;
    if (!while_running([&] { return !(xwayland = xwayland_arguments(pid_)).empty(); })) return;
    session_.set("WAYLAND_DISPLAY", "wayland-0");
    session_.set("DISPLAY", xwayland[0]);
    for (std::size_t i = 0; i + 1 < xwayland.size(); ++i)
      if (xwayland[i] == "-auth") session_.set("XAUTHORITY", xwayland[i + 1]);
    // What gnome-session does in a full session: the services the bus starts (the portal's
    // backend among them) learn where the displays are.
    failure_ = "the bus's services could not learn where the displays are";
    if (session_
            .run({"dbus-update-activation-environment", "WAYLAND_DISPLAY", "DISPLAY", "XAUTHORITY",
                  "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE"})
            .status != 0)
      return;
    failure_ = "GNOME Shell's Xwayland took no clients";
    if (!while_running([&] { return session_.run({"xdpyinfo"}, {}, kAttempt).status == 0; }))
      return;
    failure_ = "GNOME Shell's screenshot service did not come up";
    if (!while_running([&] {
          return session_.run(bus_name_query("org.gnome.Shell.Screenshot"), {}, kAttempt)
                     .out.find("boolean true") != std::string::npos;
        }))
      return;
    failure_ = "GNOME Shell did not leave its overview";
    ready_ = leave_overview();
    if (ready_) failure_.clear();
  }

  bool ok() const { return ready_; }
  DesktopSession& session() { return session_; }
  std::string log() const { return failure_ + "\n" + session_.log("gnome-shell.log"); }

  // Sets the screenshot permission of programs outside a sandbox in the permission store, as a
  // person's answer to GNOME's question does ("yes" or "no").
  bool allow_screenshots(const std::string& answer) {
    return session_
               .run({"gdbus", "call", "--session", "--dest",
                     "org.freedesktop.impl.portal.PermissionStore", "--object-path",
                     "/org/freedesktop/impl/portal/PermissionStore", "--method",
                     "org.freedesktop.impl.portal.PermissionStore.SetPermission", "screenshot",
                     "true", "screenshot", "", "['" + answer + "']"})
               .status == 0;
  }

 private:
  static constexpr std::chrono::seconds kAttempt{5};

  // Waits up to 30 s for `ready`, the shell's start-up being a bound rather than a pause, and no
  // longer once the shell has frozen.
  bool while_running(const std::function<bool()>& ready) {
    bool frozen = false;
    bool done = wait_until([&] { return ready() || (frozen = froze()); }, std::chrono::seconds(30));
    if (frozen)
      failure_ +=
          ": GNOME Shell froze while it started a program, whose forked child has not "
          "run it for over 10 s (the child setup it runs, written in script, waits for a "
          "lock that another of the shell's threads held at the fork)";
    return done && !frozen;
  }

  // GNOME Shell 43 starts its input method daemon through a child setup written in script, which
  // runs in the forked child of the threaded shell. Now and then another thread holds GLib's type
  // lock at the fork: the child then waits for it for good, before it runs anything, and the
  // shell, waiting for the child, serves no one again, its Xwayland included. Such a child still
  // bears the shell's name.
  bool froze() const {
    for (const ChildProcess& child : children_named(pid_, "gnome-shell"))
      if (child.age > std::chrono::seconds(10)) return true;
    return false;
  }

  // GNOME Shell starts in its overview; a person leaves it with a click or a key, the tests
  // through its D-Bus property.
  bool leave_overview() {
    return session_
               .run({"gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                     "/org/gnome/Shell", "--method", "org.freedesktop.DBus.Properties.Set",
                     "org.gnome.Shell", "OverviewActive", "<false>"})
               .status == 0;
  }

  DesktopSession session_;
  pid_t pid_ = -1;
  bool ready_ = false;
  std::string failure_;
};

}  // namespace vondrel::test
