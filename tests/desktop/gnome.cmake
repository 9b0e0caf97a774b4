# SPDX-License-Identifier: MIT
# The screen and clipboard exports on GNOME: a real GNOME Shell, headless with its Xwayland and
# its screenshot portal, on private buses, started once per test case.
vondrel_add_test(desktop_gnome_test SHARED FAMILIES desktop
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gnome_test.cpp
  TIMEOUT 180)
