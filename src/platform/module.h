// SPDX-License-Identifier: MIT
// Modules of ours that the core loads on demand (the desktop modules, which pull in GUI
// libraries that the core must not load with itself).
#pragma once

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

}  // namespace vondrel::platform
