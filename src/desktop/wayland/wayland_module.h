// SPDX-License-Identifier: MIT
// The module's operations behind its backend table (see base/desktop/desktop_backend.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/desktop/desktop_backend.h"
#include "desktop/wayland/wayland_connection.h"

namespace vondrel::desktop::wayland {

// The desktop as one monitor: the bounding box of every output's logical area, and the bits per
// pixel of the compositor's capture format.
int32_t describe_desktop(MonitorRecord* desktop, std::string& why);
// The whole desktop into one image through the compositor's capture protocol.
int32_t capture_desktop(const ImageTarget* target, std::string& why);
int32_t clear_clipboard(std::string& why);
// Why the clipboard cannot be used through `wayland` (no compositor, or no data-control
// protocol), or empty when it can.
std::string clipboard_unusable(const Connection& wayland);
int32_t read_clipboard(const ByteSink* sink, std::string& why);
int32_t offer_clipboard(const char* utf8, std::size_t size, std::string& why);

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

// The file name of the clipboard owner program, installed beside the module.
inline constexpr const char* kClipboardOwnerProgram = "vondrel-wayland-clipboard-owner";

// The clipboard's text types, in the order a reader prefers them: UTF-8 under its MIME and X11
// names, then ISO 8859-1 (STRING), then plain text taken as UTF-8.
inline constexpr const char* kUtf8Mime = "text/plain;charset=utf-8";

}  // namespace vondrel::desktop::wayland
