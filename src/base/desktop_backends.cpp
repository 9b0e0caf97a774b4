// SPDX-License-Identifier: MIT
#include "base/desktop_backends.h"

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

const DesktopBackend* load_backend(const BackendSlot& slot, std::string* why) {
  if (!slot.configured()) {
    if (why) *why = slot.unconfigured;
    return nullptr;
  }
  const char* failure = nullptr;
  const void* table =
      platform::load_module_table(slot.module_file, slot.symbol, kBackendVersion, &failure);
  if (!table && why) *why = std::string("the module ") + slot.module_file + " " + failure;
  return static_cast<const DesktopBackend*>(table);
}

}  // namespace vondrel::desktop
