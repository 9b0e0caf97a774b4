// SPDX-License-Identifier: MIT
// How a desktop module hands bytes (a clipboard's text) to the core.
#pragma once

#include <cstddef>

namespace vondrel::desktop {

// Receives bytes from the module: returns false when it cannot take them (out of memory), which
// ends the transfer.
struct ByteSink {
  void* context;
  bool (*append)(void* context, const char* bytes, std::size_t size);
};

}  // namespace vondrel::desktop
