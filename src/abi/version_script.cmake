# The linker version script: exactly the names of the export list are global, everything else
# is local. Written to the build folder as vondrel.map whenever export_list.inc changes.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/export_list.inc export_lines REGEX "^VONDREL_EXPORT\\(")
set(VONDREL_EXPORT_NAMES "")
set(version_script "{\n  global:\n")
foreach(line IN LISTS export_lines)
  string(REGEX REPLACE "^VONDREL_EXPORT\\([a-z]+, *([A-Za-z0-9_]+),.*$" "\\1" name "${line}")
  list(APPEND VONDREL_EXPORT_NAMES ${name})
  string(APPEND version_script "    ${name};\n")
endforeach()
string(APPEND version_script "  local: *;\n};\n")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/vondrel.map CONTENT "${version_script}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/export_list.inc)
