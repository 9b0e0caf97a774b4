# SPDX-License-Identifier: MIT
# The session bus module: the screen capture through the desktop's services on the session bus,
# KWin's screenshot interface (through the helper program vondrel-kde-screenshot) and the
# screenshot portal. Both go over GIO's D-Bus client; the portal's PNG file is read with
# GdkPixbuf. Both come with GTK 3, which the dialog module links already.
pkg_check_modules(VONDREL_SESSION_BUS REQUIRED IMPORTED_TARGET gio-2.0 gio-unix-2.0 gdk-pixbuf-2.0)

set(session_bus_dir ${CMAKE_CURRENT_LIST_DIR})
# The bus code, which the module and the helper both use, is compiled once.
add_library(vondrel_session_bus_client OBJECT ${session_bus_dir}/session_bus.cpp)
target_include_directories(vondrel_session_bus_client PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vondrel_session_bus_client PRIVATE PkgConfig::VONDREL_SESSION_BUS)
add_library(vondrel_session_bus MODULE
  ${session_bus_dir}/entry.cpp
  ${session_bus_dir}/portal_screenshot.cpp
  ${session_bus_dir}/kwin_screenshot.cpp)
set_target_properties(vondrel_session_bus PROPERTIES OUTPUT_NAME vondrel-session-bus)
target_include_directories(vondrel_session_bus PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vondrel_session_bus PRIVATE vondrel_session_bus_client
  PkgConfig::VONDREL_SESSION_BUS vondrel_owner_handoff Threads::Threads ${CMAKE_DL_LIBS})
# The backend tables' lookup functions are the only dynamic symbols. GLib's type system cannot be
# unloaded once it has run, so the module stays mapped after the library's unload, as the GTK
# module does.
target_link_options(vondrel_session_bus PRIVATE -Wl,--exclude-libs,ALL -Wl,-z,nodelete
  -Wl,--no-undefined -Wl,--as-needed)

# KWin serves its screenshot interface only to a program that a desktop entry names by its path
# and allows the interface, so the helper comes with one, written at install time with the path
# the helper is installed at.
add_executable(vondrel_kde_screenshot ${session_bus_dir}/kde_screenshot_helper.cpp)
set_target_properties(vondrel_kde_screenshot PROPERTIES OUTPUT_NAME vondrel-kde-screenshot)
target_include_directories(vondrel_kde_screenshot PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vondrel_kde_screenshot PRIVATE vondrel_session_bus_client
  PkgConfig::VONDREL_SESSION_BUS)

add_dependencies(desktop_modules vondrel_session_bus vondrel_kde_screenshot)
install(TARGETS vondrel_session_bus vondrel_kde_screenshot
  LIBRARY DESTINATION ${VONDREL_MODULE_DIR} COMPONENT desktop
  RUNTIME DESTINATION ${VONDREL_MODULE_DIR} COMPONENT desktop)
# Each install writes its own copy first, named after its destination: installs into several
# prefixes may run at once.
install(CODE "
  set(helper_path \"\${CMAKE_INSTALL_PREFIX}/${VONDREL_MODULE_DIR}/vondrel-kde-screenshot\")
  string(MD5 entry_tag \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(entry_dir ${PROJECT_BINARY_DIR}/install-desktop-entry-\${entry_tag})
  configure_file(${session_bus_dir}/vondrel-kde-screenshot.desktop.in
    \${entry_dir}/vondrel-kde-screenshot.desktop @ONLY)
  file(INSTALL \${entry_dir}/vondrel-kde-screenshot.desktop
    DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
  file(REMOVE_RECURSE \${entry_dir})
  " COMPONENT desktop)
