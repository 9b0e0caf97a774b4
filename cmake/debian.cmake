# Debian packages from the install components, made by `cpack -G DEB` in the build folder:
#   libvondrel1          the library                          (component runtime)
#   libvondrel1-desktop  its desktop modules and clipboard helper, in the private folder
#                        <libdir>/vondrel/ where the library looks for them   (desktop)
#   libvondrel-dev       header, .so link, vondrel.pc, CMake package, section 3 pages   (dev)
#   vondrel-tools        the vondrel command, vondrel(1), bash completion   (tools)
# Depends come from dpkg-shlibdeps over each package's own binaries, so GTK and X11 are needed by
# the desktop package only and a server installs the library without them.
set(VONDREL_DEB_RELEASE 1)
set(VONDREL_DEB_VERSION ${PROJECT_VERSION}-${VONDREL_DEB_RELEASE})
set(VONDREL_DEB_CONTACT "Vondrel developers <dev@vondrel.dev>")
set(VONDREL_DEB_PACKAGES libvondrel1 libvondrel1-desktop libvondrel-dev vondrel-tools)
set(VONDREL_DEB_COMPONENTS runtime desktop dev tools)

# Every package carries the copyright notice and the changelog in /usr/share/doc/<package>/.
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.Debian.in
  ${PROJECT_BINARY_DIR}/packaging/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz
  COMMAND gzip -9nf -k ${PROJECT_BINARY_DIR}/packaging/changelog.Debian
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.Debian)
add_custom_target(debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz)
foreach(package component IN ZIP_LISTS VONDREL_DEB_PACKAGES VONDREL_DEB_COMPONENTS)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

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
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers)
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
include(CPack)
