#!/usr/bin/env bash
# Runs a command on a private Xvfb server and exits with the command's status.
#
#   xvfb_exec.sh [-a] [-s "SERVER ARGS"] COMMAND [ARGS...]
#
# Called as xvfb-run would be (-a is accepted and needless; -s gives the
# server's arguments, by default xvfb-run's "-screen 0 1280x1024x24"). Unlike
# xvfb-run -a, which picks a display number by looking for lock files and
# fails when a parallel test takes the same one first, the server picks a
# free display itself and reports it (-displayfd), so display tests run side
# by side never race. The server is stopped when the command ends, or when
# this script is stopped.
set -u
server_args="-screen 0 1280x1024x24"
while [ $# -gt 0 ]; do
  case $1 in
    -a) shift ;;
    -s) server_args=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: xvfb_exec.sh [-a] [-s SERVER_ARGS] COMMAND [ARGS...]" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "xvfb_exec.sh: Xvfb not found (Debian: apt-get install xvfb)" >&2; exit 2; }

errors=$(mktemp)
server=
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$errors"' EXIT
# Two servers starting at the same moment can still trip over each other's
# lock files (the loser ends at once): try again a few times, a moment apart.
# A loaded machine can take a while to start a server, but all tries
# together get 30 seconds at most: the tests run through this script have
# time limits of two minutes and more, and a server that did not start must
# fail the test with the server's own words, not use up its limit in silence.
start_limit=30
display=
attempt=0
while [ "$attempt" -lt 5 ] && [ "$SECONDS" -lt "$start_limit" ]; do
  attempt=$((attempt + 1))
  exec {fd}<> <(:)
  # shellcheck disable=SC2086 # the server's arguments are words
  Xvfb -displayfd "$fd" $server_args -nolisten tcp >/dev/null 2>"$errors" &
  server=$!
  while [ "$SECONDS" -lt "$start_limit" ]; do
    read -r -t 0.5 -u "$fd" display && break
    kill -0 "$server" 2>/dev/null || break
  done
  exec {fd}<&-
  [ -n "$display" ] && break
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  sleep "0.$((RANDOM % 5 + attempt))"
done
if [ -z "$display" ]; then
  echo "xvfb_exec.sh: Xvfb did not start within ${start_limit} s ($attempt tries); it said:" >&2
  cat "$errors" >&2
  exit 1
fi

# The command runs as a child waited for, so that a TERM or INT (a test's
# time limit) is passed on to it instead of waiting for its end. Its input
# stays this script's (a background job would read /dev/null).
DISPLAY=":$display" "$@" 0<&0 &
child=$!
trap 'kill -TERM "$child" 2>/dev/null' TERM INT
while :; do
  wait "$child"
  status=$?
  kill -0 "$child" 2>/dev/null || break
done
exit "$status"
