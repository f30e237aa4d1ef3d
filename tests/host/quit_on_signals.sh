#!/bin/sh
# SIGTERM and SIGINT end every program through its normal shutdown: storyrun
# idle on the demo (headless on the real clock, and under Xvfb), the QorCore
# 2D example while it animates, and Spinrate during a long read. Each must be
# gone within a few seconds (the programs answer in milliseconds; the bound
# is for a loaded machine). storyrun's shutdown writes the title's permanents
# back once: the boot file afterwards equals the one a run that quit by
# itself leaves.
# Usage: quit_on_signals.sh STORYRUN DEMO.boot QOR2D_DEMO QOR2D_ASSETS SPINRATE STARTOOL WORKDIR
set -u
storyrun=$1
demo=$2
qor2d=$3
assets=$4
spinrate=$5
startool=$6
dir=$7
rm -rf "$dir"
mkdir -p "$dir"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

# Starts "$@" in the background with output in $dir/$name.*, waits until
# $ready is true, sends the signal and waits (at most 10 s) for the end.
# Sets $status and $ms.
signal_run() {
  name=$1 sig=$2 ready=$3
  shift 3
  "$@" > "$dir/$name.out" 2> "$dir/$name.err" &
  pid=$!
  i=0
  until eval "$ready"; do
    i=$((i + 1))
    [ $i -le 300 ] || { echo "$name: never got ready"; cat "$dir/$name.err"; kill -9 $pid; exit 1; }
    kill -0 $pid 2> /dev/null || { echo "$name: ended before the signal"; cat "$dir/$name.err"; exit 1; }
    sleep 0.1
  done
  t0=$(date +%s%N)
  kill -$sig $pid
  i=0
  while kill -0 $pid 2> /dev/null; do
    i=$((i + 1))
    [ $i -le 1000 ] || { echo "$name: still running 10 s after SIG$sig"; kill -9 $pid; exit 1; }
    sleep 0.01
  done
  wait $pid
  status=$?
  ms=$(( ($(date +%s%N) - t0) / 1000000 ))
  echo "$name: SIG$sig, ended with $status after $ms ms"
}

# The reference: the demo run headless until its input ends.
cp "$demo" "$dir/reference.boot"
# The demo opens its cast and shop from its own folder.
cp "$(dirname "$demo")/crew.cast" "$(dirname "$demo")/store.shop" "$(dirname "$demo")/town.sett" "$(dirname "$demo")/music.trak" "$dir/"
printf 'wait 100\n' > "$dir/short.txt"
HOST_VIDEO=headless HOST_AUDIO=capture XDG_CONFIG_HOME="$dir/cfg-ref" HOST_INPUT="$dir/short.txt" "$storyrun" "$dir/reference.boot" \
  > /dev/null 2>&1 || { echo "the reference run failed"; exit 1; }
"$startool" get "$dir/reference.boot" 4 "$dir/reference.vars" > /dev/null || exit 1
"$startool" get "$demo" 4 "$dir/fresh.vars" > /dev/null || exit 1
cmp -s "$dir/reference.vars" "$dir/fresh.vars" && { echo "a run leaves the permanents as they were"; exit 1; }

printf 'wait 600000\n' > "$dir/long.txt"
check_storyrun() {
  [ $status -eq 0 ] || { echo "$1: status $status"; cat "$dir/$1.err"; exit 1; }
  grep -q 'quit$' "$dir/$1.events" || { echo "$1: the quit did not reach the engine"; cat "$dir/$1.events"; exit 1; }
  "$startool" get "$dir/$1.boot" 4 "$dir/$1.vars" > /dev/null || exit 1
  cmp -s "$dir/$1.vars" "$dir/reference.vars" || { echo "$1: the permanents were not written once"; exit 1; }
}

cp "$demo" "$dir/headless.boot"
signal_run headless TERM "grep -q '^update	Runtime' '$dir/headless.events' 2> /dev/null" \
  env HOST_VIDEO=headless HOST_AUDIO=capture HOST_CLOCK=real XDG_CONFIG_HOME="$dir/cfg-headless" HOST_INPUT="$dir/long.txt" \
  "$storyrun" "$dir/headless.boot" --event-log "$dir/headless.events"
check_storyrun headless

cp "$demo" "$dir/int.boot"
signal_run int INT "grep -q '^update	Runtime' '$dir/int.events' 2> /dev/null" \
  env HOST_VIDEO=headless HOST_AUDIO=capture HOST_CLOCK=real XDG_CONFIG_HOME="$dir/cfg-int" HOST_INPUT="$dir/long.txt" \
  "$storyrun" "$dir/int.boot" --event-log "$dir/int.events"
check_storyrun int

if command -v xvfb-run > /dev/null && command -v Xvfb > /dev/null; then
  cp "$demo" "$dir/screen.boot"
  # xvfb-run passes the signal on to nobody: the program runs in its own
  # server, started here. The server picks a free display and writes its
  # number once it takes clients; the run starts only then.
  Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp > "$dir/xvfb.display" 2> /dev/null &
  xvfb=$!
  i=0
  until grep -q '^[0-9][0-9]*$' "$dir/xvfb.display" 2> /dev/null; do
    i=$((i + 1))
    [ $i -le 300 ] || { echo "Xvfb did not start"; kill $xvfb; exit 1; }
    kill -0 $xvfb 2> /dev/null || { echo "Xvfb ended before it took clients"; exit 1; }
    sleep 0.1
  done
  display=:$(cat "$dir/xvfb.display")
  signal_run screen TERM "grep -q '^update	Runtime' '$dir/screen.events' 2> /dev/null" \
    env DISPLAY=$display HOST_VIDEO=sdl HOST_AUDIO=sdl XDG_CONFIG_HOME="$dir/cfg-screen" "$storyrun" "$dir/screen.boot" \
    --event-log "$dir/screen.events"
  kill $xvfb
  wait $xvfb 2> /dev/null
  check_storyrun screen
fi

signal_run qor2d TERM "[ -n \"\$(ls '$dir/frames' 2> /dev/null)\" ]" \
  env HOST_VIDEO=headless HOST_AUDIO=none HOST_CLOCK=real "$qor2d" "$assets" "$dir/frames"
[ $status -eq 0 ] || { echo "qor2d: status $status"; cat "$dir/qor2d.err"; exit 1; }

# A sparse file far larger than can be read in the time given.
truncate -s 64G "$dir/big.dat" || exit 1
signal_run spinrate TERM "sleep 0.5; true" env HOST_VIDEO=headless HOST_AUDIO=none "$spinrate" "/TESTFILE=$dir/big.dat" /MAXTIME=600
[ $status -eq 143 ] || { echo "spinrate: status $status (an interrupted measurement is no result)"; exit 1; }
[ ! -s "$dir/spinrate.out" ] || { echo "spinrate printed a result:"; cat "$dir/spinrate.out"; exit 1; }
rm -f "$dir/big.dat"
echo ok
