#!/usr/bin/env bash
# Builds storyrun (Release) and the demo title and runs storyrun on it: in a
# real window when a display is available, headless otherwise (it then runs
# the title once through boot() and idle(), ends by itself and writes a
# screenshot of each window, build/release/demo.png unless HOST_SCREENSHOT
# says otherwise). Arguments are passed on to storyrun after the title.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
story_install_packages $STORY_PACKAGES_BUILD

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTORY_TESTS=OFF >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target storyrun demo_title
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || [ "${HOST_VIDEO:-}" = headless ]; then
  export HOST_SCREENSHOT="${HOST_SCREENSHOT:-$PWD/$build/demo.png}"
  echo "headless: screenshots go to $HOST_SCREENSHOT"
fi
exec "$build/bin/storyrun" "$PWD/$build/examples/demo/demo.boot" "$@"
