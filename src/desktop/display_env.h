// Whether the environment names a desktop to talk to at all.
#pragma once

#include <cstdlib>
#include <initializer_list>

namespace vondrel::desktop {

// True when DISPLAY or WAYLAND_DISPLAY is set and not empty. Without either, every desktop export
// gives its cancel result at once, without loading a module.
inline bool display_configured() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

}  // namespace vondrel::desktop
