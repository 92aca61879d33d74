# SPDX-License-Identifier: GPL-3.0-or-later
# System calls and port instructions one transfer costs on the real printer-port backends.
add_executable(syscalls_bench ${CMAKE_CURRENT_LIST_DIR}/syscalls_bench.cpp)
target_link_libraries(syscalls_bench PRIVATE qs_core qs_test_doubles benchmark::benchmark)
