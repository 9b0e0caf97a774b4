// SPDX-License-Identifier: MIT
// Putting text on the CLIPBOARD selection and taking it away.
//
// An X selection lives only as long as the client that owns it answers requests, so the text is
// handed to a small owner program of ours (clipboard_owner.cpp, see
// desktop/owner_handoff/owner_handoff.h), which keeps serving it after this process has ended.
#include <X11/Xlib.h>

#include "desktop/owner_handoff/owner_handoff.h"
#include "desktop/x11/x11_connection.h"
#include "desktop/x11/x11_module.h"

namespace vondrel::desktop::x11 {

const char* offer_clipboard(const char* utf8, std::size_t size) {
  std::string program =
      program_beside(reinterpret_cast<const void*>(&offer_clipboard), kClipboardOwnerProgram);
  return hand_text_to_owner(program, utf8, size, kAnswerTimeoutMs);
}

void clear_clipboard() {
  Connection x;
  if (!x.ok()) return;
  Display* d = x.display();
  XSetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False), None, CurrentTime);
  XSync(d, False);
}

}  // namespace vondrel::desktop::x11
