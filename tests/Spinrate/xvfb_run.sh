#!/usr/bin/env bash
# Runs Spinrate in a real X window on a private Xvfb server, waits for its
# window, gives it the focus and presses Esc; prints the exit status.
# Arguments: the program, its screenshot path, then its own arguments.
set -u
program=$1 screenshot=$2
shift 2
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

# -displayfd lets the server pick a free display, so parallel tests never race
# for one.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null' EXIT
read -r -t 30 -u "$fd" display || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$display"

# SDL's system libraries (D-Bus) keep allocations until exit: no leak check here.
errors=$(mktemp)
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$errors"' EXIT
HOST_VIDEO=sdl HOST_AUDIO=none SDL_AUDIODRIVER=dummy HOST_SCREENSHOT="$screenshot" \
  ASAN_OPTIONS=detect_leaks=0 "$program" "$@" 2>"$errors" &
pid=$!

# What the test saw, for a failure: the windows on the display, then the
# program's exit status and its stderr.
report() {
  echo "$1"
  echo "windows on the display:"
  for w in $(xdotool search --name '' 2>/dev/null); do
    echo "  $w $(xdotool getwindowname "$w" 2>/dev/null)"
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "the program was still running; ended it"
    kill "$pid" 2>/dev/null
  fi
  wait "$pid"
  echo "program status=$?"
  echo "program stderr:"
  cat "$errors"
}
# Poll rather than --sync: a window that goes while xdotool reads its name
# (the program may replace its first window) makes one search fail, not the run.
window=
for _ in $(seq 300); do
  window=$(xdotool search --name '^Discpace 1\.01  \(Nublib 1\.14\)$' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
if [ -z "$window" ]; then
  report "no window"
  exit 1
fi
# Without a window manager the focus change can be slow to show on a loaded
# machine: bound every wait, so a lost key fails the test instead of hanging it.
timeout 20 xdotool windowfocus --sync "$window" || xdotool windowfocus "$window"
xdotool key Escape
timeout 60 tail --pid="$pid" -f /dev/null || kill "$pid" 2>/dev/null
wait "$pid"
status=$?
echo "status=$status"
if [ "$status" -ne 0 ]; then
  echo "program stderr:"
  cat "$errors"
fi
