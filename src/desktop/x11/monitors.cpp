// SPDX-License-Identifier: MIT
// The monitors of the desktop, from RandR 1.5's monitor list.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "desktop/x11/x11_connection.h"
#include "desktop/x11/x11_module.h"

namespace vondrel::desktop::x11 {

namespace {

bool has_monitor_list(Display* d) {
  // Asked of Xlib first: libXrandr keeps (and never frees) a record for each display it is
  // asked about that lacks the extension.
  int opcode = 0, event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XQueryExtension(d, "RANDR", &opcode, &event_base, &error_base)) return false;
  if (!XRRQueryExtension(d, &event_base, &error_base)) return false;
  if (!XRRQueryVersion(d, &major, &minor)) return false;
  return major > 1 || (major == 1 && minor >= 5);
}

}  // namespace

void list_monitors(const MonitorSink* sink) {
  Connection x;
  if (!x.ok()) return;
  Display* d = x.display();
  int screen = DefaultScreen(d);
  int32_t depth = DefaultDepth(d, screen);
  int count = 0;
  XRRMonitorInfo* monitors =
      has_monitor_list(d) ? XRRGetMonitors(d, x.root(), True, &count) : nullptr;
  if (monitors && count > 0) {
    for (int i = 0; i < count; ++i) {
      const XRRMonitorInfo& m = monitors[i];
      sink->add(sink->context, MonitorRecord{m.x, m.y, m.width, m.height, depth, m.primary != 0});
    }
  } else if (!x.broken()) {
    // Without a monitor list the whole screen is the one monitor.
    sink->add(sink->context,
              MonitorRecord{0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen), depth, true});
  }
  if (monitors) XRRFreeMonitors(monitors);
}

}  // namespace vondrel::desktop::x11
