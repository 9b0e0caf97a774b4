# SPDX-License-Identifier: MIT
# The Wayland module (clipboard and screen on a Wayland compositor) and the clipboard owner program
# it starts. The core loads the module on its first clipboard or screen call when WAYLAND_DISPLAY
# is set. The protocol code is generated with wayland-scanner: xdg-output from wayland-protocols,
# and wlroots' screencopy and data-control protocols from the XML files in protocols/, which are
# those of Debian's wlroots 0.15.1 source package (Debian ships them in no binary package).
pkg_check_modules(VONDREL_WAYLAND REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(wayland_scanner_program wayland-scanner wayland_scanner)
pkg_get_variable(wayland_protocols_dir wayland-protocols pkgdatadir)

set(wayland_dir ${CMAKE_CURRENT_LIST_DIR})
set(wayland_generated ${PROJECT_BINARY_DIR}/wayland-protocols)
file(MAKE_DIRECTORY ${wayland_generated})
set(wayland_protocol_sources)
foreach(xml IN ITEMS
    ${wayland_protocols_dir}/unstable/xdg-output/xdg-output-unstable-v1.xml
    ${wayland_dir}/protocols/wlr-screencopy-unstable-v1.xml
    ${wayland_dir}/protocols/wlr-data-control-unstable-v1.xml)
  get_filename_component(protocol ${xml} NAME_WE)
  add_custom_command(
    OUTPUT ${wayland_generated}/${protocol}-client.h ${wayland_generated}/${protocol}.c
    COMMAND ${wayland_scanner_program} client-header ${xml} ${wayland_generated}/${protocol}-client.h
    COMMAND ${wayland_scanner_program} private-code ${xml} ${wayland_generated}/${protocol}.c
    DEPENDS ${xml} VERBATIM)
  list(APPEND wayland_protocol_sources
    ${wayland_generated}/${protocol}-client.h ${wayland_generated}/${protocol}.c)
endforeach()
# The generated code is C, built once and linked into the module and the owner program.
add_library(vondrel_wayland_protocols STATIC ${wayland_protocol_sources})
set_target_properties(vondrel_wayland_protocols PROPERTIES POSITION_INDEPENDENT_CODE ON
  C_VISIBILITY_PRESET hidden)
target_include_directories(vondrel_wayland_protocols PUBLIC ${wayland_generated})
target_link_libraries(vondrel_wayland_protocols PUBLIC PkgConfig::VONDREL_WAYLAND)

# The connection code, which the module and the owner program both use, is compiled once.
add_library(vondrel_wayland_connection OBJECT ${wayland_dir}/wayland_connection.cpp)
target_include_directories(vondrel_wayland_connection PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vondrel_wayland_connection PRIVATE vondrel_wayland_protocols)

add_library(vondrel_wayland MODULE
  ${wayland_dir}/entry.cpp
  ${wayland_dir}/outputs.cpp
  ${wayland_dir}/screencopy.cpp
  ${wayland_dir}/clipboard_reader.cpp
  ${wayland_dir}/clipboard_offer.cpp)
set_target_properties(vondrel_wayland PROPERTIES OUTPUT_NAME vondrel-wayland)
target_include_directories(vondrel_wayland PRIVATE ${PROJECT_SOURCE_DIR}/src)
# The text encodings are base's object library, as in the GTK module.
target_link_libraries(vondrel_wayland PRIVATE vondrel_base_encoding vondrel_wayland_connection
  vondrel_wayland_protocols vondrel_owner_handoff Threads::Threads ${CMAKE_DL_LIBS})
# The backend table's lookup function is the only dynamic symbol.
target_link_options(vondrel_wayland PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined
  -Wl,--as-needed)

add_executable(vondrel_wayland_clipboard_owner ${wayland_dir}/clipboard_owner.cpp)
set_target_properties(vondrel_wayland_clipboard_owner PROPERTIES
  OUTPUT_NAME vondrel-wayland-clipboard-owner)
target_include_directories(vondrel_wayland_clipboard_owner PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vondrel_wayland_clipboard_owner PRIVATE vondrel_wayland_connection
  vondrel_wayland_protocols vondrel_owner_handoff)

add_dependencies(desktop_modules vondrel_wayland vondrel_wayland_clipboard_owner)
install(TARGETS vondrel_wayland vondrel_wayland_clipboard_owner
  LIBRARY DESTINATION ${VONDREL_MODULE_DIR} COMPONENT desktop
  RUNTIME DESTINATION ${VONDREL_MODULE_DIR} COMPONENT desktop)
