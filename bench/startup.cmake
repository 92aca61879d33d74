# SPDX-License-Identifier: GPL-3.0-or-later
# How soon quandelscope-sim shows its first window and its panel on an X server, with openbox and
# without a window manager, against a bare Qt program showing one message box (startup_floor),
# built here with the same compiler and flags (startup_bench.cpp says how it is measured).
add_executable(startup_floor ${CMAKE_CURRENT_LIST_DIR}/startup_floor.cpp)
target_link_libraries(startup_floor PRIVATE Qt6::Widgets)
add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp
                             ${CMAKE_CURRENT_LIST_DIR}/bench_figure.h)
set_target_properties(startup_bench PROPERTIES AUTOMOC OFF)
target_link_libraries(startup_bench PRIVATE PkgConfig::XCB)
target_compile_definitions(startup_bench PRIVATE
  STARTUP_FLOOR="$<TARGET_FILE:startup_floor>"
  QUANDELSCOPE_SIM="$<TARGET_FILE:quandelscope-sim>")
add_dependencies(startup_bench startup_floor quandelscope-sim)
