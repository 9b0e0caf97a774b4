// SPDX-License-Identifier: MIT
// Whether the environment names a desktop to talk to at all.
#pragma once

#include "platform/environment.h"

namespace vondrel::desktop {

// True when DISPLAY names an X server to try.
inline bool x11_configured() { return !platform::environment_value("DISPLAY").empty(); }

// True when WAYLAND_DISPLAY names a Wayland compositor to try. WAYLAND_SOCKET is not one: it
// hands the process a single connection, which its own toolkit takes and a library must not.
inline bool wayland_configured() { return !platform::environment_value("WAYLAND_DISPLAY").empty(); }

// True when DISPLAY or WAYLAND_DISPLAY is set and not empty. Without either, every desktop export
// gives its cancel result at once, without loading a module.
inline bool display_configured() { return x11_configured() || wayland_configured(); }

}  // namespace vondrel::desktop
