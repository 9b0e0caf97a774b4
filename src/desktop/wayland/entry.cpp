// SPDX-License-Identifier: MIT
// The module's one export: its backend table. Every entry catches what it throws, since the core
// calls them as plain functions. Each call has a connection of its own, so the entries need not
// take turns.
#include <string>

#include "desktop/wayland/wayland_module.h"

namespace vondrel::desktop::wayland {

namespace {

int32_t list_monitors_entry(const MonitorSink* sink, Reason* why) {
  return run_entry(why, [&](std::string& reason) {
    MonitorRecord desktop{};
    int32_t outcome = describe_desktop(&desktop, reason);
    if (outcome == kBackendDone) sink->add(sink->context, desktop);
    return outcome;
  });
}

int32_t capture_screen_entry(const ImageTarget* target, Reason* why) {
  return run_entry(why, [&](std::string& reason) { return capture_desktop(target, reason); });
}

int32_t clear_clipboard_entry(Reason* why) {
  return run_entry(why, [&](std::string& reason) { return clear_clipboard(reason); });
}

int32_t read_clipboard_entry(const ByteSink* sink, Reason* why) {
  return run_entry(why, [&](std::string& reason) { return read_clipboard(sink, reason); });
}

int32_t offer_clipboard_entry(const char* utf8, std::size_t size, Reason* why) {
  return run_entry(why, [&](std::string& reason) { return offer_clipboard(utf8, size, reason); });
}

constexpr DesktopBackend kBackend{
    .version = kBackendVersion,
    .list_monitors = &list_monitors_entry,
    .capture_screen = &capture_screen_entry,
    .clear_clipboard = &clear_clipboard_entry,
    .read_clipboard = &read_clipboard_entry,
    .offer_clipboard = &offer_clipboard_entry,
    .notice = nullptr,
    .input = nullptr,
    .file = nullptr,
    .color = nullptr,
    .font = nullptr,
};

}  // namespace

}  // namespace vondrel::desktop::wayland

extern "C" __attribute__((visibility("default"))) const vondrel::desktop::DesktopBackend*
vondrel_wayland_backend(uint32_t version) {
  return version == vondrel::desktop::kBackendVersion ? &vondrel::desktop::wayland::kBackend
                                                      : nullptr;
}
