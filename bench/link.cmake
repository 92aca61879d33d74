# SPDX-License-Identifier: GPL-3.0-or-later
# The cost the link adds to the port operations of a transfer.
add_executable(link_bench ${CMAKE_CURRENT_LIST_DIR}/link_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/instant_pic.cpp)
target_link_libraries(link_bench PRIVATE qs_core)
