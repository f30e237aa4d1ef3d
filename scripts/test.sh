#!/usr/bin/env bash
# Builds and runs the whole test suite: every test but the benchmarks' smoke
# runs under ASan+UBSan (clang), every fuzz target for a bounded time, the
# threaded tests under TSan, and the configuration scripts/run.sh ships (the
# default compiler, gcc on Debian, Release): the whole project built there
# with gcc's warnings as errors, the end-to-end tests run once more on the
# programs it makes, so that what users run is what is tested, and the
# benchmarks' smoke runs on the build they measure.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
story_install_packages $STORY_PACKAGES_BUILD $STORY_PACKAGES_TEST

jobs=$(nproc)
# Let checkouts in different folders share one compiler cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# The compiler cache is used where it already holds compiles. On a fresh
# machine (CI's cold runs) every compile would miss, and each miss costs more
# than a third again of the compile, for nothing this run reads back; the
# build trees below still rebuild only what changed. STORY_CCACHE=ON or OFF
# decides instead.
ccache=${STORY_CCACHE:-}
if [ -z "$ccache" ]; then
  cached=$(ccache --print-stats 2>/dev/null | awk '$1 == "files_in_cache" { print $2 }')
  if [ "${cached:-0}" -gt 0 ]; then ccache=ON; else ccache=OFF; fi
fi
echo "compiler cache: $ccache"
build=build/test
# Line tables are all the sanitizers' reports need (file and line of each
# frame); full debug information would double what the compiler writes.
# The benchmarks are only checked here, for clang's warnings
# (STORY_BENCH_CHECK_ONLY): they measure the Release build, and their smoke
# runs run in the shipped configuration below.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" \
  -DSTORY_SANITIZE=ON -DSTORY_FUZZ=ON -DSTORY_TESTS=ON -DSTORY_WERROR=ON -DSTORY_BENCH_CHECK_ONLY=ON \
  -DSTORY_FUZZ_SECONDS="${STORY_FUZZ_SECONDS:-8}" -DSTORY_CCACHE="$ccache" >/dev/null
cmake --build "$build" -j "$jobs"

# A 32 MB quarantine of freed memory instead of 256 MB: a block freed is still
# held back from reuse for the next 32 MB of frees, which is where a use after
# free shows in our tests, and the game's long runs, which free and allocate
# every frame, stay in memory already touched instead of faulting in fresh
# pages for each allocation (a seventh of their time).
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:quarantine_size_mb=32
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
root=$(pwd)
cd "$build"
# One test more than there are cores: some tests spend most of their time
# waiting on the real clock (the game played under a display, the windows
# under Xvfb), and the one more keeps the cores busy meanwhile; measured on
# two cores, the whole run took a tenth less time than with one per core.
ctest -j "$((jobs + 1))" --output-on-failure --no-tests=error
# How far each fuzz target reached, for the log: CTest keeps a passing test's
# output to its own log file.
grep -h '^fuzz coverage:' Testing/Temporary/LastTest.log || echo "no fuzz coverage lines (fuzz targets not built)"

# Every test labelled "tsan" (threaded code) once more under ThreadSanitizer,
# in a build of just those tests. The list comes from CTest, so a new
# threaded test only needs the label.
cd "$root"
CC=clang CXX=clang++ cmake -S . -B build/tsan -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" \
  -DSTORY_TSAN=ON -DSTORY_FUZZ=OFF -DSTORY_TESTS=ON -DSTORY_WERROR=ON -DSTORY_CCACHE="$ccache" >/dev/null
tsan_tests=$(cd build/tsan && ctest -N -L '^tsan$' | sed -n 's/^ *Test *#[0-9]*: *//p')
[ -n "$tsan_tests" ] || { echo "no test is labelled tsan" >&2; exit 1; }
cmake --build build/tsan -j "$jobs" --target $tsan_tests
cd build/tsan
TSAN_OPTIONS=halt_on_error=1 ctest -j "$jobs" --output-on-failure -L '^tsan$'

# The shipped configuration: scripts/run.sh's options (its compiler too: CC
# and CXX are not passed on) plus the tests. Every source of the project but
# the fuzz targets (clang's) is compiled here with gcc -Wall -Wextra -Werror:
# gcc warns of things clang does not. The libraries, programs and
# tools are built as users get them; the test programs are only checked
# (STORY_TEST_CHECK_ONLY: parsed by gcc -fsyntax-only for the warnings of its
# front end, not compiled to code nor linked), except the end-to-end tests
# (label e2e), which start the programs users run (storyrun and its plug-in,
# sumquest, Spinrate, the tools, the 2D example) and run here against the gcc
# Release binaries, and the benchmarks' smoke runs (label bench), on the build
# they measure. What only gcc's code-generating passes warn of in a test (a
# missing return, an unmarked fall-through, a variable read before it is set,
# an unused function) clang reports in the sanitizer build above, which
# compiles every test. The other tests ran in the sanitizer build; the display
# tests and the soaks stay there too.
cd "$root"
shipped=build/shipped
env -u CC -u CXX cmake -S . -B "$shipped" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTORY_TESTS=ON -DSTORY_FUZZ=OFF \
  -DSTORY_WERROR=ON -DSTORY_TEST_CHECK_ONLY=ON -DSTORY_CCACHE="$ccache" >/dev/null
cmake --build "$shipped" -j "$jobs"
cd "$shipped"
ctest -j "$jobs" --output-on-failure --no-tests=error -L '^(e2e|bench)$' -LE '^(display|xvfb|soak)$'
