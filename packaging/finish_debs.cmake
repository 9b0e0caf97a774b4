# SPDX-License-Identifier: MIT
# Run by CPack once it has built the packages (CPACK_POST_BUILD_SCRIPTS), with CPACK_PACKAGE_FILES
# naming them. Each is unpacked and built again with dpkg-deb, after two mends CPack cannot make:
# - the Multi-Arch field (CPACK_VONDREL_MULTIARCH: <package>=<value> entries), so that the
#   library and its development files of several architectures install side by side;
# - no maintainer script that only runs ldconfig: the library's ldconfig trigger already does.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "[.]deb$")
    continue()
  endif()
  get_filename_component(file_name "${deb}" NAME)
  string(REGEX REPLACE "_.*" "" package "${file_name}")
  set(tree "${CPACK_TOPLEVEL_DIRECTORY}/finish/${package}")
  file(REMOVE_RECURSE "${tree}")
  file(MAKE_DIRECTORY "${tree}")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)

  foreach(script IN ITEMS postinst postrm)
    if(EXISTS "${tree}/DEBIAN/${script}")
      file(READ "${tree}/DEBIAN/${script}" code)
      string(REGEX REPLACE "#![^\n]*|set -e|if \\[ \"\\$1\" = \"[a-z]+\" \\]; then|ldconfig|fi|[ \t\n]"
        "" rest "${code}")
      if(rest STREQUAL "")
        file(REMOVE "${tree}/DEBIAN/${script}")
      endif()
    endif()
  endforeach()

  foreach(entry IN LISTS CPACK_VONDREL_MULTIARCH)
    if(entry MATCHES "^${package}=(.+)$")
      file(READ "${tree}/DEBIAN/control" control)
      string(REGEX REPLACE "(\nArchitecture: [^\n]*\n)" "\\1Multi-Arch: ${CMAKE_MATCH_1}\n"
        control "\n${control}")
      string(SUBSTRING "${control}" 1 -1 control)
      file(WRITE "${tree}/DEBIAN/control" "${control}")
    endif()
  endforeach()

  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -b "${tree}" "${deb}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
