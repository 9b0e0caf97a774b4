// SPDX-License-Identifier: MIT
#include "desktop/x11_bridge.h"

#include <cerrno>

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

std::string x11_missing_reason() {
  if (!x11_configured()) return "no X display (DISPLAY is not set)";
  std::string why = platform::module_missing_reason(kX11ModuleFile);
  return "the X11 module " +
         (why.empty() ? std::string(kX11ModuleFile) + " does not speak this library's version"
                      : why);
}

int x11_missing_code() { return x11_configured() ? ELIBACC : ENXIO; }

}  // namespace vondrel::desktop
