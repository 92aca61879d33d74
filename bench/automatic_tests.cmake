# SPDX-License-Identifier: GPL-3.0-or-later
# The automatic tests of the panel against the simulated programmer. cable_test_bench: a whole
# "Kabeltest" in instant mode, and the share of its time spent outside the port operations.
# automatic_tests_realtime: the wall-clock length of each test (one pass of each strobe) in
# real time, beside what its transfers at 85 us come to. Neither runs in the test suite.
add_executable(cable_test_bench ${CMAKE_CURRENT_LIST_DIR}/cable_test_bench.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/bench_panel.h)
target_link_libraries(cable_test_bench PRIVATE qs_gui qs_res qs_sim)
add_executable(automatic_tests_realtime ${CMAKE_CURRENT_LIST_DIR}/automatic_tests_realtime.cpp
                                        ${CMAKE_CURRENT_LIST_DIR}/bench_panel.h)
target_link_libraries(automatic_tests_realtime PRIVATE qs_gui qs_res qs_sim)
