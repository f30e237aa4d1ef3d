#!/bin/sh
# Launcher of the build steps of a program that a check-only build compiles
# for its warnings alone (the benchmarks with STORY_BENCH_CHECK_ONLY, the test
# programs other than the end-to-end tests with STORY_TEST_CHECK_ONLY): the
# compile command carries -fsyntax-only, so the compiler writes no object
# file, but ninja needs the one the command names (or it would compile the
# source on every build): it is left empty once the check has passed. The
# dependency file (-MD) is written as in any compile, so a header edit checks
# the sources that include it again. The arguments are the usual launcher
# (ccache, which caches such a compile's warnings and dependency file) and
# compiler command. The link step has nothing to link: its launcher is
# `true`, and its output is left empty as well.
out=
next_is_out=
for arg in "$@"; do
  if [ -n "$next_is_out" ]; then
    out=$arg
    next_is_out=
  elif [ "$arg" = -o ]; then
    next_is_out=1
  fi
done
"$@" || exit
if [ -n "$out" ]; then
  : >"$out"
fi
