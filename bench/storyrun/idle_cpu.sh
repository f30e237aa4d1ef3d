#!/usr/bin/env bash
# Idle CPU: storyrun on the demo title, left alone for 10 s under Xvfb with
# SDL, and storyrun in a slide movie's frame that waits for a click for
# 10 s (then Escape stops the movie), against storyrun_wait_events (one
# window, nothing but waiting for events) in the same conditions. Prints the
# CPU use of each as a share of one core and the difference; the target is
# storyrun no more than 2 points above the baseline. This is not a gate.
set -euo pipefail
build="${STORY_BINARY_DIR:?STORY_BINARY_DIR names the build folder}"
command -v xvfb-run >/dev/null || { echo "missing xvfb-run"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/idle-cpu.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf 'wait 10000\nquit\n' > "$work/input.txt"
cp "$build/examples/demo/demo.boot" "$build/examples/demo/crew.cast" "$build/examples/demo/store.shop" "$build/examples/demo/town.sett" "$work/"

# A title whose boot plays a movie that waits for a click on its one frame.
mkdir -p "$work/movie"
printf 'stage 640 480 16\nscript 1 boot.sls\n' > "$work/movie/title.txt"
printf 'code boot()\n  playmovie("wait")\nendcode\n' > "$work/movie/boot.sls"
printf 'section s\n  rect 0 0 480 640\n  flags stoppable\n  frame f\n    picture bars 203040 405060\n    hotspot 0 0 100 100 do end\n' \
  > "$work/movie/wait.txt"
HOST_VIDEO=headless HOST_AUDIO=none XDG_CONFIG_HOME="$work/cfg" "$build/bin/mktitle" "$work/movie/title.txt" "$work/movie/movie.boot"
HOST_VIDEO=headless HOST_AUDIO=none XDG_CONFIG_HOME="$work/cfg" "$build/bin/movetool" build "$work/movie/wait.txt" "$work/movie/wait.move"
printf 'wait 10000\nkey press ESCAPE\nwait 300\nquit\n' > "$work/movie_input.txt"

share() {  # command... -> CPU share of one core in percent (input script $input)
  HOST_VIDEO=sdl HOST_AUDIO=sdl SDL_AUDIODRIVER=dummy HOST_INPUT="${input:-$work/input.txt}" XDG_CONFIG_HOME="$work/cfg" \
    xvfb-run -a -s "-screen 0 1024x768x24" /usr/bin/time -f "%U %S %e" -o "$work/time.txt" "$@" > /dev/null
  awk '{ printf "%.2f", ($1 + $2) * 100 / $3 }' "$work/time.txt"
}

base=$(share "$build/bin/storyrun_wait_events")
engine=$(share "$build/bin/storyrun" "$work/demo.boot")
echo "idle CPU: storyrun $engine% of one core, waiting program $base%, difference $(awk -v a="$engine" -v b="$base" 'BEGIN { printf "%.2f", a - b }') points (target <= 2)"
printf 'summary\tstoryrun idle CPU (demo title, 10 s)\t%s%% of a core\twaiting program %s%%\t-\t<= +2 points\t%s\n' \
  "$engine" "$base" "$(awk -v a="$engine" -v b="$base" 'BEGIN { print (a - b <= 2) ? "met" : "NOT MET" }')"
movie=$(input="$work/movie_input.txt" share "$build/bin/storyrun" "$work/movie/movie.boot")
echo "idle CPU in a slide movie waiting for a click: storyrun $movie% of one core, waiting program $base%, difference $(awk -v a="$movie" -v b="$base" 'BEGIN { printf "%.2f", a - b }') points (target <= 2)"
printf 'summary\tstoryrun idle CPU (slide movie waiting for a click, 10 s)\t%s%% of a core\twaiting program %s%%\t-\t<= +2 points\t%s\n' \
  "$movie" "$base" "$(awk -v a="$movie" -v b="$base" 'BEGIN { print (a - b <= 2) ? "met" : "NOT MET" }')"
