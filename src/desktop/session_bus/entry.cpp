// SPDX-License-Identifier: MIT
// The module's two backend tables: KWin's screenshot interface and the screenshot portal, both
// services on the session bus, which serve the screen capture only.
#include "desktop/session_bus/session_bus.h"

namespace vondrel::desktop::session_bus {

namespace {

// Adapts capture_with_kwin, which explains itself in a std::string, to the table's plain function
// signature, where the reason travels in a Reason.
int32_t kwin_capture_entry(const ImageTarget* target, Reason* why) {
  return run_entry(why, [&](std::string& reason) { return capture_with_kwin(target, reason); });
}

int32_t portal_capture_entry(const ImageTarget* target, Reason* why) {
  return run_entry(why, [&](std::string& reason) { return capture_with_portal(target, reason); });
}

// Builds a table in which only the capture is filled in. Every other operation is null, so a
// caller has to test a slot before calling through it.
constexpr DesktopBackend screen_only(int32_t (*capture)(const ImageTarget*, Reason*)) {
  return {.version = kBackendVersion,
          .list_monitors = nullptr,
          .capture_screen = capture,
          .clear_clipboard = nullptr,
          .read_clipboard = nullptr,
          .offer_clipboard = nullptr,
          .notice = nullptr,
          .input = nullptr,
          .file = nullptr,
          .color = nullptr,
          .font = nullptr};
}

// Both tables have static storage, so the pointers handed out below stay valid while the module is
// loaded.
constexpr DesktopBackend kKWin = screen_only(&kwin_capture_entry);
constexpr DesktopBackend kPortal = screen_only(&portal_capture_entry);

}  // namespace

}  // namespace vondrel::desktop::session_bus

// C linkage keeps the symbol name unmangled and the visibility attribute exports it even from a
// build that hides symbols by default.
extern "C" __attribute__((visibility("default"))) const vondrel::desktop::DesktopBackend*
vondrel_kwin_backend(uint32_t version) {
  // Only an exact match gets the table; an older or newer caller gets null.
  return version == vondrel::desktop::kBackendVersion ? &vondrel::desktop::session_bus::kKWin
                                                      : nullptr;
}

extern "C" __attribute__((visibility("default"))) const vondrel::desktop::DesktopBackend*
vondrel_portal_backend(uint32_t version) {
  return version == vondrel::desktop::kBackendVersion ? &vondrel::desktop::session_bus::kPortal
                                                      : nullptr;
}
