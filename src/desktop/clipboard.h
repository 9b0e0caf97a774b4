// SPDX-License-Identifier: MIT
// The clipboard's text: the Wayland compositor's selection through the Wayland module when
// WAYLAND_DISPLAY is set and the compositor offers a data-control protocol, else the X11 CLIPBOARD
// selection through the X11 module.
//
// Texts go onto the clipboard as UTF-8 (see base/text/text_encoding.h) and come back as UTF-8.
// Without a display, or without the modules, nothing is done and the text read is empty.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/call/output.h"

namespace vondrel::desktop {

// Leaves the clipboard without an owner, so nothing can be read from it. Always 0.
int32_t clear_clip();

// The clipboard's text up to its first NUL, or the empty text.
void get_clip_text(Output& out);

// Puts `text` on the clipboard, where it stays after this process ends, until another program
// takes the clipboard or clear_clip empties it. The empty text is offered as an empty text.
// 0 once the owner program holds the clipboard; -1 with a reason without a display or when the
// owner program could not take it.
int32_t send_clip_text(std::string_view text);

}  // namespace vondrel::desktop
