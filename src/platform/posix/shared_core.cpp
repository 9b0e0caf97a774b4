// SPDX-License-Identifier: MIT
// Linked into the shared libraries only: tells the module loader that the core is a library of
// its own, whose folder holds its modules (module.cpp).
extern "C" __attribute__((visibility("hidden"))) const char vondrel_core_is_shared = 1;
