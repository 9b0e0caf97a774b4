// SPDX-License-Identifier: MIT
// The seam between the core and the X11 module (libvondrel-x11.so).
//
// The core never links Xlib. On the first clipboard or screen call it loads the module beside
// itself and asks it for this table of entry points; everything the desktop needs from X runs
// behind them. The table is plain C data so that the two sides only have to agree on this file.
// No entry throws; each opens its own connection to the X server and closes it before returning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "desktop/byte_sink.h"

namespace vondrel::desktop {

// One monitor as the X server describes it, in the server's order.
struct MonitorRecord {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
  int32_t depth;  // of the root window the monitor belongs to
  bool primary;
};

// Receives the monitors one by one.
struct MonitorSink {
  void* context;
  void (*add)(void* context, const MonitorRecord& monitor);
};

struct X11Entry {
  uint32_t version;

  // Takes the CLIPBOARD selection away from whoever holds it, leaving it without an owner.
  void (*clear_clipboard)();
  // Sends the clipboard's text as UTF-8 to the sink; sends nothing when there is none.
  void (*read_clipboard)(const ByteSink* sink);
  // Offers `size` bytes of UTF-8 on the clipboard through the owner helper program; returns when
  // the helper holds the selection (null), or when it could not take it (why, a static text).
  const char* (*offer_clipboard)(const char* utf8, std::size_t size);

  // Reports the active monitors (or the whole screen where the server cannot list monitors).
  // Reports nothing when no display can be opened.
  void (*list_monitors)(const MonitorSink* sink);
  // Copies the screen's rectangle from (0, 0) of width x height pixels into `rows`: three bytes
  // per pixel (blue, green, red), the bottom row first, `stride` bytes per row. Parts outside the
  // screen are left as they are. False when nothing could be copied.
  bool (*capture_screen)(int32_t width, int32_t height, unsigned char* rows, std::size_t stride);
};

inline constexpr uint32_t kX11EntryVersion = 2;
inline constexpr const char* kX11ModuleFile = "libvondrel-x11.so";
// extern "C" const X11Entry* vondrel_x11_entry(uint32_t version): the module's only export.
// It returns null when it does not speak `version`.
inline constexpr const char* kX11EntrySymbol = "vondrel_x11_entry";
using X11EntryLookup = const X11Entry* (*)(uint32_t version);

// The module's table, or null when no display is configured or the module is missing. The
// module is loaded on the first call and stays loaded until the library unloads.
const X11Entry* x11_module();
// Why x11_module() gave null, for a failure reason: no display configured, or the module could
// not be loaded (the folders looked in named).
std::string x11_missing_reason();
// The errno of that reason: ENXIO without a display, ELIBACC without the module.
int x11_missing_code();

}  // namespace vondrel::desktop
