// SPDX-License-Identifier: MIT
#include "abi/about.h"
#include "abi/call.h"
#include "base/call/progress.h"
#include "vondrel.h"

using namespace vondrel;

VONDREL_API int32_t About(void) { return abi::value_call(abi::about); }
VONDREL_API int32_t IncVar(int32_t x) { return abi::value_call(abi::inc_var, x); }
VONDREL_API const char* GetLastErrorText(void) { return abi::last_error_call(); }
VONDREL_API int vondrel_last_error_code(void) { return abi::last_error_code_call(); }
VONDREL_API size_t vondrel_result_length(void) { return abi::result_length_call(); }
// A constant, not a text of the result area: the version stays valid while the library is loaded.
VONDREL_API const char* vondrel_version(void) {
  return abi::value_call([] { return VONDREL_VERSION; });
}
// A setting, not a call: the last call's reason stays readable after the function is taken away.
VONDREL_API void vondrel_set_progress(vondrel_progress_fn fn, void* context) {
  base::set_progress(fn, context);
}

#define VONDREL_SECOND_NAMES_OF_library ~, VONDREL_SECOND_NAME
#include "abi/second_names.inc"
