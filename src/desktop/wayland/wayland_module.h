// SPDX-License-Identifier: MIT
// The module's operations behind the entry table (see desktop/wayland_bridge.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "desktop/wayland/wayland_connection.h"
#include "desktop/wayland_bridge.h"

namespace vondrel::desktop::wayland {

int32_t describe_desktop(DesktopBox* box, const char** why);
int32_t capture_desktop(const ImageTarget* target, std::string& why);
int32_t clear_clipboard(const char** why);
// Why the clipboard cannot be used through `wayland` (no compositor, or no data-control
// protocol), or nullptr when it can.
const char* clipboard_unusable(const Connection& wayland);
int32_t read_clipboard(const ByteSink* sink, const char** why);
int32_t offer_clipboard(const char* utf8, std::size_t size, const char** why);

// The largest width or height of a capture: an X server's limit, which keeps the BMP file's
// 32-bit sizes from overflowing.
inline constexpr int32_t kLargestImageSide = 32767;

// The bounding box of the outputs' logical rectangles: its top-left corner and its size.
struct Box {
  int32_t x = 0, y = 0, width = 0, height = 0;
};
Box bounding_box(const Connection& wayland);

// The compositor's capture of every output composed into one image of the bounding box's size.
// Done, unavailable (no capture protocol) or failed, with why.
int32_t capture_with_screencopy(Connection& wayland, const ImageTarget* target, std::string& why);
// The bits per pixel of the capture protocol's format: 32 when it has alpha, else 24; 0 when the
// compositor offers no capture protocol or did not answer.
int32_t capture_depth(Connection& wayland);

// The screenshot portal's image of the desktop (org.freedesktop.portal.Screenshot on the session
// bus, non-interactive). Done, unavailable (no session bus or no portal) or failed, with why.
int32_t capture_with_portal(const ImageTarget* target, std::string& why);

// The file name of the clipboard owner program, installed beside the module.
inline constexpr const char* kClipboardOwnerProgram = "vondrel-wayland-clipboard-owner";

// The clipboard's text types, in the order a reader prefers them: UTF-8 under its MIME and X11
// names, then ISO 8859-1 (STRING), then plain text taken as UTF-8.
inline constexpr const char* kUtf8Mime = "text/plain;charset=utf-8";

}  // namespace vondrel::desktop::wayland
