// SPDX-License-Identifier: MIT
// The dialog exports of a built libvondrel.so, looked up by name as a host does.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <type_traits>

namespace vondrel::test {

// Loads the library anew for each object and looks up its dialog functions by name, so a test
// checks ok() first and then calls through the fields. The dlopen handle is not kept and nothing
// closes it, so the pointers stay valid.
struct DialogExports {
  int32_t (*About)();
  const char* (*InputBox)(const char*, const char*, const char*, int32_t);
  const char* (*OpenDialog)(const char*, const char*, const char*);
  const char* (*SaveDialog)(const char*, const char*, const char*);
  const char* (*SelectPath)(const char*, const char*);
  int32_t (*ColorDialog)();
  const char* (*FontDialog)(const char*, int32_t);

  explicit DialogExports(const char* path = VONDREL_LIBRARY) {
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    auto get = [&](auto& fn, const char* name) {
      // The cast takes its type from the field itself, so a field's declaration must match the
      // export exactly. When dlopen failed, the field becomes null.
      fn =
          reinterpret_cast<std::remove_reference_t<decltype(fn)>>(lib ? dlsym(lib, name) : nullptr);
    };
    get(About, "About");
    get(InputBox, "InputBox");
    get(OpenDialog, "OpenDialog");
    get(SaveDialog, "SaveDialog");
    get(SelectPath, "SelectPath");
    get(ColorDialog, "ColorDialog");
    get(FontDialog, "FontDialog");
  }
  bool ok() const {
    return About && InputBox && OpenDialog && SaveDialog && SelectPath && ColorDialog && FontDialog;
  }
};

}  // namespace vondrel::test
