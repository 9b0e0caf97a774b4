// SPDX-License-Identifier: MIT
// The module's one export: its backend table. Every entry catches what it throws, since the core
// calls them as plain functions.
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "desktop/desktop_slots.h"
#include "desktop/x11/x11_module.h"

namespace vondrel::desktop::x11 {

namespace {

// The entries take turns: Xlib and its extension libraries keep process-wide lists of displays
// (libXext's per-extension records among them) that calls on several threads, each with a
// display of its own, corrupt. A clipboard read that waits for a slow owner holds up only the
// other clipboard and screen calls.
std::mutex g_calls;

std::string unreachable() {
  const char* name = std::getenv("DISPLAY");
  return std::string("the X display ") + (name ? name : "") + " cannot be opened";
}

std::vector<MonitorRecord> monitors() {
  std::vector<MonitorRecord> found;
  MonitorSink sink{&found, [](void* context, const MonitorRecord& m) {
                     try {
                       static_cast<std::vector<MonitorRecord>*>(context)->push_back(m);
                     } catch (...) {
                     }
                   }};
  list_monitors(&sink);
  return found;
}

// Runs `body` in turn with the other entries.
template <typename Body>
int32_t guarded(Reason* why, Body body) {
  return run_entry(why, [&](std::string& reason) {
    std::lock_guard lock(g_calls);
    return body(reason);
  });
}

int32_t list_monitors_entry(const MonitorSink* sink, Reason* why) {
  return guarded(why, [&](std::string& reason) {
    std::vector<MonitorRecord> found = monitors();
    if (found.empty()) {
      reason = unreachable();
      return int32_t{kBackendUnavailable};
    }
    for (const MonitorRecord& m : found) sink->add(sink->context, m);
    return int32_t{kBackendDone};
  });
}

int32_t capture_screen_entry(const ImageTarget* target, Reason* why) {
  return guarded(why, [&](std::string& reason) {
    std::vector<MonitorRecord> found = monitors();
    std::vector<DesktopRecord> slots = desktop_slots(found);
    if (slots.empty() || slots.back().width <= 0 || slots.back().height <= 0) {
      reason = unreachable();
      return int32_t{kBackendUnavailable};
    }
    std::size_t stride = 0;
    unsigned char* rows =
        target->make(target->context, slots.back().width, slots.back().height, &stride);
    if (!rows) {
      reason = "out of memory";
      return int32_t{kBackendFailed};
    }
    if (!capture_screen(slots.back().width, slots.back().height, rows, stride)) {
      reason = "the screen could not be captured";
      return int32_t{kBackendFailed};
    }
    return int32_t{kBackendDone};
  });
}

int32_t clear_clipboard_entry(Reason* why) {
  return guarded(why, [](std::string&) {
    clear_clipboard();
    return int32_t{kBackendDone};
  });
}

int32_t read_clipboard_entry(const ByteSink* sink, Reason* why) {
  return guarded(why, [&](std::string& reason) {
    int32_t outcome = read_clipboard(sink, reason);
    if (outcome == kBackendUnavailable) reason = unreachable();
    return outcome;
  });
}

int32_t offer_clipboard_entry(const char* utf8, std::size_t size, Reason* why) {
  return guarded(why, [&](std::string& reason) {
    const char* failure = offer_clipboard(utf8, size);
    if (!failure) return int32_t{kBackendDone};
    reason = failure;
    return int32_t{kBackendFailed};
  });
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

}  // namespace vondrel::desktop::x11

extern "C" __attribute__((visibility("default"))) const vondrel::desktop::DesktopBackend*
vondrel_x11_backend(uint32_t version) {
  return version == vondrel::desktop::kBackendVersion ? &vondrel::desktop::x11::kBackend : nullptr;
}
