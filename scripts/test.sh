#!/usr/bin/env bash
# Builds and runs the whole test suite: every test under ASan+UBSan (clang),
# every fuzz target for a bounded time, the threaded tests under TSan, and the
# unit tests once more in the configuration scripts/run.sh ships (the default
# compiler, gcc on Debian, Release), so that what users run is what is tested.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
story_install_packages $STORY_PACKAGES_BUILD $STORY_PACKAGES_TEST

jobs=$(nproc)
# Let checkouts in different folders share one compiler cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build=build/test
# Line tables are all the sanitizers' reports need (file and line of each
# frame); full debug information would double what the compiler writes.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" \
  -DSTORY_SANITIZE=ON -DSTORY_FUZZ=ON -DSTORY_TESTS=ON -DSTORY_WERROR=ON \
  -DSTORY_FUZZ_SECONDS="${STORY_FUZZ_SECONDS:-8}" >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
root=$(pwd)
cd "$build"
ctest -j "$jobs" --output-on-failure --no-tests=error
# How far each fuzz target reached, for the log: CTest keeps a passing test's
# output to its own log file.
grep -h '^fuzz coverage:' Testing/Temporary/LastTest.log || echo "no fuzz coverage lines (fuzz targets not built)"

# Every test labelled "tsan" (threaded code) once more under ThreadSanitizer,
# in a build of just those tests. The list comes from CTest, so a new
# threaded test only needs the label.
cd "$root"
CC=clang CXX=clang++ cmake -S . -B build/tsan -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" \
  -DSTORY_TSAN=ON -DSTORY_FUZZ=OFF -DSTORY_TESTS=ON -DSTORY_WERROR=ON >/dev/null
tsan_tests=$(cd build/tsan && ctest -N -L '^tsan$' | sed -n 's/^ *Test *#[0-9]*: *//p')
[ -n "$tsan_tests" ] || { echo "no test is labelled tsan" >&2; exit 1; }
cmake --build build/tsan -j "$jobs" --target $tsan_tests
cd build/tsan
TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -L '^tsan$'

# The shipped configuration: scripts/run.sh's options (its compiler too: CC
# and CXX are not passed on) plus the tests. Only what the unit tests run is
# built; the display tests, and the long soaks (label soak, random input for
# many virtual minutes), stay with the sanitizer build.
cd "$root"
shipped=build/shipped
env -u CC -u CXX cmake -S . -B "$shipped" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTORY_TESTS=ON -DSTORY_FUZZ=OFF -DSTORY_WERROR=ON >/dev/null
cmake -DBUILD="$shipped" -DLABEL='^unit$' -DEXCLUDE='^(display|xvfb|soak)$' -DOUT="$shipped/unit_targets.txt" \
  -P scripts/unit_targets.cmake
cmake --build "$shipped" -j "$jobs" --target $(cat "$shipped/unit_targets.txt")
cd "$shipped"
ctest -j "$jobs" --output-on-failure --no-tests=error -L '^unit$' -LE '^(display|xvfb|soak)$'
