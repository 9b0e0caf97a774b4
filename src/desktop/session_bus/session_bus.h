// SPDX-License-Identifier: MIT
// What the session bus module's backends share: the session bus and the GLib objects they hold.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <string>

#include "base/desktop/desktop_backend.h"

namespace vondrel::desktop::session_bus {

// The session bus's address: DBUS_SESSION_BUS_ADDRESS, else the bus socket that systemd's user
// session keeps in XDG_RUNTIME_DIR; empty when there is neither. GIO's own lookup is not used,
// since without either it would start a bus of its own (dbus-launch).
std::string session_bus_address();

// GLib objects released with their holder.
template <typename T, void (*Release)(T*)>
struct Held {
  T* p = nullptr;
  Held() = default;
  explicit Held(T* held) : p(held) {}
  ~Held() {
    if (p) Release(p);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};
inline void release_object(void* p) { g_object_unref(p); }
inline void release_error(GError* e) { g_error_free(e); }
inline void release_variant(GVariant* v) { g_variant_unref(v); }
inline void release_text(char* t) { g_free(t); }
using HeldError = Held<GError, release_error>;
using HeldVariant = Held<GVariant, release_variant>;

// A private connection to the session bus (so that neither the host's own connection nor its
// main loop sees anything of ours), or null with why.
GDBusConnection* connect_session_bus(std::string& why);

// Whether `name` has an owner on `bus`.
bool name_has_owner(GDBusConnection* bus, const char* name);

// The largest width or height of a capture, which keeps the BMP file's 32-bit sizes from
// overflowing.
inline constexpr int32_t kLargestImageSide = 32767;

// The screenshot portal's image of the desktop (org.freedesktop.portal.Screenshot, asked
// without a dialog). Done, unavailable (no session bus or no portal) or failed, with why.
int32_t capture_with_portal(const ImageTarget* target, std::string& why);

// KWin's image of the whole workspace, taken by the helper program (kde_screenshot_helper.cpp),
// which KWin allows to use its screenshot interface. Unavailable when the session bus has no
// KWin screenshot interface.
int32_t capture_with_kwin(const ImageTarget* target, std::string& why);

// The helper program's file name, installed beside the module, and the interface it uses.
inline constexpr const char* kKdeScreenshotProgram = "vondrel-kde-screenshot";
inline constexpr const char* kKWinScreenshotInterface = "org.kde.KWin.ScreenShot2";

}  // namespace vondrel::desktop::session_bus
