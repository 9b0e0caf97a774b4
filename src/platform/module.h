// SPDX-License-Identifier: MIT
// Modules of ours that the core loads on demand (the desktop modules, which pull in GUI
// libraries that the core must not load with itself).
#pragma once

#include <cstdint>

namespace vondrel::platform {

// dlopen()s `file_name` from the folder that holds the core library (a build tree) or from its
// subfolder vondrel/ (an installed library), or returns null when it is missing or cannot be
// loaded. The handle stays open until the library unloads; a second call with the same name
// returns the same handle.
void* load_sibling_module(const char* file_name);

// Closes every module loaded above; the library's unload sequence calls it last.
void close_modules();

// The address of a symbol of a module loaded above, or null.
void* module_symbol(void* module, const char* name);

// The table that a module of ours exports through a lookup function `symbol` of the shape
// `const T* symbol(uint32_t version)`: loads `file_name` as load_sibling_module does and asks the
// function for `version`. Null when the module is missing, lacks the function or does not speak
// that version; `why` (when not null) then says which.
const void* load_module_table(const char* file_name, const char* symbol, uint32_t version,
                              const char** why);

}  // namespace vondrel::platform
