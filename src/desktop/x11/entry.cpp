// SPDX-License-Identifier: MIT
// The module's one export: the table of its entry points. Every entry catches what it throws,
// since the core calls them as plain functions.
#include <mutex>

#include "desktop/x11/x11_module.h"

namespace vondrel::desktop::x11 {

namespace {

// The entries take turns: Xlib and its extension libraries keep process-wide lists of displays
// (libXext's per-extension records among them) that calls on several threads, each with a
// display of its own, corrupt. A clipboard read that waits for a slow owner holds up only the
// other clipboard and screen calls.
std::mutex g_calls;

void clear_clipboard_entry() {
  try {
    std::lock_guard lock(g_calls);
    clear_clipboard();
  } catch (...) {
  }
}

void read_clipboard_entry(const ByteSink* sink) {
  try {
    std::lock_guard lock(g_calls);
    read_clipboard(sink);
  } catch (...) {
  }
}

const char* offer_clipboard_entry(const char* utf8, std::size_t size) {
  try {
    std::lock_guard lock(g_calls);
    return offer_clipboard(utf8, size);
  } catch (...) {
    return "out of memory";
  }
}

void list_monitors_entry(const MonitorSink* sink) {
  try {
    std::lock_guard lock(g_calls);
    list_monitors(sink);
  } catch (...) {
  }
}

bool capture_screen_entry(int32_t width, int32_t height, unsigned char* rows, std::size_t stride) {
  try {
    std::lock_guard lock(g_calls);
    return capture_screen(width, height, rows, stride);
  } catch (...) {
    return false;
  }
}

constexpr X11Entry kEntry{kX11EntryVersion,       &clear_clipboard_entry, &read_clipboard_entry,
                          &offer_clipboard_entry, &list_monitors_entry,   &capture_screen_entry};

}  // namespace

}  // namespace vondrel::desktop::x11

extern "C" __attribute__((visibility("default"))) const vondrel::desktop::X11Entry*
vondrel_x11_entry(uint32_t version) {
  return version == vondrel::desktop::kX11EntryVersion ? &vondrel::desktop::x11::kEntry : nullptr;
}
