# SPDX-License-Identifier: MIT
# Reference pages: section 3 from the header's comments (the families' pages by Doxygen; the page
# of each export and the overview vondrel(3) by header_docs), vondrel(1) from tools/vondrel.1.scd
# (scdoc). Built and installed when both generators are present; the library and the command
# build without them.
#
# The pages are dated by the source, not by the day they are built: SOURCE_DATE_EPOCH when the
# builder sets it (as Debian's tools do), else the date of the Debian changelog's entry.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(VONDREL_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog.Debian.in changelog_trailer REGEX "^ -- ")
  string(REGEX REPLACE "^ -- .*  " "" changelog_date "${changelog_trailer}")
  execute_process(COMMAND date -u -d "${changelog_date}" +%s
    OUTPUT_VARIABLE VONDREL_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
execute_process(COMMAND date -u -d @${VONDREL_SOURCE_DATE_EPOCH} +%Y-%m-%d
  OUTPUT_VARIABLE VONDREL_SOURCE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/packaging/changelog.Debian.in)
set(source_date_env ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${VONDREL_SOURCE_DATE_EPOCH})

find_package(Doxygen QUIET)
find_program(VONDREL_SCDOC scdoc)
if(DOXYGEN_FOUND AND VONDREL_SCDOC)
  set(VONDREL_DOXYGEN_OUT ${PROJECT_BINARY_DIR}/doc)
  configure_file(${PROJECT_SOURCE_DIR}/doc/Doxyfile.in ${VONDREL_DOXYGEN_OUT}/Doxyfile @ONLY)
  # Installed compressed, as man-db reads them (a page that shows another is a ".so" line).
  set(man3 ${VONDREL_DOXYGEN_OUT}/man/man3)
  add_custom_command(OUTPUT ${man3}/vondrel.3.gz
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${VONDREL_DOXYGEN_OUT}/man
    COMMAND ${source_date_env} $<TARGET_FILE:Doxygen::doxygen> ${VONDREL_DOXYGEN_OUT}/Doxyfile
    COMMAND vondrel_header_docs --man ${PROJECT_SOURCE_DIR}/include/vondrel.h ${man3}
      ${PROJECT_VERSION} ${VONDREL_SOURCE_DATE}
    COMMAND sh -c "gzip -9nf '${man3}'/*.3"
    DEPENDS ${PROJECT_SOURCE_DIR}/include/vondrel.h ${VONDREL_DOXYGEN_OUT}/Doxyfile vondrel_header_docs
    COMMENT "Reference pages of vondrel.h")
  add_custom_command(OUTPUT ${VONDREL_DOXYGEN_OUT}/vondrel.1.gz
    COMMAND ${source_date_env} ${VONDREL_SCDOC} < ${PROJECT_SOURCE_DIR}/tools/vondrel.1.scd > ${VONDREL_DOXYGEN_OUT}/vondrel.1
    COMMAND gzip -9nf ${VONDREL_DOXYGEN_OUT}/vondrel.1
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/vondrel.1.scd
    COMMENT "vondrel(1)")
  add_custom_target(man ALL DEPENDS ${man3}/vondrel.3.gz ${VONDREL_DOXYGEN_OUT}/vondrel.1.gz)
  install(DIRECTORY ${man3} DESTINATION ${CMAKE_INSTALL_MANDIR} COMPONENT dev)
  install(FILES ${VONDREL_DOXYGEN_OUT}/vondrel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT tools)
  set(VONDREL_MAN_PAGES ON)
else()
  set(VONDREL_MAN_PAGES OFF)
endif()
