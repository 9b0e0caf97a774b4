# SPDX-License-Identifier: MIT
# The linker version script: every name of the export list and its prefixed twin
# (vondrel_<Export>), and the functions that only have a prefixed name, are global, each in the
# version node of the release that brought it (VONDREL_1.0, VONDREL_1.1); everything else is
# local. The node binds a program's references to this library's symbols, so a library loaded
# later that defines MD5 or Sleep too cannot take their place, nor ours theirs; and a program that
# uses a newer function refuses at its start to run with an older library, naming the node it
# lacks. Written to the build folder as vondrel.map whenever export_list.inc changes, with
# vondrel-prefixed.map beside it: the same nodes with the prefixed names only, for
# libvondrel-prefixed.so.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/export_list.inc export_lines REGEX "^VONDREL_EXPORT\\(")
set(VONDREL_EXPORT_NAMES "")
# The functions with only a prefixed name, by the node (and release) they came in. A function
# added later goes into a node of its own release, which names the one before it.
set(VONDREL_PREFIXED_ONLY_1_0 vondrel_version)
set(VONDREL_PREFIXED_ONLY_1_1 vondrel_result_length vondrel_last_error_code vondrel_set_progress)
set(VONDREL_PREFIXED_ONLY_NAMES ${VONDREL_PREFIXED_ONLY_1_0} ${VONDREL_PREFIXED_ONLY_1_1})
set(version_script "VONDREL_1.0 {\n  global:\n")
foreach(name IN LISTS VONDREL_PREFIXED_ONLY_1_0)
  string(APPEND version_script "    ${name};\n")
endforeach()
set(prefixed_script "${version_script}")
foreach(line IN LISTS export_lines)
  string(REGEX REPLACE "^VONDREL_EXPORT\\([a-z]+, *([A-Za-z0-9_]+),.*$" "\\1" name "${line}")
  list(APPEND VONDREL_EXPORT_NAMES ${name})
  string(APPEND version_script "    ${name}; vondrel_${name};\n")
  string(APPEND prefixed_script "    vondrel_${name};\n")
endforeach()
set(node_1_1 "VONDREL_1.1 {\n  global:\n")
foreach(name IN LISTS VONDREL_PREFIXED_ONLY_1_1)
  string(APPEND node_1_1 "    ${name};\n")
endforeach()
string(APPEND node_1_1 "} VONDREL_1.0;\n")
string(APPEND version_script "  local: *;\n};\n${node_1_1}")
string(APPEND prefixed_script "  local: *;\n};\n${node_1_1}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/vondrel.map CONTENT "${version_script}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/vondrel-prefixed.map CONTENT "${prefixed_script}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/export_list.inc)

# The header states the version for programs built against it; it must be the project's.
file(STRINGS ${PROJECT_SOURCE_DIR}/include/vondrel.h header_version
  REGEX "^#define VONDREL_VERSION_(MAJOR|MINOR|PATCH) ")
string(REGEX REPLACE "[^;]*MAJOR ([0-9]+);[^;]*MINOR ([0-9]+);[^;]*PATCH ([0-9]+)" "\\1.\\2.\\3"
  header_version "${header_version}")
if(NOT header_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "include/vondrel.h states version ${header_version}, the project ${PROJECT_VERSION}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/vondrel.h)
