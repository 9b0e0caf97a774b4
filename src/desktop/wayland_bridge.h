// SPDX-License-Identifier: MIT
// The seam between the core and the Wayland module (libvondrel-wayland.so).
//
// The core never links libwayland. On the first clipboard or screen call with WAYLAND_DISPLAY set
// it loads the module beside itself and asks it for this table of entry points. Each entry opens
// its own connection to the compositor and closes it before returning, and says how it went:
// done; unavailable, when no compositor can be reached or it offers none of the protocols the
// entry needs (the core then tries X11); or failed, with a reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "desktop/byte_sink.h"

namespace vondrel::desktop {

enum WaylandOutcome : int32_t { kWaylandDone = 0, kWaylandUnavailable = 1, kWaylandFailed = 2 };

// The desktop as one rectangle: the bounding box of every output's logical area, and the bits per
// pixel of the compositor's capture format.
struct DesktopBox {
  int32_t width;
  int32_t height;
  int32_t depth;
};

// Where a capture goes: `make` returns the rows of a black image of the size given, laid out as a
// 24-bit bottom-up BMP's pixel rows (see desktop/screen_bmp.h) with `*stride` bytes per row, or
// null when there is no memory for it.
struct ImageTarget {
  void* context;
  unsigned char* (*make)(void* context, int32_t width, int32_t height, std::size_t* stride);
};

struct WaylandEntry {
  uint32_t version;

  // The desktop's rectangle and depth.
  int32_t (*describe_desktop)(DesktopBox* box, const char** why);
  // The whole desktop into one image: the screenshot portal first, then the compositor's capture
  // protocol. `why` receives what was tried and how each failed (a NUL-terminated text that fits
  // `why_size`) unless the outcome is done.
  int32_t (*capture_desktop)(const ImageTarget* target, char* why, std::size_t why_size);

  // Empties the clipboard.
  int32_t (*clear_clipboard)(const char** why);
  // Sends the clipboard's text as UTF-8 to the sink; sends nothing when there is none.
  int32_t (*read_clipboard)(const ByteSink* sink, const char** why);
  // Offers `size` bytes of UTF-8 on the clipboard through the owner program; done once the
  // program holds the clipboard.
  int32_t (*offer_clipboard)(const char* utf8, std::size_t size, const char** why);
};

inline constexpr uint32_t kWaylandEntryVersion = 1;
inline constexpr const char* kWaylandModuleFile = "libvondrel-wayland.so";
// extern "C" const WaylandEntry* vondrel_wayland_entry(uint32_t version): the module's only
// export. It returns null when it does not speak `version`.
inline constexpr const char* kWaylandEntrySymbol = "vondrel_wayland_entry";
using WaylandEntryLookup = const WaylandEntry* (*)(uint32_t version);

// The module's table, or null when WAYLAND_DISPLAY is not set or the module is missing. The
// module is loaded on the first call and stays loaded until the library unloads.
const WaylandEntry* wayland_module();
// Why wayland_module() gave null, for a failure reason: no display configured, or the module could
// not be loaded (the folders looked in named).
std::string wayland_missing_reason();
// The errno of that reason: ENXIO without a display, ELIBACC without the module.
int wayland_missing_code();

}  // namespace vondrel::desktop
