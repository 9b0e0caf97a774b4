# SPDX-License-Identifier: MIT
# The screen and clipboard exports on KDE Plasma: a real KWin with its Xwayland, headless, on a
# private session bus, started once per test case.
vondrel_add_test(desktop_kde_test SHARED FAMILIES desktop
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kde_test.cpp
  TIMEOUT 180)
