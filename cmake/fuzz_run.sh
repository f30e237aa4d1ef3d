#!/bin/sh
# Runs one libFuzzer target for its bounded time and reports how much of the
# code it reached: the final coverage line (cov: edges, ft: features) goes to
# the log, and a target that reaches fewer than MIN features from its seed
# corpus fails, so that a target blind to the code under test cannot pass.
# Usage: fuzz_run.sh NAME MIN FUZZER ARGS...
set -u
name=$1
min=$2
shift 2
out=$(mktemp)
"$@" > "$out" 2>&1
status=$?
# The last status line of libFuzzer: "#N <WHAT> cov: E ft: F corp: ...".
line=$(grep -E '^#[0-9]+[[:space:]].*cov: [0-9]+ ft: [0-9]+' "$out" | tail -n 1)
if [ $status -ne 0 ]; then
  cat "$out"
  rm -f "$out"
  echo "fuzz $name: the fuzzer failed (status $status)"
  exit 1
fi
rm -f "$out"
cov=$(echo "$line" | sed -n 's/.*cov: \([0-9]*\).*/\1/p')
ft=$(echo "$line" | sed -n 's/.*ft: \([0-9]*\).*/\1/p')
if [ -z "$ft" ]; then
  echo "fuzz $name: no coverage line in the fuzzer's output"
  exit 1
fi
echo "fuzz coverage: $name: $cov edges, $ft features"
if [ "$ft" -lt "$min" ]; then
  echo "fuzz $name: reached only $ft coverage features (at least $min expected): it does not reach the code it tests"
  exit 1
fi
exit 0
