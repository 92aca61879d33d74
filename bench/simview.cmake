# SPDX-License-Identifier: GPL-3.0-or-later
# The window "Simulierter Brenner" against the link's speed: a whole "Kabeltest" on the
# simulated programmer with the window open and without it, in instant and in real-time mode,
# and the ratio of the two. Not part of the test suite (a real-time run takes half a minute).
add_executable(simulator_window_bench ${CMAKE_CURRENT_LIST_DIR}/simulator_window_bench.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/bench_panel.h)
target_link_libraries(simulator_window_bench PRIVATE qs_simview qs_gui qs_res qs_sim)
