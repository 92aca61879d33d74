# Time from process start to the idle panel (start-up warning answered) and resident memory at
# idle, for the program on the simulated programmer under the offscreen platform. The
# benchmark is a build of quandelscope-sim that answers its own warning (startup_bench.cpp
# says how and why); it runs each start as a fresh process of its own.
add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
target_link_libraries(startup_bench PRIVATE qs_gui qs_res qs_res_version qs_sim qs_test_doubles
                      benchmark::benchmark)
# The caption's version comes from the quandelscope program file beside it, as for the program.
add_dependencies(startup_bench quandelscope)
