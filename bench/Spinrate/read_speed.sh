#!/usr/bin/env bash
# Compares Spinrate's read speed with dd and fio on the same cold file.
# A 256 MiB file of random data is read by each tool three times, in rotating
# order; before every run the file is synced and its pages dropped, and
# fincore must show nothing of it resident. Prints the medians in KiB/s and
# their ratios. The target is Spinrate within 5% of fio; this is not a gate.
set -euo pipefail

bin="${STORY_BINARY_DIR:?STORY_BINARY_DIR names the build folder}/bin/Spinrate"
work="${SPINRATE_BENCH_DIR:-$(mktemp -d "${TMPDIR:-/var/tmp}/spinrate-bench.XXXXXX")}"
file="$work/test.dat"
report="$work/report.ini"
trap 'rm -rf "$work"' EXIT

for tool in dd fio fincore; do
  command -v "$tool" >/dev/null || { echo "missing $tool (bash scripts/bench.sh installs it)"; exit 1; }
done
[ -x "$bin" ] || { echo "missing $bin"; exit 1; }

head -c $((256 * 1024 * 1024)) /dev/urandom > "$file"
size=$(stat -c %s "$file")

drop_pages() {
  sync "$file"
  dd if="$file" iflag=nocache count=0 status=none
  local resident
  resident=$(fincore --bytes --noheadings --output RES "$file" | tr -d ' ')
  if [ "$resident" != "0" ]; then
    echo "pages of $file stay resident ($resident bytes): the file system keeps them (tmpfs?)" >&2
    echo "set SPINRATE_BENCH_DIR to a folder on a disk" >&2
    exit 1
  fi
}

# Each prints one speed in KiB/s.
run_spinrate() {
  rm -f "$report"
  HOST_VIDEO=headless "$bin" "/TESTFILE=$file" /MAXTIME=5 "/REPORTFILE=$report" >/dev/null
  tr -d '\r' < "$report" | sed -n 's/^Discpace=//p'
}
run_dd() {
  # dd reports bytes and seconds on its last line of stderr.
  dd if="$file" of=/dev/null bs=2048 2>&1 >/dev/null | awk '/bytes/ {
    for (i = 1; i <= NF; i++) if ($i ~ /^s,?$/) secs = $(i - 1);
    printf "%d\n", $1 / 1024 / secs }'
}
run_fio() {
  fio --name=seq --filename="$file" --rw=read --bs=2048 --ioengine=psync --invalidate=1 \
      --readonly --size="$size" --output-format=terse --terse-version=3 | awk -F';' '{ print $7 }'
}

tools=(spinrate dd fio)
declare -A results
for round in 0 1 2; do
  for k in 0 1 2; do
    tool=${tools[$(( (round + k) % 3 ))]}
    drop_pages
    speed=$("run_$tool")
    echo "round $((round + 1)) $tool: $speed KiB/s"
    results[$tool]="${results[$tool]:-} $speed"
  done
done

median() { printf '%s\n' $1 | sort -n | sed -n 2p; }
s=$(median "${results[spinrate]}")
d=$(median "${results[dd]}")
f=$(median "${results[fio]}")
echo "median KiB/s: Spinrate $s, dd $d, fio $f"
awk -v s="$s" -v d="$d" -v f="$f" 'BEGIN {
  printf "Spinrate/fio %.3f, Spinrate/dd %.3f, dd/fio %.3f\n", s / f, s / d, d / f
  diff = (s - f) / f; if (diff < 0) diff = -diff
  printf "%s: Spinrate within %.1f%% of fio (target 5%%)\n", diff <= 0.05 ? "ok" : "off target", diff * 100 }'
