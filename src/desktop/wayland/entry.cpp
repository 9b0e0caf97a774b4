// SPDX-License-Identifier: MIT
// The module's one export: the table of its entry points. Every entry catches what it throws,
// since the core calls them as plain functions. Each call has a connection of its own, so the
// entries need not take turns.
#include <cstring>

#include "desktop/wayland/wayland_module.h"

namespace vondrel::desktop::wayland {

namespace {

int32_t describe_desktop_entry(DesktopBox* box, const char** why) {
  try {
    return describe_desktop(box, why);
  } catch (...) {
    *why = "out of memory";
    return kWaylandFailed;
  }
}

int32_t capture_desktop_entry(const ImageTarget* target, char* why, std::size_t why_size) {
  int32_t outcome = kWaylandFailed;
  std::string reason;
  try {
    outcome = capture_desktop(target, reason);
  } catch (...) {
    reason = "out of memory";
  }
  if (why_size > 0) {
    std::size_t size = std::min(reason.size(), why_size - 1);
    std::memcpy(why, reason.data(), size);
    why[size] = '\0';
  }
  return outcome;
}

int32_t clear_clipboard_entry(const char** why) {
  try {
    return clear_clipboard(why);
  } catch (...) {
    *why = "out of memory";
    return kWaylandFailed;
  }
}

int32_t read_clipboard_entry(const ByteSink* sink, const char** why) {
  try {
    return read_clipboard(sink, why);
  } catch (...) {
    *why = "out of memory";
    return kWaylandFailed;
  }
}

int32_t offer_clipboard_entry(const char* utf8, std::size_t size, const char** why) {
  try {
    return offer_clipboard(utf8, size, why);
  } catch (...) {
    *why = "out of memory";
    return kWaylandFailed;
  }
}

constexpr WaylandEntry kEntry{kWaylandEntryVersion,   &describe_desktop_entry,
                              &capture_desktop_entry, &clear_clipboard_entry,
                              &read_clipboard_entry,  &offer_clipboard_entry};

}  // namespace

}  // namespace vondrel::desktop::wayland

extern "C" __attribute__((visibility("default"))) const vondrel::desktop::WaylandEntry*
vondrel_wayland_entry(uint32_t version) {
  return version == vondrel::desktop::kWaylandEntryVersion ? &vondrel::desktop::wayland::kEntry
                                                           : nullptr;
}
