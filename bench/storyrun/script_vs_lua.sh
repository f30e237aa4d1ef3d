#!/usr/bin/env bash
# Runs the script-language benchmark programs in storyrun's interpreter and
# in Lua 5.4 and prints, per program, the ratio of our time to Lua's and
# whether the two results agree (modulo 2^32), then one summary row per
# program (target: at most 3x Lua's time).
#
# Each side runs in a process of its own, the program repeated enough times
# that a run lasts at least MIN_RUN seconds (default 0.2; the same count on
# both sides) after one run to warm up, timed in CPU seconds of the process.
# The two sides alternate (who goes first changing each pair), PAIRS pairs
# (default 7); the row gives the median of the pairs' ratios and their
# spread. Beside it, the ratio of instructions retired by one run of each
# (perf stat, or callgrind where the kernel gives no counters).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../common/pairs.sh"
bin="${STORY_BINARY_DIR:?set STORY_BINARY_DIR to the build folder}/bin/bench_storyrun_script"
pairs=${PAIRS:-7}
min_run=${MIN_RUN:-0.2}
export HOST_VIDEO=headless HOST_AUDIO=none

ours() { "$bin" --seconds "$1" "$2"; }
lua() { lua5.4 "$here/lua/programs.lua" "$1" "$2"; }
# The instructions of one run: two runs less one (the start-up and the
# warm-up run cancel out).
per_run_instructions() {  # COMMAND... NAME
  local a b
  a=$(bench_instructions "$@" 1); b=$(bench_instructions "$@" 2)
  [ -n "$a" ] && [ -n "$b" ] && echo $((b - a))
  return 0
}

printf '%-15s %6s %12s %12s %8s %7s %9s %s\n' program repeat storyrun lua5.4 ratio spread instr results
rows=()
for name in $("$bin" --list); do
  # The repeat count: a run of the quicker side lasts at least min_run.
  t1=$(ours "$name" 1 | awk '{ print $2 }')
  t2=$(lua "$name" 1 | awk '{ print $2 }')
  repeat=$(awk -v a="$t1" -v b="$t2" -v m="$min_run" 'BEGIN { t = a < b ? a : b; if (t <= 0) t = 1e-6; n = int(m / t) + 1; print n < 1 ? 1 : n }')
  ratios=(); s1=(); s2=(); r1=""; r2=""
  for ((i = 0; i < pairs; i++)); do
    if ((i % 2)); then
      read -r _ b r2 < <(lua "$name" "$repeat"); read -r _ a r1 < <(ours "$name" "$repeat")
    else
      read -r _ a r1 < <(ours "$name" "$repeat"); read -r _ b r2 < <(lua "$name" "$repeat")
    fi
    s1+=("$a"); s2+=("$b"); ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f", (b > 0 ? a / b : 0) }')")
  done
  a=$(bench_median "${s1[@]}"); b=$(bench_median "${s2[@]}")
  ratio=$(printf '%.2f' "$(bench_median "${ratios[@]}")"); spread=$(bench_spread "${ratios[@]}")
  i1=$(per_run_instructions "$bin" --seconds "$name"); i2=""
  [ -n "$i1" ] && i2=$(per_run_instructions lua5.4 "$here/lua/programs.lua" "$name")
  instr=$(awk -v a="${i1:-0}" -v b="${i2:-0}" 'BEGIN { if (a > 0 && b > 0) printf "%.2f", a / b; else print "-" }')
  same=$([ "$r1" = "$r2" ] && echo 1 || echo 0)
  agree=$([ "$same" = 1 ] && echo same || echo "DIFFER ($r1 vs $r2)")
  printf '%-15s %6s %11.4fs %11.4fs %7sx %7s %9s %s\n' "$name" "$repeat" "$a" "$b" "$ratio" "$spread" "$instr" "$agree"
  rows+=("$(printf 'summary\tscript: %s%s (median of %d pairs; instructions %s)\t%.4f s a run\tLua 5.4 %.4f s\t%s\t<= 3.0 (ours/Lua)\t%s\t%s' \
    "$name" "$([ "$same" = 1 ] || echo ' (RESULTS DIFFER)')" "$pairs" "$instr" "$a" "$b" "$ratio" \
    "$(awk -v r="$ratio" -v same="$same" 'BEGIN { print (r <= 3 && same) ? "met" : "NOT MET" }')" "$spread")")
done
printf '%s\n' "${rows[@]}"
