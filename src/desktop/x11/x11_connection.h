// SPDX-License-Identifier: MIT
// One connection to the X server for the length of one call of the module.
//
// While any of the module's connections is open, the module's error handlers stand in for the
// process's: an error or a broken connection on one of our own connections is noted and
// otherwise ignored, and everything else goes on to the handler that was installed before (the
// host's, or Xlib's default). The handlers are put back when the last connection closes.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <functional>

namespace vondrel::desktop::x11 {

using Clock = std::chrono::steady_clock;

class Connection {
 public:
  // Opens the display named by DISPLAY; check with ok().
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool ok() const { return display_ != nullptr; }
  Display* display() const { return display_; }
  Window root() const { return DefaultRootWindow(display_); }
  // True once the server has gone away; every further request is then a no-op.
  bool broken() const { return broken_; }

  // Waits until `deadline` for an event that `match` accepts, dropping the others. False on
  // timeout or when the connection breaks.
  bool wait_for(XEvent& event, Clock::time_point deadline,
                const std::function<bool(const XEvent&)>& match);

 private:
  Display* display_ = nullptr;
  bool broken_ = false;
};

}  // namespace vondrel::desktop::x11
