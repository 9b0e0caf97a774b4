/*
 * Exports the dialogs as thin wrappers: each passes its arguments, in the order received, to one
 * desktop function. The return type picks the route, text_call for a const char* and value_call
 * for an int32_t.
 */
#include "desktop/dialogs.h"
#include "frame/call.h"
#include "vondrel.h"

using namespace vondrel;

VONDREL_API const char* InputBox(const char* title, const char* prompt, const char* text, int32_t mode) { return frame::text_call(desktop::input_box, title, prompt, text, mode); }
VONDREL_API const char* OpenDialog(const char* title, const char* default_file, const char* pattern) { return frame::text_call(desktop::open_dialog, title, default_file, pattern); }
VONDREL_API const char* SaveDialog(const char* title, const char* default_file, const char* pattern) { return frame::text_call(desktop::save_dialog, title, default_file, pattern); }
VONDREL_API const char* SelectPath(const char* title, const char* folder) { return frame::text_call(desktop::select_path, title, folder); }
// The one dialog here with a numeric result, hence value_call.
VONDREL_API int32_t ColorDialog(void) { return frame::value_call(desktop::color_dialog); }
VONDREL_API const char* FontDialog(const char* face, int32_t points) { return frame::text_call(desktop::font_dialog, face, points); }
