# SPDX-License-Identifier: MIT
# libvondrel-gtk.so: the dialogs (notice box, input box, pickers) over GTK 3, loaded by the core
# on the first dialog.
pkg_check_modules(VONDREL_GTK3 IMPORTED_TARGET gtk+-3.0 x11)
if(VONDREL_GTK3_FOUND)
  set(gtk_dir ${CMAKE_CURRENT_LIST_DIR})
  add_library(vondrel_gtk MODULE ${gtk_dir}/gtk_host.cpp ${gtk_dir}/gtk_dialogs.cpp)
  set_target_properties(vondrel_gtk PROPERTIES OUTPUT_NAME vondrel-gtk
    LINK_DEPENDS ${gtk_dir}/gtk_module.map)
  target_include_directories(vondrel_gtk PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(vondrel_gtk PRIVATE vondrel_base_encoding PkgConfig::VONDREL_GTK3)
  # Only the entry table is visible. GTK cannot be unloaded once it has run, so neither can the
  # module: the library's unload leaves it (and GTK) mapped.
  target_link_options(vondrel_gtk PRIVATE
    -Wl,--version-script=${gtk_dir}/gtk_module.map -Wl,-z,nodelete -Wl,--no-undefined -Wl,--as-needed)
  add_dependencies(desktop_modules vondrel_gtk)
  install(TARGETS vondrel_gtk LIBRARY DESTINATION ${VONDREL_MODULE_DIR} COMPONENT desktop)
endif()
