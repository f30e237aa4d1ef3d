#!/usr/bin/env bash
# Builds and runs the whole test suite: every test under ASan+UBSan (clang),
# and every fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
story_install_packages $STORY_PACKAGES_BUILD $STORY_PACKAGES_TEST

jobs=$(nproc)
# Let checkouts in different folders share one compiler cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build=build/test
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g" \
  -DSTORY_SANITIZE=ON -DSTORY_FUZZ=ON -DSTORY_TESTS=ON \
  -DSTORY_FUZZ_SECONDS="${STORY_FUZZ_SECONDS:-15}" >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
root=$(pwd)
cd "$build"
ctest -j "$jobs" --output-on-failure --no-tests=error

# The threaded sound tests once more under ThreadSanitizer, in a small build
# of just those tests.
cd "$root"
tsan_tests="host_audio_mixer_test storyrun_platform_wave_channels_test"
CC=clang CXX=clang++ cmake -S . -B build/tsan -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g" \
  -DSTORY_TSAN=ON -DSTORY_FUZZ=OFF -DSTORY_TESTS=ON >/dev/null
cmake --build build/tsan -j "$jobs" --target $tsan_tests
cd build/tsan
TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -R "^($(echo $tsan_tests | tr ' ' '|'))\$"
