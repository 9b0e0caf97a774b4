/*
 * Forwards both exports through value_call, as each one returns an int32_t.
 */
#include "frame/about.h"
#include "frame/call.h"
#include "vondrel.h"

using namespace vondrel;

VONDREL_API int32_t About(void) { return frame::value_call(frame::about); }
VONDREL_API int32_t IncVar(int32_t x) { return frame::value_call(frame::inc_var, x); }
