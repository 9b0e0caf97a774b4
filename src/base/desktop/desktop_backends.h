// SPDX-License-Identifier: MIT
// The desktop backends the core knows and the orders in which it tries them.
//
// A backend is loaded only when the environment names a desktop it can serve (DISPLAY for X11,
// WAYLAND_DISPLAY for Wayland, either for the services on the session bus and the dialogs), so
// without a desktop no module is loaded and every desktop export gives its cancel result at once.
// Modules stay loaded until the library unloads.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "base/desktop/desktop_backend.h"

namespace vondrel::desktop {

// A backend the core can load: its name in failure reasons, its module and lookup function, and
// whether the environment names a desktop for it (with why not).
struct BackendSlot {
  const char* name;
  const char* module_file;
  const char* symbol;
  bool (*configured)();
  const char* unconfigured;
};

extern const BackendSlot kKWinBackend;     // KWin's screenshot interface, through its helper
extern const BackendSlot kPortalBackend;   // the screenshot portal on the session bus
extern const BackendSlot kWaylandBackend;  // the compositor's own protocols
extern const BackendSlot kX11Backend;      // the X server
extern const BackendSlot kGtkBackend;      // the GTK dialogs

inline constexpr const char* kNoDisplay = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";

// The errno of a failure whose backends said `tried`: ENXIO when no display is set at all, else
// the one given.
int backend_failure_code(const std::string& tried, int otherwise);

using BackendOrder = std::initializer_list<const BackendSlot*>;

// The backend's table, or null with why (`why` may be null).
const DesktopBackend* load_backend(const BackendSlot& slot, std::string* why);

// Tries `call` on each backend of `order` in turn: one that is not configured, cannot be loaded or
// leaves the entry null counts as unavailable. Stops at the first that is done, declined, or
// (when `stop_on_failure`) failed, and returns its outcome; else the last outcome met. `tried`
// receives "<name>: <why>" of every backend that was tried and not done, joined by "; ", or why
// none was configured.
template <typename Call>
int32_t try_backends(BackendOrder order, bool stop_on_failure, Call call, std::string& tried) {
  int32_t outcome = kBackendUnavailable;
  for (const BackendSlot* slot : order) {
    if (!slot->configured()) continue;
    std::string missing;
    const DesktopBackend* backend = load_backend(*slot, &missing);
    ReasonBuffer why;
    if (backend) {
      outcome = call(*backend, why.get());
      if (outcome == kBackendDone) return outcome;
      missing = why.text;
      if (missing.empty()) missing = "not offered";
    } else {
      outcome = kBackendUnavailable;
    }
    if (!tried.empty()) tried += "; ";
    tried += slot->name;
    tried += ": ";
    tried += missing;
    if (outcome == kBackendDeclined || (stop_on_failure && outcome == kBackendFailed))
      return outcome;
  }
  if (tried.empty()) tried = kNoDisplay;
  return outcome;
}

}  // namespace vondrel::desktop
