# SPDX-License-Identifier: MIT
# The dialogs: their text work on its own, their cancel results without a desktop, and the
# dialogs themselves under a private Xvfb, answered through xdotool.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VONDREL_GTK3_TESTS IMPORTED_TARGET gtk+-3.0 x11)
vondrel_add_test(desktop_dialog_request_test FAMILIES desktop
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialogs_request_test.cpp
  TIMEOUT 30)
vondrel_add_test(desktop_dialog_cancel_test SHARED FAMILIES desktop
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialogs_cancel_test.cpp ${CMAKE_CURRENT_LIST_DIR}/dialogs_lsan.cpp
  TIMEOUT 30)
# The GTK dialogs do not come up within their tests' limits under ThreadSanitizer.
if(VONDREL_GTK3_TESTS_FOUND)
  vondrel_add_test(desktop_dialog_gui_test SHARED FAMILIES desktop
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialogs_gui_test.cpp ${CMAKE_CURRENT_LIST_DIR}/dialogs_lsan.cpp
    LIBS PkgConfig::VONDREL_GTK3_TESTS
    TIMEOUT 90 LABELS no-tsan)
endif()
