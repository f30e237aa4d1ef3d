#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs each of them, with the comparison
# programs they measure against (lua5.4, fio, pixman, ffmpeg, sox). Ends with
# one summary table (hot path, ours, peer, ratio, target, met or not), on
# stdout and in build/bench/summary.md. Each benchmark prints its own rows as
# lines "summary<TAB>hot path<TAB>ours<TAB>peer<TAB>ratio<TAB>target<TAB>met"
# (bench/common/summary.h); a benchmark that fails gets a row saying so.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
story_install_packages $STORY_PACKAGES_BUILD $STORY_PACKAGES_TEST $STORY_PACKAGES_BENCH

build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTORY_TESTS=OFF -DSTORY_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
export HOST_VIDEO=headless HOST_AUDIO=capture

rows="$build/summary.rows"
log="$build/bench.log"
: > "$rows"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# run NAME COMMAND...: shows the benchmark's output and keeps its rows.
run() {
  local name=$1 rc
  shift
  echo "== $name"
  set +e
  "$@" 2>&1 | tee "$log" | { grep -av $'^summary\t'; true; }
  rc=${PIPESTATUS[0]}
  set -e
  grep -a $'^summary\t' "$log" >> "$rows" || true
  if [ "$rc" -ne 0 ]; then
    echo "$name failed (exit $rc)"
    printf 'summary\t%s\tfailed (exit %s)\t-\t-\t-\tNOT RUN\n' "$name" "$rc" >> "$rows"
  fi
}

for b in "$build"/bin/bench_*; do
  [ -x "$b" ] || continue
  run "$(basename "$b")" "$b"
done
for s in bench/*/*.sh; do
  # bench/common holds helpers the benchmarks source, not benchmarks.
  [ -f "$s" ] && [ "${s#bench/common/}" = "$s" ] || continue
  run "$s" env STORY_BINARY_DIR="$PWD/$build" bash "$s"
done

# The table, as Markdown: stdout and summary.md.
{
  echo "# Benchmark summary"
  echo
  echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) cores (load average $load_before at the start," \
       "$(cut -d' ' -f1-3 /proc/loadavg) at the end), commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown)."
  echo "The machine may be shared: where a row says so, its figures are medians of alternating or interleaved runs."
  echo
  echo "Spread: of a ratio taken over pairs or repeated runs, the interquartile range of the pairs' ratios over"
  echo "their median; a row whose spread passes 20% is marked unsteady (its figure is not to be trusted)."
  echo
  echo "| hot path | ours | peer | ratio | target | met | spread |"
  echo "|---|---|---|---|---|---|---|"
  awk -F'\t' '{ spread = NF >= 8 ? $8 : "-"; met = $7
      if (spread ~ /%$/ && spread + 0 > 20) { met = met " (unsteady)"; unsteady++ }
      printf "| %s | %s | %s | %s | %s | %s | %s |\n", $2, $3, $4, $5, $6, met, spread }' "$rows"
  echo
  awk -F'\t' '$7 == "met" { m++ } $7 == "NOT MET" { n++ } $7 == "NOT RUN" { f++ }
    NF >= 8 && $8 ~ /%$/ && $8 + 0 > 20 { u++ }
    END { printf "%d met, %d not met, %d not run, %d reported without a target; %d unsteady.\n", m, n, f, NR - m - n - f, u }' "$rows"
} > "$build/summary.md"
echo
cat "$build/summary.md"
