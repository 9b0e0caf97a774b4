# SPDX-License-Identifier: MIT
# The clipboard and screen exports on a Wayland compositor without an X server: headless sway,
# started once per test case, with grim and wl-clipboard as the independent tools to check against.
vondrel_add_test(desktop_wayland_test SHARED FAMILIES desktop
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/wayland_clipboard_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wayland_portal_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wayland_screen_test.cpp
  TIMEOUT 120)
