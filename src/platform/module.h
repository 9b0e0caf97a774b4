// SPDX-License-Identifier: MIT
// Modules of ours that the core loads on demand (the desktop modules, which pull in GUI
// libraries that the core must not load with itself).
#pragma once

#include <cstdint>
#include <string>

namespace vondrel::platform {

// Where a core built from the static library looks for its modules: the module folder of its
// installation, fixed when it was built (module_folder.cpp), such as
// "/usr/lib/x86_64-linux-gnu/vondrel/". A C name of its own file, so that a program linking the
// static library may define it itself to take its modules from elsewhere.
extern "C" __attribute__((visibility("hidden"))) const char vondrel_installed_module_folder[];

// dlopen()s `file_name`, or returns null when it is missing or cannot be loaded. The shared
// library looks in the folder that holds it (a build tree) and in its subfolder vondrel/ (an
// installed library); a program or library that linked the static one looks in
// vondrel_installed_module_folder only, never beside itself. The handle stays open until the
// library unloads; a second call with the same name returns the same handle (or null again).
void* load_sibling_module(const char* file_name);

// Why load_sibling_module gave null for `file_name`: the folders looked in and, when the file
// is there but could not be loaded, the loader's complaint.
std::string module_missing_reason(const char* file_name);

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
