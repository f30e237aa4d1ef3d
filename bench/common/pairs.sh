# Helpers of the shell benchmarks that compare us with a peer program in
# alternating pairs (sourced). See bench/common/summary.h for the rows.

# bench_median V... -> the median.
bench_median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# bench_spread V... -> the interquartile range over the median, in percent
# (the spread summary rows give; bench.sh marks a row above 20% unsteady).
bench_spread() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
    function q(p,   at, i) { at = p * (NR - 1) + 1; i = int(at); return i < NR ? v[i] + (v[i + 1] - v[i]) * (at - i) : v[i] }
    END { m = q(0.5); printf "%.0f%%", (m > 0 ? (q(0.75) - q(0.25)) / m * 100 : 0) }'
}

# bench_instructions COMMAND... -> instructions the command retires in user
# space: perf stat where the kernel lets it count, else callgrind (slow: keep
# the command short). Prints nothing when neither can count.
bench_instructions() {
  local out n
  if command -v perf >/dev/null; then
    out=$(perf stat -x, -e instructions:u "$@" 2>&1 >/dev/null | grep ',instructions' || true)
    n=${out%%,*}
    if [[ "$n" =~ ^[0-9]+$ ]]; then echo "$n"; return; fi
  fi
  # Callgrind gives no count for a program it could not run to its end
  # (valgrind 3.19 stops at rdtscp, which libhwy, loaded with libavcodec,
  # runs as it starts).
  if command -v valgrind >/dev/null; then
    out=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null || true)
    grep -q 'Process terminating' <<< "$out" && return 0
    n=$(sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' <<< "$out")
    [ -n "$n" ] && echo "$n"
  fi
  return 0
}
