// SPDX-License-Identifier: MIT
// The desktop table and the screen capture.
//
// On X11 the desktop table lists the monitors of the desktop: the primary monitor in slot 0, the
// others behind it in the X server's order. On a Wayland compositor it holds one slot, the
// bounding box of all outputs, which is what a Wayland capture composes. Each call that needs it
// enumerates the monitors afresh.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/call/output.h"
#include "desktop/desktop_slots.h"

namespace vondrel::desktop {

// The desktop table now; empty without a display.
std::vector<DesktopRecord> enumerate_desktops();

// "<width>x<height>x<depth>" of slot 0 after a fresh enumeration; "0x0x0" without a display.
void get_desktop_depth(Output& out);

// Captures the rectangle from (0, 0) the size of the last slot and writes it to `path` as a
// 24-bit BMP file, whole or not at all (see platform::ReplacingFile); on Wayland, the whole
// desktop composed. 0 when written; -1 with a reason naming each path tried without a display,
// when every capture fails or when the file cannot be written.
int32_t screen_shot(std::string_view path);

}  // namespace vondrel::desktop
