# Reference pages: section 3 from the header's comments (Doxygen), vondrel(1) from
# tools/vondrel.1.scd (scdoc). Built and installed when both generators are present; the
# library and the command build without them.
find_package(Doxygen QUIET)
find_program(VONDREL_SCDOC scdoc)
if(DOXYGEN_FOUND AND VONDREL_SCDOC)
  set(VONDREL_DOXYGEN_OUT ${PROJECT_BINARY_DIR}/doc)
  configure_file(${PROJECT_SOURCE_DIR}/doc/Doxyfile.in ${VONDREL_DOXYGEN_OUT}/Doxyfile @ONLY)
  # Installed compressed, as man-db reads them (a page that shows another is a ".so" line).
  add_custom_command(OUTPUT ${VONDREL_DOXYGEN_OUT}/man/man3/vondrel.h.3.gz
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${VONDREL_DOXYGEN_OUT}/man
    COMMAND Doxygen::doxygen ${VONDREL_DOXYGEN_OUT}/Doxyfile
    COMMAND sh -c "gzip -9nf '${VONDREL_DOXYGEN_OUT}'/man/man3/*.3"
    DEPENDS ${PROJECT_SOURCE_DIR}/include/vondrel.h ${VONDREL_DOXYGEN_OUT}/Doxyfile
    COMMENT "Reference pages of vondrel.h")
  add_custom_command(OUTPUT ${VONDREL_DOXYGEN_OUT}/vondrel.1.gz
    COMMAND ${VONDREL_SCDOC} < ${PROJECT_SOURCE_DIR}/tools/vondrel.1.scd > ${VONDREL_DOXYGEN_OUT}/vondrel.1
    COMMAND gzip -9nf ${VONDREL_DOXYGEN_OUT}/vondrel.1
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/vondrel.1.scd
    COMMENT "vondrel(1)")
  add_custom_target(man ALL DEPENDS ${VONDREL_DOXYGEN_OUT}/man/man3/vondrel.h.3.gz ${VONDREL_DOXYGEN_OUT}/vondrel.1.gz)
  install(DIRECTORY ${VONDREL_DOXYGEN_OUT}/man/man3 DESTINATION ${CMAKE_INSTALL_MANDIR}
    COMPONENT dev)
  install(FILES ${VONDREL_DOXYGEN_OUT}/vondrel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT tools)
  set(VONDREL_MAN_PAGES ON)
else()
  set(VONDREL_MAN_PAGES OFF)
endif()
