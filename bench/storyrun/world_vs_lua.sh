#!/usr/bin/env bash
# The world objects' benchmark (world_bench.cpp) beside its Lua twin: the
# ratio of sendtoactor to Lua's calls through an __index chain (target:
# within 4x), and the time of one frame update of 150 actors and 49 props
# (target: under 0.5 ms).
#
# The sends: each side in a process of its own, COUNT calls a round (enough
# that Lua's round lasts at least MIN_RUN seconds, default 0.2; the same
# count on both sides), timed in CPU seconds after a round to warm up; the
# sides alternate, PAIRS pairs (default 7); the row gives the median of the
# pairs' ratios, their spread and the ratio of instructions retired.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../common/pairs.sh"
bin="${STORY_BINARY_DIR:?set STORY_BINARY_DIR to the build folder}/bin/bench_storyrun_world"
pairs=${PAIRS:-7}
min_run=${MIN_RUN:-0.2}
export HOST_VIDEO=headless HOST_AUDIO=none

ours() { "$bin" sends "$1"; }
lua() { lua5.4 "$here/lua/world.lua" "$1"; }
t=$(lua 100000 | awk '{ print $2 }')
count=$(awk -v t="$t" -v m="$min_run" 'BEGIN { if (t <= 0) t = 1e-4; n = int(m / t * 100000 / 10000 + 1) * 10000; print n }')
ratios=(); s1=(); s2=()
for ((i = 0; i < pairs; i++)); do
  if ((i % 2)); then
    b=$(lua "$count" | awk '{ print $2 }'); a=$(ours "$count" | awk '{ print $2 }')
  else
    a=$(ours "$count" | awk '{ print $2 }'); b=$(lua "$count" | awk '{ print $2 }')
  fi
  s1+=("$a"); s2+=("$b"); ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f", (b > 0 ? a / b : 0) }')")
done
a=$(bench_median "${s1[@]}"); b=$(bench_median "${s2[@]}")
plain=$("$bin" calls "$count" | awk '{ print $2 }')
ratio=$(printf '%.2f' "$(bench_median "${ratios[@]}")"); spread=$(bench_spread "${ratios[@]}")
# Instructions of 100,000 calls: a run of 200,000 less a run of 100,000
# (the start-up cancels out).
i1a=$(bench_instructions "$bin" sends 100000); i1b=$(bench_instructions "$bin" sends 200000)
i2a=""; i2b=""
if [ -n "$i1a" ] && [ -n "$i1b" ]; then
  i2a=$(bench_instructions lua5.4 "$here/lua/world.lua" 100000); i2b=$(bench_instructions lua5.4 "$here/lua/world.lua" 200000)
fi
instr=$(awk -v a="${i1a:-0}" -v b="${i1b:-0}" -v c="${i2a:-0}" -v d="${i2b:-0}" 'BEGIN { if (b > a && d > c) printf "%.2f", (b - a) / (d - c); else print "-" }')

frame=$(HOST_VIDEO=headless HOST_AUDIO=none "$bin" frames | awk '$1 == "frame_update_150_actors_49_props" { print $2 }')
echo "sendtoactor x$count  storyrun $(printf '%.4f' "$a")s  lua5.4 $(printf '%.4f' "$b")s  ratio ${ratio}x (median of $pairs pairs, spread $spread; instructions ${instr}x; target 4x)"
awk -v p="$plain" -v b="$b" 'BEGIN { printf "  (the same loop calling a handler of its own script: %.4fs, %.2fx Lua)\n", p, (b > 0 ? p / b : 0) }'
awk -v f="$frame" 'BEGIN { printf "frame update, 150 actors + 49 props  %.3f ms (target 0.5 ms)\n", f * 1000 }'
# The rows of bench.sh's summary table.
printf 'summary\tworld: sendtoactor to a cast handler, 100 actors (%d a run, median of %d pairs; instructions %s)\t%.4f s\tLua 5.4 __index chain %.4f s\t%s\t<= 4.0 (ours/Lua)\t%s\t%s\n' \
  "$count" "$pairs" "$instr" "$a" "$b" "$ratio" "$(awk -v r="$ratio" 'BEGIN { print (r <= 4 ? "met" : "NOT MET") }')" "$spread"
awk -v f="$frame" 'BEGIN { printf "summary\tworld: frame update, 150 actors + 49 props\t%.3f ms\t-\t-\t< 0.5 ms\t%s\n", f * 1000, (f * 1000 < 0.5 ? "met" : "NOT MET") }'
