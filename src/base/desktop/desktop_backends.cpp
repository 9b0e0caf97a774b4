// SPDX-License-Identifier: MIT
#include "base/desktop/desktop_backends.h"

#include <cerrno>

#include "platform/display_env.h"
#include "platform/module.h"

namespace vondrel::desktop {

const BackendSlot kKWinBackend{"KWin", "libvondrel-session-bus.so", "vondrel_kwin_backend",
                               &display_configured, kNoDisplay};
const BackendSlot kPortalBackend{"the screenshot portal", "libvondrel-session-bus.so",
                                 "vondrel_portal_backend", &display_configured, kNoDisplay};
const BackendSlot kWaylandBackend{"Wayland", "libvondrel-wayland.so", "vondrel_wayland_backend",
                                  &wayland_configured, "WAYLAND_DISPLAY is not set"};
const BackendSlot kX11Backend{"X11", "libvondrel-x11.so", "vondrel_x11_backend", &x11_configured,
                              "DISPLAY is not set"};
const BackendSlot kGtkBackend{"GTK", "libvondrel-gtk.so", "vondrel_gtk_backend",
                              &display_configured, kNoDisplay};

int backend_failure_code(const std::string& tried, int otherwise) {
  return tried == kNoDisplay ? ENXIO : otherwise;
}

const DesktopBackend* load_backend(const BackendSlot& slot, std::string* why) {
  if (!slot.configured()) {
    if (why) *why = slot.unconfigured;
    return nullptr;
  }
  const char* failure = nullptr;
  const void* table =
      platform::load_module_table(slot.module_file, slot.symbol, kBackendVersion, &failure);
  if (!table && why) {
    // A module that is not there names the folders it was looked for in.
    *why = platform::load_sibling_module(slot.module_file)
               ? std::string("the module ") + slot.module_file + " " + failure
               : "the module " + platform::module_missing_reason(slot.module_file);
  }
  return static_cast<const DesktopBackend*>(table);
}

}  // namespace vondrel::desktop
