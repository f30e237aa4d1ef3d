#!/usr/bin/env bash
# The frame update's benchmark (frame_bench.cpp) beside its Lua twin
# (lua/frame.lua): one pass of 16 walks on 5-point paths, 64 loops firing and
# re-arming and 16 crickets (8 in range). Targets: within 3x of Lua 5.4 and
# under 0.2 ms a pass.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="${STORY_BINARY_DIR:?set STORY_BINARY_DIR to the build folder}/bin/bench_storyrun_frame"
ours="$(HOST_VIDEO=headless HOST_AUDIO=none "$bin")"
theirs="$(lua5.4 "$here/lua/frame.lua")"
a=$(echo "$ours" | awk '$1 == "frame_update_16_walks_64_loops_16_crickets" { print $2 }')
b=$(echo "$theirs" | awk '$1 == "frame_update_16_walks_64_loops_16_crickets" { print $2 }')
awk -v a="$a" -v b="$b" 'BEGIN { printf "frame update (16 walks, 64 loops, 16 crickets)  storyrun %.3f ms  lua5.4 %.3f ms  ratio %.2fx (targets 3x, 0.2 ms)\n", a * 1000, b * 1000, (b > 0 ? a / b : 0) }'
awk -v a="$a" -v b="$b" 'BEGIN { r = (b > 0 ? a / b : 0); printf "summary\tworld: frame update, 16 walks + 64 loops + 16 crickets\t%.3f ms\tLua 5.4 %.3f ms\t%.2f\t<= 3.0 (ours/Lua), < 0.2 ms\t%s\n", a * 1000, b * 1000, r, (r <= 3 && a * 1000 < 0.2 ? "met" : "NOT MET") }'
