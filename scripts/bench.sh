#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs each of them, with the comparison
# programs they measure against (lua5.4, fio, pixman, ffmpeg, sox).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
story_install_packages $STORY_PACKAGES_BUILD $STORY_PACKAGES_TEST $STORY_PACKAGES_BENCH

build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTORY_TESTS=OFF -DSTORY_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
export HOST_VIDEO=headless HOST_AUDIO=capture
for b in "$build"/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
for s in bench/*/*.sh; do
  [ -f "$s" ] || continue
  echo "== $s"
  STORY_BINARY_DIR="$PWD/$build" bash "$s"
done
