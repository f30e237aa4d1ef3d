#!/usr/bin/env bash
# Idle CPU under Xvfb with SDL: storyrun left alone on three titles, each
# against storyrun_wait_events (one window, nothing but waiting for events)
# measured beside it:
#   - an empty title (a boot script whose boot() does nothing),
#   - the demo title, whole (reported, not judged: its music plays and its
#     idle() redraws every tick),
#   - a slide movie's frame that waits for a click.
# Each program is started, left to settle (its start-up is not idle time),
# then its CPU time (user + system, all threads, from /proc/PID/stat) is read
# over a window of IDLE_SECONDS (default 6); storyrun and the waiting program
# take turns, PAIRS (default 3) pairs a title, and the row gives the medians
# and the median of the pairs' differences, in points of one core. Target:
# storyrun no more than 1 point above the waiting program.
set -euo pipefail
build="${STORY_BINARY_DIR:?STORY_BINARY_DIR names the build folder}"
pairs=${PAIRS:-3}
window=${IDLE_SECONDS:-6}
settle=${IDLE_SETTLE:-2}

if [ "${1:-}" != --inside ]; then
  command -v xvfb-run >/dev/null || { echo "missing xvfb-run"; exit 1; }
  work=$(mktemp -d "${TMPDIR:-/tmp}/idle-cpu.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  # The whole demo title (its movies, sounds, puppets and plug-ins too), as a
  # user runs it; CMake's own files stay behind.
  mkdir -p "$work/demo"
  for f in "$build"/examples/demo/*; do
    case "${f##*/}" in CMakeFiles|*.cmake|CTestTestfile.cmake) continue ;; esac
    cp -r "$f" "$work/demo/"
  done
  # The empty title.
  mkdir -p "$work/empty"
  printf 'stage 640 480 16\nscript 1 boot.sls\n' > "$work/empty/title.txt"
  printf 'code boot()\nendcode\n' > "$work/empty/boot.sls"
  HOST_VIDEO=headless HOST_AUDIO=none XDG_CONFIG_HOME="$work/cfg" "$build/bin/mktitle" "$work/empty/title.txt" "$work/empty/empty.boot"
  # A title whose boot plays a movie that waits for a click on its one frame.
  mkdir -p "$work/movie"
  printf 'stage 640 480 16\nscript 1 boot.sls\n' > "$work/movie/title.txt"
  printf 'code boot()\n  playmovie("wait")\nendcode\n' > "$work/movie/boot.sls"
  printf 'section s\n  rect 0 0 480 640\n  flags stoppable\n  frame f\n    picture bars 203040 405060\n    hotspot 0 0 100 100 do end\n' \
    > "$work/movie/wait.txt"
  HOST_VIDEO=headless HOST_AUDIO=none XDG_CONFIG_HOME="$work/cfg" "$build/bin/mktitle" "$work/movie/title.txt" "$work/movie/movie.boot"
  HOST_VIDEO=headless HOST_AUDIO=none XDG_CONFIG_HOME="$work/cfg" "$build/bin/movetool" build "$work/movie/wait.txt" "$work/movie/wait.move"
  # Each program quits by itself long after its window is over.
  printf 'wait %d\nquit\n' $(( (window + settle + 20) * 1000 )) > "$work/input.txt"
  WORK="$work" xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --inside
  exit
fi

work=${WORK:?}
hz=$(getconf CLK_TCK)

# cpu_points COMMAND... -> the program's CPU share of one core over the
# window, in percent, after it settled.
cpu_points() {
  HOST_VIDEO=sdl HOST_AUDIO=sdl SDL_AUDIODRIVER=dummy HOST_INPUT="$work/input.txt" XDG_CONFIG_HOME="$work/cfg" \
    "$@" > /dev/null 2>&1 &
  local pid=$! a b t0 t1
  sleep "$settle"
  [ -r "/proc/$pid/stat" ] || { echo "program ended early: $*" >&2; echo -1; return; }
  a=$(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat")
  t0=$(date +%s.%N)
  sleep "$window"
  b=$(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat")
  t1=$(date +%s.%N)
  # The program is ours: ended by its id, forced if it lingers (a movie
  # may hold the quit).
  kill "$pid" 2>/dev/null || true
  for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v a="$a" -v b="$b" -v t0="$t0" -v t1="$t1" -v hz="$hz" 'BEGIN { printf "%.2f", (b - a) / hz * 100 / (t1 - t0) }'
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

measure() {  # ROW-NAME BOOT-FILE [judged|reported]
  local name=$1 boot=$2 judged=${3:-judged} base ours i
  local -a bases=() ourss=() diffs=()
  for ((i = 0; i < pairs; i++)); do
    if ((i % 2)); then
      ours=$(cpu_points "$build/bin/storyrun" "$boot"); base=$(cpu_points "$build/bin/storyrun_wait_events")
    else
      base=$(cpu_points "$build/bin/storyrun_wait_events"); ours=$(cpu_points "$build/bin/storyrun" "$boot")
    fi
    echo "  $name, pair $((i + 1)): storyrun $ours%, waiting program $base%"
    bases+=("$base"); ourss+=("$ours"); diffs+=("$(awk -v a="$ours" -v b="$base" 'BEGIN { printf "%.2f", a - b }')")
  done
  local mb mo md lo hi
  mb=$(median "${bases[@]}"); mo=$(median "${ourss[@]}"); md=$(median "${diffs[@]}")
  lo=$(printf '%s\n' "${diffs[@]}" | sort -g | head -1); hi=$(printf '%s\n' "${diffs[@]}" | sort -g | tail -1)
  echo "idle CPU, $name: storyrun $mo% of one core, waiting program $mb%, difference $md points (pairs $lo to $hi; target <= +1)"
  local target='<= +1 point' met
  met=$(awk -v d="$md" 'BEGIN { print (d <= 1) ? "met" : "NOT MET" }')
  if [ "$judged" = reported ]; then target=-; met=-; fi
  printf 'summary\tstoryrun idle CPU (%s, %d pairs of %d s)\t%s%% of a core\twaiting program %s%%\t%+.2f points\t%s\t%s\t%s to %s points\n' \
    "$name" "$pairs" "$window" "$mo" "$mb" "$md" "$target" "$met" "$lo" "$hi"
}

measure "empty title" "$work/empty/empty.boot"
# The demo is not idle: its theme music plays and its idle() redraws the
# stage's lines every tick, so its figure is reported, not judged.
measure "demo title, music playing" "$work/demo/demo.boot" reported
measure "slide movie waiting for a click" "$work/movie/movie.boot"
