# SPDX-License-Identifier: MIT
# The hand-over of a clipboard text from the library to a clipboard owner program, both sides:
# the X11 and the Wayland module start their owner programs through it, and the programs read the
# text with it. A static library of position-independent code, linked into each of them.
set(owner_handoff_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(vondrel_owner_handoff STATIC ${owner_handoff_dir}/owner_handoff.cpp)
set_target_properties(vondrel_owner_handoff PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(vondrel_owner_handoff PUBLIC ${PROJECT_SOURCE_DIR}/src)
