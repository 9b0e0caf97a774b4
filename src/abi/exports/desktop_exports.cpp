// SPDX-License-Identifier: MIT
#include "abi/call.h"
#include "desktop/clipboard.h"
#include "desktop/dialogs.h"
#include "desktop/screen.h"
#include "vondrel.h"

using namespace vondrel;

// Exports dialogs, clipboard and screen calls of the desktop family. Those that return text share
// the calling thread's one result area, so a caller copies an answer it wants to keep past the
// next text call. Numbers such as mode pass through unchanged.
VONDREL_API const char* InputBox(const char* title, const char* prompt, const char* text,
                                 int32_t mode) {
  return abi::text_call(desktop::input_box, title, prompt, text, mode);
}
// A text that lies in the result area is copied before the area is rewound, so the file name an
// earlier dialog returned can serve as default_file here.
VONDREL_API const char* OpenDialog(const char* title, const char* default_file,
                                   const char* pattern) {
  return abi::text_call(desktop::open_dialog, title, default_file, pattern);
}
VONDREL_API const char* SaveDialog(const char* title, const char* default_file,
                                   const char* pattern) {
  return abi::text_call(desktop::save_dialog, title, default_file, pattern);
}
VONDREL_API const char* SelectPath(const char* title, const char* folder) {
  return abi::text_call(desktop::select_path, title, folder);
}
// A family call that throws also gives 0, which the caller cannot tell from a 0 the dialog itself
// returned.
VONDREL_API int32_t ColorDialog(void) { return abi::value_call(desktop::color_dialog); }
VONDREL_API const char* FontDialog(const char* face, int32_t points) {
  return abi::text_call(desktop::font_dialog, face, points);
}

VONDREL_API int32_t ClearClip(void) { return abi::value_call(desktop::clear_clip); }
VONDREL_API const char* GetClipText(void) { return abi::text_call(desktop::get_clip_text); }
// The result of GetClipText can be passed straight in, since value_call reads it where it lies and
// leaves the area as it is.
VONDREL_API int32_t SendClipText(const char* text) {
  return abi::value_call(desktop::send_clip_text, text);
}
VONDREL_API int32_t ScreenShot(const char* path) {
  return abi::value_call(desktop::screen_shot, path);
}
// Returned as text, unlike the screen shot's number, so this call replaces the previous text
// result.
VONDREL_API const char* GetDeskTopDepth(void) { return abi::text_call(desktop::get_desktop_depth); }

#define VONDREL_SECOND_NAMES_OF_desktop ~, VONDREL_SECOND_NAME
#include "abi/second_names.inc"
