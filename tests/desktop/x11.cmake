# SPDX-License-Identifier: MIT
# The clipboard and screen exports, driven through the built library under a private Xvfb.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VONDREL_X11_TESTS REQUIRED IMPORTED_TARGET x11)
vondrel_add_test(desktop_x11_test SHARED FAMILIES desktop
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/clipboard_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/clipboard_screen_cancel_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/screen_test.cpp
  LIBS PkgConfig::VONDREL_X11_TESTS
  TIMEOUT 60
  # Killing the X server during a call hangs inside the uninstrumented libxcb under
  # ThreadSanitizer only.
  CASE_LABELS Clipboard.ServerGoingAwayDuringACallEndsItQuietly=no-tsan)
