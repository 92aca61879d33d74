# SPDX-License-Identifier: GPL-3.0-or-later
# Transfers per second of the link against the simulated programmer in instant mode.
add_executable(sim_bench ${CMAKE_CURRENT_LIST_DIR}/sim_bench.cpp)
target_link_libraries(sim_bench PRIVATE qs_sim qs_core benchmark::benchmark)
