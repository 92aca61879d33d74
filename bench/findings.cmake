# SPDX-License-Identifier: GPL-3.0-or-later
# What keeping a data test's bytes for its findings costs: a whole "Kabeltest" on the panel
# with its bytes kept and without, against the same transfers made bare (findings_bench.cpp).
# It does not run in the test suite.
add_executable(findings_bench ${CMAKE_CURRENT_LIST_DIR}/findings_bench.cpp
                              ${CMAKE_CURRENT_LIST_DIR}/bench_panel.h
                              ${CMAKE_CURRENT_LIST_DIR}/bench_figure.h)
target_link_libraries(findings_bench PRIVATE qs_gui qs_checks qs_res qs_sim)
