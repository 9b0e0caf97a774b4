// SPDX-License-Identifier: MIT
#include "desktop/x11_bridge.h"

#include "platform/display_env.h"
#include "platform/module.h"

namespace vondrel::desktop {

const X11Entry* x11_module() {
  if (!x11_configured()) return nullptr;
  // load_sibling_module keeps the handle (or its absence), so only the first call touches the
  // file system.
  void* module = platform::load_sibling_module(kX11ModuleFile);
  auto lookup = reinterpret_cast<X11EntryLookup>(platform::module_symbol(module, kX11EntrySymbol));
  return lookup ? lookup(kX11EntryVersion) : nullptr;
}

const char* x11_missing_reason() {
  if (!x11_configured()) return "no X display (DISPLAY is not set)";
  return "the X11 module libvondrel-x11.so could not be loaded";
}

}  // namespace vondrel::desktop
