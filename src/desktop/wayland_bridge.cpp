// SPDX-License-Identifier: MIT
#include "desktop/wayland_bridge.h"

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

const char* wayland_missing_reason() {
  if (!wayland_configured()) return "no Wayland compositor (WAYLAND_DISPLAY is not set)";
  return "the Wayland module libvondrel-wayland.so could not be loaded";
}

}  // namespace vondrel::desktop
