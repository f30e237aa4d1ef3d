#!/usr/bin/env bash
# The frame update's benchmark (frame_bench.cpp) beside its Lua twin
# (lua/frame.lua): one pass of 16 walks on 5-point paths, 64 loops firing and
# re-arming and 16 crickets (8 in range). Targets: within 3x of Lua 5.4 and
# under 0.2 ms a pass. Each side in a process of its own times a round of
# 2,000 passes in CPU seconds after a round to warm up; the sides alternate,
# PAIRS pairs (default 7); the row gives the median of the pairs' ratios and
# their spread.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../common/pairs.sh"
bin="${STORY_BINARY_DIR:?set STORY_BINARY_DIR to the build folder}/bin/bench_storyrun_frame"
pairs=${PAIRS:-7}
key=frame_update_16_walks_64_loops_16_crickets
ours() { HOST_VIDEO=headless HOST_AUDIO=none "$bin" 2000 | awk -v k=$key '$1 == k { print $2 }'; }
lua() { lua5.4 "$here/lua/frame.lua" 2000 | awk -v k=$key '$1 == k { print $2 }'; }
ratios=(); s1=(); s2=()
for ((i = 0; i < pairs; i++)); do
  if ((i % 2)); then b=$(lua); a=$(ours); else a=$(ours); b=$(lua); fi
  s1+=("$a"); s2+=("$b"); ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f", (b > 0 ? a / b : 0) }')")
done
a=$(bench_median "${s1[@]}"); b=$(bench_median "${s2[@]}")
r=$(printf '%.2f' "$(bench_median "${ratios[@]}")"); spread=$(bench_spread "${ratios[@]}")
awk -v a="$a" -v b="$b" -v r="$r" -v s="$spread" 'BEGIN { printf "frame update (16 walks, 64 loops, 16 crickets)  storyrun %.3f ms  lua5.4 %.3f ms  ratio %.2fx, spread %s (targets 3x, 0.2 ms)\n", a * 1000, b * 1000, r, s }'
awk -v a="$a" -v b="$b" -v r="$r" -v s="$spread" -v p="$pairs" 'BEGIN { printf "summary\tworld: frame update, 16 walks + 64 loops + 16 crickets (median of %d pairs)\t%.3f ms\tLua 5.4 %.3f ms\t%.2f\t<= 3.0 (ours/Lua), < 0.2 ms\t%s\t%s\n", p, a * 1000, b * 1000, r, (r <= 3 && a * 1000 < 0.2 ? "met" : "NOT MET"), s }'
