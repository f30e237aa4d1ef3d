#!/usr/bin/env bash
# Builds storyrun (Release) and runs it on the bundled demo title: in a real
# window when a display is available, headless otherwise (it then ends by
# itself and writes a screenshot).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
story_install_packages $STORY_PACKAGES_BUILD

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTORY_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target storyrun
exec "$build/bin/storyrun" "$@"
