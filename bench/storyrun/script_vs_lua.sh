#!/usr/bin/env bash
# Runs the script-language benchmark programs in storyrun's interpreter and
# in Lua 5.4 and prints each ratio (our time / Lua's) and whether the two
# results agree (modulo 2^32), then one summary row per program (target: at
# most 3x Lua's time).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="${STORY_BINARY_DIR:?set STORY_BINARY_DIR to the build folder}/bin/bench_storyrun_script"
ours="$(HOST_VIDEO=headless HOST_AUDIO=none "$bin" --seconds)"
theirs="$(lua5.4 "$here/lua/programs.lua")"
printf '%-15s %12s %12s %8s %s\n' program storyrun lua5.4 ratio results
rows=()
while read -r name t1 r1 t2 r2; do
  ratio=$(awk -v a="$t1" -v b="$t2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  agree=$([ "$r1" = "$r2" ] && echo same || echo "DIFFER ($r1 vs $r2)")
  printf '%-15s %11.4fs %11.4fs %7sx %s\n' "$name" "$t1" "$t2" "$ratio" "$agree"
  rows+=("$(printf 'summary\tscript: %s%s\t%.4f s\tLua 5.4 %.4f s\t%s\t<= 3.0 (ours/Lua)\t%s' "$name" \
    "$([ "$r1" = "$r2" ] || echo ' (RESULTS DIFFER)')" "$t1" "$t2" "$ratio" \
    "$(awk -v r="$ratio" -v same="$([ "$r1" = "$r2" ] && echo 1 || echo 0)" 'BEGIN { print (r <= 3 && same) ? "met" : "NOT MET" }')")")
done < <(join <(echo "$ours" | sort) <(echo "$theirs" | sort))
printf '%s\n' "${rows[@]}"
