# SPDX-License-Identifier: MIT
# The clipboard and screen exports on each desktop the library talks to itself, as one set of
# tests: a private Xvfb against xclip, and headless sway against wl-copy and wl-paste, each
# started once per test case.
vondrel_add_test(desktop_backends_test SHARED FAMILIES desktop
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/desktop_backends_test.cpp
  TIMEOUT 120)
