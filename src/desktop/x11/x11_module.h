// SPDX-License-Identifier: MIT
// The module's operations behind the entry table (see desktop/x11_bridge.h).
#pragma once

#include <string>

#include "desktop/x11_bridge.h"

namespace vondrel::desktop::x11 {

void clear_clipboard();
void read_clipboard(const ByteSink* sink);
const char* offer_clipboard(const char* utf8, std::size_t size);
void list_monitors(const MonitorSink* sink);
bool capture_screen(int32_t width, int32_t height, unsigned char* rows, std::size_t stride);

// The file name of the clipboard owner program, installed beside the module.
inline constexpr const char* kClipboardOwnerProgram = "vondrel-clipboard-owner";

// How long a reader waits for a selection owner's next answer, and how long SendClipText waits
// for the owner program to take the clipboard.
inline constexpr int kAnswerTimeoutMs = 3000;

}  // namespace vondrel::desktop::x11
