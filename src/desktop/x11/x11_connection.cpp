// SPDX-License-Identifier: MIT
#include "desktop/x11/x11_connection.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace vondrel::desktop::x11 {

namespace {

// The module's open displays. `g_install` is held while connections open and close and the
// handlers are swapped; the handlers themselves only take `g_registry`, so an error arriving on
// another thread while we swap handlers cannot deadlock.
std::mutex g_install;
std::mutex g_registry;
std::vector<Display*> g_ours;
int g_open = 0;
std::atomic<XErrorHandler> g_previous_error{nullptr};
std::atomic<XIOErrorHandler> g_previous_io_error{nullptr};

bool is_ours(Display* display) {
  std::lock_guard lock(g_registry);
  return std::find(g_ours.begin(), g_ours.end(), display) != g_ours.end();
}

int on_error(Display* display, XErrorEvent* error) {
  if (is_ours(display)) return 0;
  XErrorHandler previous = g_previous_error.load();
  return previous ? previous(display, error) : 0;
}

// For our displays, returning lets Xlib go on to the display's exit handler (below), which marks
// the connection broken instead of ending the process.
int on_io_error(Display* display) {
  if (is_ours(display)) return 0;
  XIOErrorHandler previous = g_previous_io_error.load();
  return previous ? previous(display) : 0;
}

void on_connection_lost(Display*, void* broken) { *static_cast<bool*>(broken) = true; }

// A server that refuses the connection (for want of authorisation, say) sends a reason, which
// libxcb writes straight to descriptor 2. The library must not write there, so descriptor 2
// points at /dev/null while the connection opens. Output of other threads in that moment is
// lost with it; that is the price of a quiet library.
Display* open_display_quietly() {
  static std::mutex opening;
  std::lock_guard lock(opening);
  int saved = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  int saved_flags = saved >= 0 ? ::fcntl(2, F_GETFD) : -1;
  int null = saved >= 0 ? ::open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
  bool redirected = null >= 0 && ::dup2(null, 2) == 2;
  Display* display = XOpenDisplay(nullptr);
  if (redirected) {
    ::dup2(saved, 2);
    if (saved_flags >= 0) ::fcntl(2, F_SETFD, saved_flags);
  }
  if (null >= 0) ::close(null);
  if (saved >= 0) ::close(saved);
  return display;
}

}  // namespace

Connection::Connection() {
  Display* display = open_display_quietly();
  if (!display) return;
  std::lock_guard install(g_install);
  {
    std::lock_guard lock(g_registry);
    g_ours.push_back(display);
  }
  if (g_open++ == 0) {
    g_previous_error = XSetErrorHandler(on_error);
    g_previous_io_error = XSetIOErrorHandler(on_io_error);
  }
  XSetIOErrorExitHandler(display, on_connection_lost, &broken_);
  display_ = display;
}

Connection::~Connection() {
  if (!display_) return;
  // Errors still in flight arrive while the display closes, so it stays registered until then.
  XCloseDisplay(display_);
  std::lock_guard install(g_install);
  {
    std::lock_guard lock(g_registry);
    g_ours.erase(std::find(g_ours.begin(), g_ours.end(), display_));
  }
  if (--g_open == 0) {
    // A handler installed by someone else meanwhile stays in place.
    XErrorHandler current = XSetErrorHandler(g_previous_error.load());
    if (current != on_error) XSetErrorHandler(current);
    XIOErrorHandler current_io = XSetIOErrorHandler(g_previous_io_error.load());
    if (current_io != on_io_error) XSetIOErrorHandler(current_io);
  }
}

bool Connection::wait_for(XEvent& event, Clock::time_point deadline,
                          const std::function<bool(const XEvent&)>& match) {
  for (;;) {
    while (!broken_ && XPending(display_) > 0) {
      XNextEvent(display_, &event);
      if (match(event)) return true;
    }
    if (broken_) return false;
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd readable{ConnectionNumber(display_), POLLIN, 0};
    ::poll(&readable, 1, static_cast<int>(std::min<int64_t>(left, 1000)));
  }
}

}  // namespace vondrel::desktop::x11
