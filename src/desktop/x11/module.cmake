# SPDX-License-Identifier: MIT
# The X11 module (clipboard and screen) and the clipboard owner program it starts. Both link Xlib
# and XRandR; the core loads the module on its first clipboard or screen call.
pkg_check_modules(VONDREL_X11 REQUIRED IMPORTED_TARGET x11 xrandr)

set(x11_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(vondrel_x11 MODULE
  ${x11_dir}/entry.cpp
  ${x11_dir}/x11_connection.cpp
  ${x11_dir}/clipboard_reader.cpp
  ${x11_dir}/clipboard_offer.cpp
  ${x11_dir}/monitors.cpp
  ${x11_dir}/capture.cpp)
set_target_properties(vondrel_x11 PROPERTIES OUTPUT_NAME vondrel-x11)
target_include_directories(vondrel_x11 PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vondrel_x11 PRIVATE PkgConfig::VONDREL_X11 vondrel_owner_handoff Threads::Threads ${CMAKE_DL_LIBS})
# The entry table's lookup function is the only dynamic symbol.
target_link_options(vondrel_x11 PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined -Wl,--as-needed)

add_executable(vondrel_clipboard_owner ${x11_dir}/clipboard_owner.cpp)
set_target_properties(vondrel_clipboard_owner PROPERTIES OUTPUT_NAME vondrel-clipboard-owner)
target_include_directories(vondrel_clipboard_owner PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vondrel_clipboard_owner PRIVATE PkgConfig::VONDREL_X11 vondrel_owner_handoff)

add_dependencies(desktop_modules vondrel_x11 vondrel_clipboard_owner)
install(TARGETS vondrel_x11 vondrel_clipboard_owner
  LIBRARY DESTINATION ${VONDREL_MODULE_DIR} COMPONENT desktop
  RUNTIME DESTINATION ${VONDREL_MODULE_DIR} COMPONENT desktop)
