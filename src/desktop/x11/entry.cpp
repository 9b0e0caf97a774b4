// The module's one export: the table of its entry points. Every entry catches what it throws,
// since the core calls them as plain functions.
#include "desktop/x11/x11_module.h"

namespace vondrel::desktop::x11 {

namespace {

void clear_clipboard_entry() {
  try {
    clear_clipboard();
  } catch (...) {
  }
}

void read_clipboard_entry(const ByteSink* sink) {
  try {
    read_clipboard(sink);
  } catch (...) {
  }
}

const char* offer_clipboard_entry(const char* utf8, std::size_t size) {
  try {
    return offer_clipboard(utf8, size);
  } catch (...) {
    return "out of memory";
  }
}

void list_monitors_entry(const MonitorSink* sink) {
  try {
    list_monitors(sink);
  } catch (...) {
  }
}

bool capture_screen_entry(int32_t width, int32_t height, unsigned char* rows, std::size_t stride) {
  try {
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
