# The resource cache against plain reads of the same byte ranges.
add_executable(bench_storyrun_cache ${CMAKE_CURRENT_LIST_DIR}/cache_bench.cpp)
target_link_libraries(bench_storyrun_cache PRIVATE storyrun_platform benchmark::benchmark)
