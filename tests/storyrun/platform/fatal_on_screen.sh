#!/bin/sh
# A fatal stop on screen (SDL under Xvfb) on each kind of thread: the error
# box is answered (Return on the window captioned "Error", when the box
# could be shown) and the process must then end with status 1 in a bounded
# time. Runs inside xvfb-run.
# Usage: fatal_on_screen.sh PROBE WORKDIR
set -u
probe=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir"
failed=0
for kind in main event mixer reader plain; do
  for clock in real virtual; do
    HOST_VIDEO=sdl HOST_AUDIO=capture HOST_CLOCK=$clock SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 \
      HOST_LOG="$dir/$kind-$clock.log" "$probe" $kind > "$dir/$kind-$clock.out" 2>&1 &
    pid=$!
    # Up to 60 s for the box (a loaded machine), then up to 60 s to end.
    i=0
    while kill -0 $pid 2>/dev/null && [ $i -lt 600 ]; do
      w=$(xdotool search --name '^Error$' 2>/dev/null | head -n 1)
      if [ -n "$w" ]; then
        xdotool key --window "$w" Return 2>/dev/null
        break
      fi
      sleep 0.1
      i=$((i + 1))
    done
    i=0
    while kill -0 $pid 2>/dev/null && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
    if kill -0 $pid 2>/dev/null; then
      echo "$kind thread, $clock clock: still running after the box"
      kill -9 $pid
      failed=1
    fi
    wait $pid
    status=$?
    if [ $status -ne 1 ]; then
      echo "$kind thread, $clock clock: ended with status $status"
      cat "$dir/$kind-$clock.out"
      failed=1
    fi
    grep -q 'Error message:' "$dir/$kind-$clock.out" || { echo "$kind/$clock: no fatal text"; failed=1; }
  done
done
[ $failed -eq 0 ] && echo ok
exit $failed
