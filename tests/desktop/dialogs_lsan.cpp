// SPDX-License-Identifier: MIT
// Leak reports to ignore in the dialog tests of sanitizer builds: fontconfig, which GTK starts,
// keeps its configuration for the life of the process and never frees it.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
