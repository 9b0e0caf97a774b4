// SPDX-License-Identifier: MIT
// The module's operations behind its backend table (see base/desktop/desktop_backend.h).
#pragma once

#include <string>

#include "base/desktop/desktop_backend.h"

namespace vondrel::desktop::x11 {

void clear_clipboard();
// Done (an empty clipboard, or one without text, included), unavailable when no display can be
// opened, or failed with why (an owner that does not answer, a text past its limits).
int32_t read_clipboard(const ByteSink* sink, std::string& why);
const char* offer_clipboard(const char* utf8, std::size_t size);
// Reports the active monitors (or the whole screen where the server cannot list monitors).
// Reports nothing when no display can be opened.
void list_monitors(const MonitorSink* sink);
// Copies the screen's rectangle from (0, 0) of width x height pixels into `rows` (BMP rows,
// `stride` bytes each). Parts outside the screen are left as they are. False when nothing could
// be copied.
bool capture_screen(int32_t width, int32_t height, unsigned char* rows, std::size_t stride);

// The file name of the clipboard owner program, installed beside the module.
inline constexpr const char* kClipboardOwnerProgram = "vondrel-clipboard-owner";

// How long a reader waits for a selection owner's next answer, and how long SendClipText waits
// for the owner program to take the clipboard.
inline constexpr int kAnswerTimeoutMs = 3000;

}  // namespace vondrel::desktop::x11
