#!/bin/sh
# check_only.sh compile|link COMMAND...
# A build step of a program that is only checked for its warnings (the
# benchmarks with STORY_BENCH_CHECK_ONLY). "compile" runs the compiler, whose
# options include -fsyntax-only: it reports its warnings and its dependency
# file but writes no object. "link" runs nothing: there are no objects to
# link. Either way the file named by -o is then written empty, because ninja
# takes a step whose output is missing for a step still to run and would run
# it again on every build.
set -e
mode=$1
shift
out=
prev=
for arg in "$@"; do
  [ "$prev" = -o ] && out=$arg
  prev=$arg
done
[ "$mode" = link ] || "$@"
[ -z "$out" ] || : >"$out"
