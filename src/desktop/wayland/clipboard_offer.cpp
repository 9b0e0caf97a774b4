// SPDX-License-Identifier: MIT
// Putting text on the compositor's clipboard: the text is handed to the owner program
// (clipboard_owner.cpp), which offers it until another client takes the clipboard.
#include "desktop/owner_handoff/owner_handoff.h"
#include "desktop/wayland/wayland_module.h"

namespace vondrel::desktop::wayland {

int32_t offer_clipboard(const char* utf8, std::size_t size, const char** why) {
  // The compositor is asked first, so that one without the protocol leaves the text to X11
  // before any program is started.
  if (const char* reason = clipboard_unusable(Connection())) {
    *why = reason;
    return kWaylandUnavailable;
  }
  std::string program =
      program_beside(reinterpret_cast<const void*>(&offer_clipboard), kClipboardOwnerProgram);
  constexpr int kTakeTimeoutMs = 3000;
  *why = hand_text_to_owner(program, utf8, size, kTakeTimeoutMs);
  return *why ? kWaylandFailed : kWaylandDone;
}

}  // namespace vondrel::desktop::wayland
