#!/usr/bin/env bash
# Idle CPU: storyrun on the demo title, left alone for 10 s under Xvfb with
# SDL, against storyrun_wait_events (one window, nothing but waiting for
# events) in the same conditions. Prints the CPU use of each as a share of
# one core and the difference; the target is storyrun no more than 2 points
# above the baseline. This is not a gate.
set -euo pipefail
build="${STORY_BINARY_DIR:?STORY_BINARY_DIR names the build folder}"
command -v xvfb-run >/dev/null || { echo "missing xvfb-run"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/idle-cpu.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf 'wait 10000\nquit\n' > "$work/input.txt"
cp "$build/examples/demo/demo.boot" "$build/examples/demo/crew.cast" "$build/examples/demo/store.shop" "$work/"

share() {  # command... -> CPU share of one core in percent
  HOST_VIDEO=sdl HOST_AUDIO=sdl SDL_AUDIODRIVER=dummy HOST_INPUT="$work/input.txt" XDG_CONFIG_HOME="$work/cfg" \
    xvfb-run -a -s "-screen 0 1024x768x24" /usr/bin/time -f "%U %S %e" -o "$work/time.txt" "$@" > /dev/null
  awk '{ printf "%.2f", ($1 + $2) * 100 / $3 }' "$work/time.txt"
}

base=$(share "$build/bin/storyrun_wait_events")
engine=$(share "$build/bin/storyrun" "$work/demo.boot")
echo "idle CPU: storyrun $engine% of one core, waiting program $base%, difference $(awk -v a="$engine" -v b="$base" 'BEGIN { printf "%.2f", a - b }') points (target <= 2)"
printf 'summary\tstoryrun idle CPU (demo title, 10 s)\t%s%% of a core\twaiting program %s%%\t-\t<= +2 points\t%s\n' \
  "$engine" "$base" "$(awk -v a="$engine" -v b="$base" 'BEGIN { print (a - b <= 2) ? "met" : "NOT MET" }')"
