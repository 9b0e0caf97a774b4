// Whether the environment names a desktop to talk to at all.
#pragma once

#include <initializer_list>

#include "platform/environment.h"

namespace vondrel::desktop {

// True when DISPLAY or WAYLAND_DISPLAY is set and not empty. Without either, every desktop export
// gives its cancel result at once, without loading a module.
inline bool display_configured() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (!platform::environment_value(name).empty()) return true;
  }
  return false;
}

}  // namespace vondrel::desktop
