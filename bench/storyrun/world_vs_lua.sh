#!/usr/bin/env bash
# The world objects' benchmark (world_bench.cpp) beside its Lua twin: the
# ratio of 100,000 sendtoactor to Lua's calls through an __index chain
# (target: within 4x), and the time of one frame update of 150 actors and 49
# props (target: under 0.5 ms).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="${STORY_BINARY_DIR:?set STORY_BINARY_DIR to the build folder}/bin/bench_storyrun_world"
ours="$(HOST_VIDEO=headless HOST_AUDIO=none "$bin")"
theirs="$(lua5.4 "$here/lua/world.lua")"
t1=$(echo "$ours" | awk '$1 == "sendtoactor_100000" { print $2 }')
t2=$(echo "$theirs" | awk '$1 == "sendtoactor_100000" { print $2 }')
plain=$(echo "$ours" | awk '$1 == "plain_call_100000" { print $2 }')
frame=$(echo "$ours" | awk '$1 == "frame_update_150_actors_49_props" { print $2 }')
awk -v a="$t1" -v b="$t2" 'BEGIN { printf "sendtoactor x100000  storyrun %.4fs  lua5.4 %.4fs  ratio %.2fx (target 4x)\n", a, b, (b > 0 ? a / b : 0) }'
awk -v p="$plain" -v b="$t2" 'BEGIN { printf "  (the same loop calling a handler of its own script: %.4fs, %.2fx Lua)\n", p, (b > 0 ? p / b : 0) }'
awk -v f="$frame" 'BEGIN { printf "frame update, 150 actors + 49 props  %.3f ms (target 0.5 ms)\n", f * 1000 }'
# The rows of bench.sh's summary table.
awk -v a="$t1" -v b="$t2" 'BEGIN { r = (b > 0 ? a / b : 0); printf "summary\tworld: 100,000 sendtoactor to a cast handler, 100 actors\t%.4f s\tLua 5.4 __index chain %.4f s\t%.2f\t<= 4.0 (ours/Lua)\t%s\n", a, b, r, (r <= 4 ? "met" : "NOT MET") }'
awk -v f="$frame" 'BEGIN { printf "summary\tworld: frame update, 150 actors + 49 props\t%.3f ms\t-\t-\t< 0.5 ms\t%s\n", f * 1000, (f * 1000 < 0.5 ? "met" : "NOT MET") }'
