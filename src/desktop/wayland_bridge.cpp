// SPDX-License-Identifier: MIT
#include "desktop/wayland_bridge.h"

#include <cerrno>

#include "platform/display_env.h"
#include "platform/module.h"

namespace vondrel::desktop {

const WaylandEntry* wayland_module() {
  if (!wayland_configured()) return nullptr;
  // load_sibling_module keeps the handle (or its absence), so only the first call touches the
  // file system.
  void* module = platform::load_sibling_module(kWaylandModuleFile);
  auto lookup =
      reinterpret_cast<WaylandEntryLookup>(platform::module_symbol(module, kWaylandEntrySymbol));
  return lookup ? lookup(kWaylandEntryVersion) : nullptr;
}

std::string wayland_missing_reason() {
  if (!wayland_configured()) return "no Wayland compositor (WAYLAND_DISPLAY is not set)";
  std::string why = platform::module_missing_reason(kWaylandModuleFile);
  return "the Wayland module " +
         (why.empty() ? std::string(kWaylandModuleFile) + " does not speak this library's version"
                      : why);
}

int wayland_missing_code() { return wayland_configured() ? ELIBACC : ENXIO; }

}  // namespace vondrel::desktop
