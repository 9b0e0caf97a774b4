# SPDX-License-Identifier: MIT
# Debian packages from the install components, made by `cpack -G DEB` in the build folder:
#   libvondrel1          the library                          (component runtime)
#   libvondrel1-desktop  its desktop modules and clipboard helper, in the private folder
#                        <libdir>/vondrel/ where the library looks for them   (desktop)
#   libvondrel-dev       header, .so link, static library, vondrel.pc, CMake package, section 3
#                        pages   (dev)
#   vondrel-tools        the vondrel command, vondrel(1), bash completion   (tools)
# Depends come from dpkg-shlibdeps over each package's own binaries, so GTK and X11 are needed by
# the desktop package only and a server installs the library without them.
set(VONDREL_DEB_RELEASE 1)
set(VONDREL_DEB_VERSION ${PROJECT_VERSION}-${VONDREL_DEB_RELEASE})
set(VONDREL_DEB_CONTACT "Vondrel developers <dev@vondrel.dev>")
set(VONDREL_DEB_PACKAGES libvondrel1 libvondrel1-desktop libvondrel-dev vondrel-tools)
set(VONDREL_DEB_COMPONENTS runtime desktop dev tools)

# The desktop modules are private plug-ins, not shared libraries: the library of the very same
# version (the package depends on it exactly) loads them by path from <libdir>/vondrel/, nothing
# links against them, so they carry no SONAME and no shlibs or symbols entry. Every module there
# (X11, GTK, Wayland) is one of these.

# Every package carries the copyright notice (machine-readable, the MIT licence), the Debian
# changelog and the upstream one (CHANGELOG.md as changelog.gz) in /usr/share/doc/<package>/.
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.Debian.in
  ${PROJECT_BINARY_DIR}/packaging/changelog.Debian @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_BINARY_DIR}/packaging/changelog COPYONLY)
set(changelogs ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelogs}
  COMMAND gzip -9nf -k ${PROJECT_BINARY_DIR}/packaging/changelog.Debian ${PROJECT_BINARY_DIR}/packaging/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.Debian ${PROJECT_BINARY_DIR}/packaging/changelog)
add_custom_target(debian_changelog ALL DEPENDS ${changelogs})
foreach(package component IN ZIP_LISTS VONDREL_DEB_PACKAGES VONDREL_DEB_COMPONENTS)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelogs}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

# A stripping install (CPack's) also drops the compilers' .comment and .note sections, as Debian's
# dh_strip does, and strips the static library of its debugging data.
set(strip_installed [=[
if(CMAKE_INSTALL_DO_STRIP)
  set(files "")
  foreach(pattern IN ITEMS @patterns@)
    file(GLOB found LIST_DIRECTORIES false "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${pattern}")
    list(APPEND files ${found})
  endforeach()
  foreach(f IN LISTS files)
    if(f MATCHES "[.]a$")
      execute_process(COMMAND "@CMAKE_STRIP@" --strip-debug --enable-deterministic-archives
        --remove-section=.comment --remove-section=.note "${f}" COMMAND_ERROR_IS_FATAL ANY)
    elseif(NOT IS_SYMLINK "${f}")
      execute_process(COMMAND "@CMAKE_OBJCOPY@" --remove-section=.comment --remove-section=.note
        "${f}" COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()
endif()
]=])
set(elf_files
  runtime "${CMAKE_INSTALL_LIBDIR}/libvondrel*.so.*.*"
  desktop "${VONDREL_MODULE_DIR}/*"
  dev "${CMAKE_INSTALL_LIBDIR}/libvondrel.a"
  tools "${CMAKE_INSTALL_BINDIR}/vondrel")
while(elf_files)
  list(POP_FRONT elf_files component patterns)
  string(CONFIGURE "${strip_installed}" code @ONLY)
  install(CODE "${code}" COMPONENT ${component})
endwhile()

# The symbols file of libvondrel1, made from the export list like the version scripts: for
# libvondrel.so every export under both names, for libvondrel-prefixed.so under its prefixed
# name; for both the functions with only a prefixed name and the version nodes. Each symbol names
# its node and the first version that has it, so that a program which uses a function of 1.1
# depends on libvondrel1 (>= 1.1.0); the prefixed library came in 1.1.0, every symbol with it.
set(symbols "")
foreach(library IN ITEMS libvondrel libvondrel-prefixed)
  string(APPEND symbols "${library}.so.${PROJECT_VERSION_MAJOR} libvondrel1 #MINVER#\n")
  string(APPEND symbols "* Build-Depends-Package: libvondrel-dev\n")
  set(entries "")
  set(node_1_0 VONDREL_1.0 ${VONDREL_PREFIXED_ONLY_1_0})
  foreach(name IN LISTS VONDREL_EXPORT_NAMES)
    if(library STREQUAL "libvondrel")
      list(APPEND node_1_0 ${name})
    endif()
    list(APPEND node_1_0 vondrel_${name})
  endforeach()
  set(since_1_0 1.0.0)
  if(library STREQUAL "libvondrel-prefixed")
    set(since_1_0 1.1.0)
  endif()
  foreach(name IN LISTS node_1_0)
    list(APPEND entries "${name}@VONDREL_1.0 ${since_1_0}")
  endforeach()
  foreach(name IN ITEMS VONDREL_1.1 ${VONDREL_PREFIXED_ONLY_1_1})
    list(APPEND entries "${name}@VONDREL_1.1 1.1.0")
  endforeach()
  list(SORT entries)
  foreach(entry IN LISTS entries)
    string(APPEND symbols " ${entry}\n")
  endforeach()
endforeach()
file(WRITE ${PROJECT_BINARY_DIR}/packaging/symbols "${symbols}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vondrel)
set(CPACK_PACKAGE_VENDOR "Vondrel")
set(CPACK_PACKAGE_CONTACT "${VONDREL_DEB_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${VONDREL_DEB_COMPONENTS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VONDREL_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vondrel.dev")
# The control files (the triggers file) get the modes Debian's policy wants, whatever the
# checkout's umask gave them: a tree unpacked from `git archive` has them group-writable.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(same "(= ${VONDREL_DEB_VERSION})")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libvondrel1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "libvondrel1-desktop ${same}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers
  ${PROJECT_BINARY_DIR}/packaging/symbols)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "ready-made utility functions for any host language
Vondrel is a C library of utility functions for scripts and programs in any
language that can call plain C functions in a shared object: text handling,
numbers and bits, dates and the clock, digests, Base64, a text cipher, files
and folders, ZIP archives, system queries, running programs, HTTP, SMTP and
FTP clients. The dialogs, the clipboard and screenshots are in
libvondrel1-desktop.")

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME libvondrel1-desktop)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "libvondrel1 ${same}")
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION "dialogs, clipboard and screen for the Vondrel library
The modules libvondrel1 loads on its first dialog (GTK 3) or its first
clipboard or screen call (X11), and the small program that holds a text
on the clipboard after the calling process has ended.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libvondrel-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libvondrel1 ${same}")
set(CPACK_COMPONENT_DEV_DESCRIPTION "development files for the Vondrel library
The header vondrel.h, the link to the library, the pkg-config file
vondrel.pc, the CMake package (find_package(Vondrel)) and the reference
pages: one per family of functions and one per function.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME vondrel-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libvondrel1 ${same}")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "command that calls the Vondrel library's functions
vondrel calls any function of libvondrel by name from the shell, with its
arguments converted to the function's types, and lists and describes
them. With bash completion of function names and file names.")
# CPack cannot write Multi-Arch and adds ldconfig calls to the library's maintainer scripts,
# which its ldconfig trigger makes redundant: packaging/finish_debs.cmake mends both after it.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/finish_debs.cmake)
set(CPACK_VONDREL_MULTIARCH "libvondrel1=same;libvondrel1-desktop=same;libvondrel-dev=same;vondrel-tools=foreign")
include(CPack)
