// SPDX-License-Identifier: MIT
// Putting text on the compositor's clipboard: the text is handed to the owner program
// (clipboard_owner.cpp), which offers it until another client takes the clipboard.
#include "desktop/owner_handoff/owner_handoff.h"
#include "desktop/wayland/wayland_module.h"

namespace vondrel::desktop::wayland {

int32_t offer_clipboard(const char* utf8, std::size_t size, std::string& why) {
  // The compositor is asked first, so that one without the protocol leaves the text to X11
  // before any program is started.
  if (why = clipboard_unusable(Connection()); !why.empty()) return kBackendUnavailable;
  std::string program =
      program_beside(reinterpret_cast<const void*>(&offer_clipboard), kClipboardOwnerProgram);
  constexpr int kTakeTimeoutMs = 3000;
  const char* failure = hand_text_to_owner(program, utf8, size, kTakeTimeoutMs);
  if (!failure) return kBackendDone;
  why = failure;
  return kBackendFailed;
}

}  // namespace vondrel::desktop::wayland
