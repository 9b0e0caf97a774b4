# SPDX-License-Identifier: MIT
# A program linked with the static library takes the desktop modules from its fixed module
# folder only: under a private Xvfb it reaches the real clipboard through the build tree's modules
# (the folder set by the program) and never loads one planted beside it, and without its folder
# it fails with a reason naming the folder it looked in.
set(static_dir ${CMAKE_CURRENT_LIST_DIR}/static_program)
# The archive itself, not the layers' objects the build tree's target carries, so the program's
# own module folder keeps the library's out of the link.
set(static_archive_libs $<TARGET_FILE:vondrel_static> OpenSSL::SSL OpenSSL::Crypto
  PkgConfig::LIBDEFLATE ${VONDREL_CRC_LIB} ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS})
foreach(variant IN ITEMS installed here)
  set(target static_clipboard_${variant})
  add_executable(${target} ${static_dir}/clipboard_program.c)
  if(variant STREQUAL "here")
    target_sources(${target} PRIVATE ${static_dir}/module_folder.c)
    target_compile_definitions(${target} PRIVATE MODULE_FOLDER="${PROJECT_BINARY_DIR}/")
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${target} PRIVATE ${static_archive_libs})
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
  add_dependencies(${target} vondrel_static desktop_modules)
endforeach()
add_library(planted_x11_module MODULE ${static_dir}/planted_module.c)
set_target_properties(planted_x11_module PROPERTIES OUTPUT_NAME vondrel-x11
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/planted)
add_test(NAME StaticProgram.TakesModulesFromItsFixedFolderOnly
  COMMAND ${static_dir}/static_program_test.sh $<TARGET_FILE:static_clipboard_installed>
    $<TARGET_FILE:static_clipboard_here> $<TARGET_FILE:planted_x11_module>
    ${VONDREL_STATIC_MODULE_FOLDER})
set_tests_properties(StaticProgram.TakesModulesFromItsFixedFolderOnly PROPERTIES TIMEOUT 60)
