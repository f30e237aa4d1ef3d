#!/usr/bin/env bash
# Compares Spinrate's read speed with fio reading the same way: buffered
# read() calls of 2048 bytes, front to back through the same file.
#
# 1. A file in /dev/shm, where no device plays a part, read once by each
#    side before the rounds so that both find it settled: Spinrate and fio take turns
#    (who goes first alternating), eleven runs each; the judged ratio is the
#    median of the eleven ratios of a run and its neighbour, which on a
#    loaded machine see the same load, and the row gives their spread.
#    fio reads the bytes Spinrate reads: from byte 1 (Spinrate's first byte
#    is read untimed), so every other read spans two pages for both. fio's bandwidth
#    figure counts its own bookkeeping between reads, which at 2048 bytes a
#    read from memory is about as long as the read itself; its mean latency
#    per read (submission to completion) is the figure nearest to what
#    Spinrate measures, so the target is judged on 2048 bytes / that latency.
#    That latency still holds fio's own accounting of each read, so a
#    Spinrate loop (a read and one clock reading a block) may come out
#    faster than it: the target is that Spinrate is no more than 5% slower
#    (ratio >= 0.95); faster does not count against it. fio's bandwidth is
#    printed beside it.
# 2. A file on disk (SPINRATE_BENCH_DIR, default /var/tmp), its pages dropped
#    before every run (fincore must show nothing of it resident): Spinrate,
#    dd and fio in rotating order, three runs each. Reported, not judged: the
#    device and the machine's load decide these figures.
# Prints the medians in KiB/s, the ratios and the summary rows.
set -euo pipefail
. "$(dirname "$0")/../common/pairs.sh"

bin="${STORY_BINARY_DIR:?STORY_BINARY_DIR names the build folder}/bin/Spinrate"
work="${SPINRATE_BENCH_DIR:-$(mktemp -d "${TMPDIR:-/var/tmp}/spinrate-bench.XXXXXX")}"
shm=$(mktemp -d /dev/shm/spinrate-bench.XXXXXX)
file="$work/test.dat"
report="$work/report.ini"
trap 'rm -rf "$work" "$shm"' EXIT

for tool in dd fio fincore; do
  command -v "$tool" >/dev/null || { echo "missing $tool (bash scripts/bench.sh installs it)"; exit 1; }
done
[ -x "$bin" ] || { echo "missing $bin"; exit 1; }

median() { printf '%s\n' $1 | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Each prints one speed in KiB/s for the file $1.
run_spinrate() {
  rm -f "$report"
  HOST_VIDEO=headless "$bin" "/TESTFILE=$1" /MAXTIME=30 "/REPORTFILE=$report" >/dev/null
  tr -d '\r' < "$report" | sed -n 's/^Discpace=//p'
}
run_dd() {
  # dd reports bytes and seconds on its last line of stderr.
  dd if="$1" of=/dev/null bs=2048 2>&1 >/dev/null | awk '/bytes/ {
    for (i = 1; i <= NF; i++) if ($i ~ /^s,?$/) secs = $(i - 1);
    printf "%d\n", $1 / 1024 / secs }'
}
# fio as Spinrate reads: read() (the sync engine) of 2048 bytes, buffered,
# the file's cached pages dropped at the start, from byte ${2:-0} on. Prints
# its bandwidth and 2048 bytes / its mean latency per read, both in KiB/s
# (terse format 3: field 7 is the read bandwidth, field 40 the mean total
# latency in us).
run_fio() {
  fio --name=seq --filename="$1" --offset="${2:-0}" --rw=read --bs=2048 --ioengine=sync --invalidate=1 --readonly \
      --clocksource=cpu --output-format=terse --terse-version=3 |
    awk -F';' '{ printf "%d %d\n", $7, ($40 > 0 ? 2 / ($40 / 1e6) : 0) }'
}

row() { local IFS=$'\t'; printf 'summary\t%s\n' "$*"; }

# ---- 1. /dev/shm ----
head -c $((1024 * 1024 * 1024)) /dev/urandom > "$shm/test.dat"
# One untimed run of each first: the first readers of a freshly written
# file run far slower than the later ones (the pages settle), whichever
# tool comes first.
run_spinrate "$shm/test.dat" > /dev/null
run_fio "$shm/test.dat" 1 > /dev/null
declare -a s_runs f_bw f_lat pairs
for round in 0 1 2 3 4 5 6 7 8 9 10; do
  if (( round % 2 )); then
    read -r bw lat < <(run_fio "$shm/test.dat" 1)
    s=$(run_spinrate "$shm/test.dat")
  else
    s=$(run_spinrate "$shm/test.dat")
    read -r bw lat < <(run_fio "$shm/test.dat" 1)
  fi
  echo "/dev/shm round $((round + 1)): Spinrate $s KiB/s, fio $bw KiB/s (per read: $lat KiB/s)"
  s_runs+=("$s"); f_bw+=("$bw"); f_lat+=("$lat")
  pairs+=("$(awk -v s="$s" -v l="$lat" 'BEGIN { printf "%.4f", s / l }')")
done
rm -f "$shm/test.dat"
s=$(median "${s_runs[*]}")
fb=$(median "${f_bw[*]}")
fl=$(median "${f_lat[*]}")
r=$(median "${pairs[*]}")
spread=$(bench_spread "${pairs[@]}")
echo "/dev/shm medians KiB/s: Spinrate $s, fio per read $fl, fio bandwidth $fb"
awk -v r="$r" -v s="$s" -v b="$fb" 'BEGIN {
  printf "Spinrate / fio per read, median of the pairs %.3f; Spinrate / fio bandwidth (medians) %.3f\n", r, s / b
  printf "%s: Spinrate at %.1f%% of fio per read (target: no more than 5%% slower)\n", (r >= 0.95 ? "ok" : "off target"), r * 100 }'
met=$(awk -v r="$r" 'BEGIN { print (r >= 0.95 ? "met" : "NOT MET") }')
echo "spread of the pairs' ratios: $spread"
row "Spinrate read speed, file in /dev/shm (median of 11 alternating pairs)" "$((s / 1024)) MiB/s" \
    "fio per read $((fl / 1024)) MiB/s" "$(printf '%.2f' "$r")" ">= 0.95" "$met" "$spread"
row "Spinrate read speed, file in /dev/shm, against fio's bandwidth" "$((s / 1024)) MiB/s" \
    "fio $((fb / 1024)) MiB/s" "$(awk -v s="$s" -v b="$fb" 'BEGIN { printf "%.2f", s / b }')" "-" "-"

# ---- 2. the disk, pages dropped ----
head -c $((256 * 1024 * 1024)) /dev/urandom > "$file"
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
tools=(spinrate dd fio)
declare -A results
for round in 0 1 2; do
  for k in 0 1 2; do
    tool=${tools[$(( (round + k) % 3 ))]}
    drop_pages
    speed=$("run_$tool" "$file" | awk '{ print $1 }')
    echo "disk round $((round + 1)) $tool: $speed KiB/s"
    results[$tool]="${results[$tool]:-} $speed"
  done
done
s=$(median "${results[spinrate]}")
d=$(median "${results[dd]}")
f=$(median "${results[fio]}")
echo "disk medians KiB/s: Spinrate $s, dd $d, fio $f"
awk -v s="$s" -v d="$d" -v f="$f" 'BEGIN {
  printf "Spinrate/fio %.3f, Spinrate/dd %.3f, dd/fio %.3f (reported, not judged)\n", s / f, s / d, d / f }'
row "Spinrate read speed, disk, pages dropped (median of 3)" "$((s / 1024)) MiB/s" "fio $((f / 1024)) MiB/s" \
    "$(awk -v s="$s" -v f="$f" 'BEGIN { printf "%.2f", s / f }')" "-" "-"
