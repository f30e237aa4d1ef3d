include(GoogleTest)

# story_add_test(NAME SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s] [ENV ...]
#                [PER_CASE [SOAK REGEX]] [COST s])
# One GoogleTest executable registered with CTest. Every test runs with the
# headless host back ends and settings and runtime folders of its own (tests
# run in parallel and must not see each other's settings) unless it says
# otherwise through ENV.
#
# PER_CASE registers every test case of the executable as a CTest test of its
# own (NAME.Suite.Case, found with gtest_discover_tests after the build), so
# each case runs in a fresh process: for code whose globals are static. Each
# case gets the same environment, with settings and runtime folders of its own.
# SOAK names the cases (a regular expression on the CTest name) that are long
# soaks, such as many virtual minutes of random input: they carry the label
# "soak" as well, and CI runs them once, in the sanitizer build only.
#
# COST, the seconds a program run whole takes in the sanitizer build, for
# the few that take many: CTest starts the costliest tests first, and in a
# fresh build, with no times of an earlier run, it would otherwise start them
# in the order they were declared, a long one perhaps last, with the other
# cores idle until it ends.
#
# The label "e2e" marks a test that starts a program users run (storyrun and
# its plug-in, sumquest, Spinrate, the tools, the 2D example) as they run it.
# In a build with STORY_TEST_CHECK_ONLY only those test programs are built;
# every other one is compiled for its warnings alone (story_check_only).
function(story_add_test name)
  cmake_parse_arguments(T "PER_CASE" "TIMEOUT;SOAK;COST" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  story_test_code(${name})
  set(check_only FALSE)
  if(STORY_TEST_CHECK_ONLY AND NOT "e2e" IN_LIST T_LABELS)
    story_check_only(${name})
    set(check_only TRUE)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(config_dir ${CMAKE_BINARY_DIR}/test-config/${name})
  set(runtime_dir ${CMAKE_BINARY_DIR}/test-runtime/${name})
  # A program that is only checked is not built, so its cases cannot be
  # listed: it is registered as one test, as a program run whole is.
  if(NOT T_PER_CASE OR check_only)
    add_test(NAME ${name} COMMAND ${name})
    story_test_environment(env ${config_dir} ${runtime_dir} ${T_ENV})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}" LABELS "unit;${T_LABELS}")
    if(T_COST)
      set_tests_properties(${name} PROPERTIES COST ${T_COST})
    endif()
    return()
  endif()

  # The discovered cases get their properties from a script of our own that
  # CTest reads after the discovered list: gtest_discover_tests passes its
  # PROPERTIES through a flattened list, which splits a list value (the
  # environment, several labels) into separate words.
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 120 TEST_LIST ${name}_CASES)
  story_test_environment(env ${CMAKE_BINARY_DIR}/test-config/@case@ ${CMAKE_BINARY_DIR}/test-runtime/@case@ ${T_ENV})
  set(labels unit ${T_LABELS})
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_case_properties.cmake")
  file(GENERATE OUTPUT "${script}" CONTENT
"# Written by story_add_test: the properties of each case of ${name}.
if(DEFINED ${name}_CASES)
  foreach(story_case IN LISTS ${name}_CASES)
    string(REGEX REPLACE \"[^A-Za-z0-9_.-]\" \"_\" story_folder \"\${story_case}\")
    string(REPLACE \"@case@\" \"\${story_folder}\" story_env [==[${env}]==])
    set(story_labels [==[${labels}]==])
    if(NOT [==[${T_SOAK}]==] STREQUAL \"\" AND story_case MATCHES [==[${T_SOAK}]==])
      list(APPEND story_labels soak)
    endif()
    set_tests_properties(\"\${story_case}\" PROPERTIES TIMEOUT ${T_TIMEOUT}
                         ENVIRONMENT \"\${story_env}\" LABELS \"\${story_labels}\")
  endforeach()
else()
  # Not built yet: CTest reports the placeholder, with the program's labels,
  # as failed.
  set_tests_properties(${name}_NOT_BUILT PROPERTIES LABELS [==[${labels}]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# The tests' own sources build quickly: they are many and large (a test file
# expands hundreds of GoogleTest macros) while the time a test runs is spent in
# the code under test, which keeps the build's own flags. So test code is
# compiled with STORY_TEST_CODE_OPTIONS (-O0 unless set), without the fuzz
# build's coverage instrumentation (only the fuzz targets read it), and with
# GoogleTest's headers parsed once for all test programs (story_test_pch).
# In the sanitizer build the tests' own code keeps AddressSanitizer (a test
# that reads a buffer the code under test freed or sized wrongly is caught
# there) but not UBSan's checks, which the code under test keeps: they are a
# fifth of a test file's compile time and guard arithmetic the tests do not
# ship.
set(STORY_TEST_CODE_OPTIONS -O0 CACHE STRING "Compile options added to the tests' own sources")
set(STORY_TEST_PCH ON CACHE BOOL "Precompile GoogleTest's headers once for every test program")
function(story_test_code_options target)
  target_compile_options(${target} PRIVATE ${STORY_TEST_CODE_OPTIONS})
  if(STORY_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
  if(STORY_FUZZ)
    target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
    set_property(TARGET ${target} PROPERTY STORY_NO_FUZZ_COVERAGE ON)
  endif()
endfunction()
# A build that checks the test programs rather than runs them (CI's shipped
# configuration, which runs only the end-to-end tests): a test program
# without the label "e2e" is compiled for its warnings only, with gcc's
# -fsyntax-only: parsed and checked, no code generated, in some three
# quarters of the time of a compile to gcc's intermediate form. That reports
# what gcc's front end warns of (format strings, sign compares, a dangling
# else, unused variables and parameters, returning a local's address) but not
# what its later passes warn of even at -O0: a missing return, an unmarked
# switch fall-through, a variable read before it is set, an unused function.
# The sanitizer builds compile every test program with clang -Wall -Wextra
# -Wimplicit-fallthrough -Werror, which warns of those four. Two of gcc's
# later warnings have no clang counterpart: a pointer to a local kept past
# the local's scope (AddressSanitizer reports its use when a test reaches it)
# and a snprintf whose constant arguments always truncate. The precompiled
# GoogleTest header is still used. Nothing is linked; cmake/check_only.sh
# leaves the empty object files and program ninja expects.
set(STORY_TEST_CHECK_ONLY OFF CACHE BOOL "Compile the test programs other than the end-to-end tests for their warnings only (gcc)")
if(STORY_TEST_CHECK_ONLY AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "STORY_TEST_CHECK_ONLY is for gcc (it checks the tests for gcc's warnings)")
endif()
# story_check_only(TARGET): the target's sources are compiled with
# -fsyntax-only for the compiler's warnings alone and nothing is linked;
# cmake/check_only.sh leaves the empty outputs ninja expects. Used for the test
# programs here and for the benchmarks (STORY_BENCH_CHECK_ONLY).
function(story_check_only target)
  target_compile_options(${target} PRIVATE -fsyntax-only)
  set(check sh ${PROJECT_SOURCE_DIR}/cmake/check_only.sh)
  # list(APPEND) of an empty launcher (no ccache) adds no empty word.
  set(c_launcher ${check})
  set(cxx_launcher ${check})
  list(APPEND c_launcher ${CMAKE_C_COMPILER_LAUNCHER})
  list(APPEND cxx_launcher ${CMAKE_CXX_COMPILER_LAUNCHER})
  set_target_properties(${target} PROPERTIES
    C_COMPILER_LAUNCHER "${c_launcher}"
    CXX_COMPILER_LAUNCHER "${cxx_launcher}"
    CXX_LINKER_LAUNCHER "${check};true")
endfunction()

# story_folder_targets(VAR DIR TYPE): the targets of TYPE (EXECUTABLE,
# STATIC_LIBRARY, ...) made in DIR and the folders below it, for settings
# that every program or library of a folder takes without a line of its own.
function(story_folder_targets var dir type)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(t_type ${t} TYPE)
    if(t_type STREQUAL type)
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(s IN LISTS subdirs)
    story_folder_targets(sub ${s} ${type})
    list(APPEND found ${sub})
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

function(story_test_code target)
  story_test_code_options(${target})
  if(NOT STORY_TEST_PCH)
    return()
  endif()
  if(NOT TARGET story_test_pch)
    # An executable like the tests, so that the header is compiled exactly as
    # they are compiled (position-independent executable code, same options).
    add_executable(story_test_pch ${PROJECT_SOURCE_DIR}/tests/support/pch_main.cpp)
    target_link_libraries(story_test_pch PRIVATE GTest::gtest)
    story_test_code_options(story_test_pch)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      # No build time inside the header, so that ccache can cache it and the
      # compiles that use it.
      target_compile_options(story_test_pch PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    endif()
    # GoogleTest's mocks are not used: a fifth of the header, loaded by every
    # test source for nothing.
    target_precompile_headers(story_test_pch PRIVATE
      <gtest/gtest.h> <string> <vector> <map> <memory> <functional> <filesystem>)
  endif()
  target_precompile_headers(${target} REUSE_FROM story_test_pch)
endfunction()

# story_library_pch(TARGET [HEADER...])
# story_library_pch(TARGET REUSE_FROM OTHER)
# Parses the standard headers that most sources of a large library include
# once for the whole library instead of once per source: with clang they are
# most of what a typical source of ours costs to compile. The HEADERs are the
# ones the target's sources include most: one that few of them include makes
# every source load it for nothing. Without any, the set the engine's
# libraries share. REUSE_FROM takes OTHER's header instead, for small
# libraries compiled with the same options as OTHER, where a header of their
# own would cost more than it saves. Only for clang (the sanitizer builds); gcc's
# build keeps every source parsing its own includes, so that a source relying
# on the shared header for one it forgot fails there.
set(STORY_LIBRARY_PCH ON CACHE BOOL "Precompile the common standard headers of the large libraries (clang)")
function(story_library_pch target)
  if(NOT STORY_LIBRARY_PCH OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  # No build time inside the header, so that ccache can cache the compiles.
  target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
  if("${ARGV1}" STREQUAL "REUSE_FROM")
    target_precompile_headers(${target} REUSE_FROM ${ARGV2})
    return()
  endif()
  set(headers ${ARGN})
  if(NOT headers)
    set(headers <algorithm> <atomic> <cmath> <condition_variable> <cstring> <functional> <mutex> <string>
        <unordered_map> <vector>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# story_test_environment(VAR CONFIG_DIR RUNTIME_DIR [ENV ...])
# The environment every test runs with, then the test's own entries.
function(story_test_environment var config_dir runtime_dir)
  set(${var} HOST_VIDEO=headless HOST_AUDIO=capture HOST_TEST_MODE=1
      XDG_CONFIG_HOME=${config_dir} XDG_RUNTIME_DIR=${runtime_dir}
      STORY_SOURCE_DIR=${CMAKE_SOURCE_DIR} STORY_BINARY_DIR=${CMAKE_BINARY_DIR}
      ${ARGN} PARENT_SCOPE)
endfunction()

# story_add_fuzz(NAME SOURCES ... LIBS ... [CORPUS dir] [MIN_FEATURES n] [SECONDS n])
# A libFuzzer target, built only with STORY_FUZZ (clang), run for a bounded
# time as a CTest test. The libraries it tests are instrumented for coverage
# (the fuzz build compiles them with -fsanitize=fuzzer-no-link, see the
# top CMakeLists.txt). The run prints its coverage figure and fails when the
# target reaches fewer than MIN_FEATURES (100) coverage features.
# SECONDS (1 to 8) gives a target that reaches its coverage sooner a shorter
# run: it is the target's time when STORY_FUZZ_SECONDS is 8 (CI's setting),
# and it scales with STORY_FUZZ_SECONDS (SECONDS/8 of it, rounded up), so
# that raising STORY_FUZZ_SECONDS alone still runs every target longer. A
# target without SECONDS runs the whole STORY_FUZZ_SECONDS. libFuzzer stops
# only once more whole seconds than -max_total_time have passed since it
# started, so a run fuzzes about one second past its figure (the SECONDS
# were chosen from runs made the same way).
function(story_add_fuzz name)
  cmake_parse_arguments(F "" "CORPUS;MIN_FEATURES;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT STORY_FUZZ)
    return()
  endif()
  if(NOT F_MIN_FEATURES)
    set(F_MIN_FEATURES 100)
  endif()
  set(seconds ${STORY_FUZZ_SECONDS})
  if(DEFINED F_SECONDS)
    if(NOT F_SECONDS MATCHES "^[1-8]$")
      message(FATAL_ERROR "story_add_fuzz(${name}): SECONDS must be 1 to 8, not '${F_SECONDS}'")
    endif()
    math(EXPR seconds "(${STORY_FUZZ_SECONDS} * ${F_SECONDS} + 7) / 8")
    if(seconds LESS 1)
      set(seconds 1)
    endif()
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
  # -print_funcs=0: libFuzzer would otherwise run the symbolizer for every
  # newly reached function to print its name, a log nobody reads here, and
  # that time comes out of the fuzzing budget.
  add_test(NAME ${name}
           COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/fuzz_run.sh ${name} ${F_MIN_FEATURES}
                   $<TARGET_FILE:${name}> -max_total_time=${seconds} -rss_limit_mb=2048 -timeout=10
                   -print_final_stats=0 -print_funcs=0 ${corpus_dir} ${seed_args})
  math(EXPR limit "${seconds} * 3 + 60")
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
