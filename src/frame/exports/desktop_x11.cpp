/*
 * Forwards clipboard and screen exports to the desktop functions, through text_call for text
 * results and value_call for int32_t ones.
 */
#include "desktop/clipboard.h"
#include "desktop/screen.h"
#include "frame/call.h"
#include "vondrel.h"

using namespace vondrel;

VONDREL_API int32_t ClearClip(void) { return frame::value_call(desktop::clear_clip); }
VONDREL_API const char* GetClipText(void) { return frame::text_call(desktop::get_clip_text); }
VONDREL_API int32_t SendClipText(const char* text) {
  return frame::value_call(desktop::send_clip_text, text);
}
VONDREL_API int32_t ScreenShot(const char* path) {
  return frame::value_call(desktop::screen_shot, path);
}
// The depth comes back as text, so a caller that needs a number must convert it.
VONDREL_API const char* GetDeskTopDepth(void) {
  return frame::text_call(desktop::get_desktop_depth);
}
