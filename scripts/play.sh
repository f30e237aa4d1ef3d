#!/usr/bin/env bash
# Plays a game of the build on its own files: `bash scripts/play.sh sumquest`
# builds sumquest (Release) with its generated asset pack and starts it with
# the pack's settings (the pack as the asset folder, OUT/save for the player
# files, a window with a caption). `--layout folders` plays the pack of loose
# files instead of pods. Other arguments are passed on to the game. Without
# a display the game runs headless and ends with its input (HOST_INPUT).
set -euo pipefail
cd "$(dirname "$0")/.."
usage() { echo "usage: bash scripts/play.sh sumquest [--layout pods|folders] [ARG...]" >&2; exit 64; }
[ $# -ge 1 ] || usage
game=$1
shift
[ "$game" = sumquest ] || { echo "play.sh: no game named '$game' (sumquest is the one)" >&2; usage; }
layout=pods
if [ "${1:-}" = --layout ]; then
  [ $# -ge 2 ] && { [ "$2" = pods ] || [ "$2" = folders ]; } || usage
  layout=$2
  shift 2
fi
. scripts/deps.sh
story_install_packages $STORY_PACKAGES_BUILD

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTORY_TESTS=OFF >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target sumquest
pack="$PWD/$build/sumquest/pack/$layout"
echo "playing on $pack (settings: $pack/config/storyloom/sumquest.settings)"
XDG_CONFIG_HOME="$pack/config" exec "$build/bin/sumquest" "$@"
