// SPDX-License-Identifier: MIT
// The dialogs: a one-line input box and the file, folder, colour and font pickers. Each runs
// modally on the caller's thread and returns when it is closed. Without a desktop (no display,
// no dialog module, GTK unable to start) each gives its cancel result at once.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/call/output.h"

namespace vondrel::desktop {

// Mode 0 shows the typed characters, mode 1 masks them; other modes show nothing. The entered
// text on OK (Enter), the empty text on Escape or close.
void input_box(std::string_view title, std::string_view prompt, std::string_view text, int32_t mode,
               Output& out);

// The picked full path, or the empty text. The save dialog does not ask before replacing a file.
void open_dialog(std::string_view title, std::string_view default_file, std::string_view pattern,
                 Output& out);
void save_dialog(std::string_view title, std::string_view default_file, std::string_view pattern,
                 Output& out);

// The picked folder ending in "/", or the empty text.
void select_path(std::string_view title, std::string_view folder, Output& out);

// The picked colour as 0x00BBGGRR, or -1.
int32_t color_dialog();

// "Family N" with N in whole points; the family passed in and " 0" when cancelled.
void font_dialog(std::string_view face, int32_t points, Output& out);

}  // namespace vondrel::desktop
