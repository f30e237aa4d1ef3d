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

# story_add_fuzz(NAME SOURCES ... LIBS ... [CORPUS dir])
# A libFuzzer target, built only with STORY_FUZZ (clang), run for a bounded
# time as a CTest test.
function(story_add_fuzz name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT STORY_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set(corpus_dir ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
  file(MAKE_DIRECTORY ${corpus_dir})
  set(seed_args)
  if(F_CORPUS)
    list(APPEND seed_args ${F_CORPUS})
  endif()
  add_test(NAME ${name}
           COMMAND ${name} -max_total_time=${STORY_FUZZ_SECONDS} -rss_limit_mb=2048 -timeout=10
                   -print_final_stats=0 ${corpus_dir} ${seed_args})
  math(EXPR limit "${STORY_FUZZ_SECONDS} * 3 + 60")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${limit} LABELS "fuzz"
      ENVIRONMENT "HOST_VIDEO=headless;HOST_AUDIO=none;HOST_TEST_MODE=1;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config/${name}")
endfunction()
