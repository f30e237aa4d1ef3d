# story_add_test(NAME SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s] [ENV ...])
# One GoogleTest executable registered with CTest. Every test runs with the
# headless host back ends and settings and runtime folders of its own (tests
# run in parallel and must not see each other's settings) unless it says
# otherwise through ENV.
function(story_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set(env HOST_VIDEO=headless HOST_AUDIO=capture HOST_TEST_MODE=1
      XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config/${name} XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/test-runtime/${name}
      STORY_SOURCE_DIR=${CMAKE_SOURCE_DIR} STORY_BINARY_DIR=${CMAKE_BINARY_DIR}
      ${T_ENV})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}" LABELS "unit;${T_LABELS}")
endfunction()

# story_add_fuzz(NAME SOURCES ... LIBS ... [CORPUS dir] [MIN_FEATURES n])
# A libFuzzer target, built only with STORY_FUZZ (clang), run for a bounded
# time as a CTest test. The libraries it tests are instrumented for coverage
# (the whole fuzz build is compiled with -fsanitize=fuzzer-no-link, see the
# top CMakeLists.txt). The run prints its coverage figure and fails when the
# target reaches fewer than MIN_FEATURES (100) coverage features.
function(story_add_fuzz name)
  cmake_parse_arguments(F "" "CORPUS;MIN_FEATURES" "SOURCES;LIBS" ${ARGN})
  if(NOT STORY_FUZZ)
    return()
  endif()
  if(NOT F_MIN_FEATURES)
    set(F_MIN_FEATURES 100)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set(corpus_dir ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
  file(MAKE_DIRECTORY ${corpus_dir})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-config/${name})
  set(seed_args)
  if(F_CORPUS)
    list(APPEND seed_args ${F_CORPUS})
  endif()
  add_test(NAME ${name}
           COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/fuzz_run.sh ${name} ${F_MIN_FEATURES}
                   $<TARGET_FILE:${name}> -max_total_time=${STORY_FUZZ_SECONDS} -rss_limit_mb=2048 -timeout=10
                   -print_final_stats=0 ${corpus_dir} ${seed_args})
  math(EXPR limit "${STORY_FUZZ_SECONDS} * 3 + 60")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${limit} LABELS "fuzz"
      ENVIRONMENT "HOST_VIDEO=headless;HOST_AUDIO=none;HOST_TEST_MODE=1;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config/${name}")
endfunction()

# story_add_subfolders([FIRST dir...] [EXCLUDE dir...])
# Adds every direct subfolder of the current source folder that has a
# CMakeLists.txt, so that a new folder adds itself without editing a list:
# the FIRST ones in the given order (folders whose targets others test for
# while configuring), then the rest in name order. EXCLUDE names folders that
# are added some other way.
macro(story_add_subfolders)
  cmake_parse_arguments(_story_sub "" "" "FIRST;EXCLUDE" ${ARGN})
  file(GLOB _story_sub_found RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(TRANSFORM _story_sub_found REPLACE "/CMakeLists.txt$" "")
  list(SORT _story_sub_found)
  set(_story_sub_order)
  foreach(_story_sub_dir ${_story_sub_FIRST})
    if(_story_sub_dir IN_LIST _story_sub_found)
      list(APPEND _story_sub_order ${_story_sub_dir})
    endif()
  endforeach()
  foreach(_story_sub_dir ${_story_sub_found})
    if(NOT _story_sub_dir IN_LIST _story_sub_order AND NOT _story_sub_dir IN_LIST _story_sub_EXCLUDE)
      list(APPEND _story_sub_order ${_story_sub_dir})
    endif()
  endforeach()
  foreach(_story_sub_dir ${_story_sub_order})
    add_subdirectory(${_story_sub_dir})
  endforeach()
endmacro()
