#!/bin/sh
# The author's aids on a real display: a title whose boot() pauses in the
# debugger, run with --authoring under Xvfb (SDL) and headless with the same
# input. The screenshot the SDL run presented must equal the headless
# composition pixel for pixel, and differ from a run without --authoring
# (where the console and the debugger never show).
# Usage: aids_under_xvfb.sh STORYRUN PNGCMP WORKDIR MKTITLE
set -u
bin=$1
pngcmp=$2
dir=$3
mktitle=$4
rm -rf "$dir"
mkdir -p "$dir"
printf 'code boot()\nglobal score\nscore = 7\ndebugger()\nmessage("on")\nendcode\n' > "$dir/boot.sls"
printf 'stage 320 240\nscript 1 boot.sls\n' > "$dir/title.txt"
HOST_VIDEO=headless HOST_AUDIO=none XDG_CONFIG_HOME="$dir/cfg-mktitle" "$mktitle" "$dir/title.txt" "$dir/title.boot" || exit 1
# The frame is closed while paused: the script stops (its error box is
# answered No) and the run ends with both windows still shown. A close that
# comes before the title is open ends the run at once (no debugger shown),
# so the first close waits long enough for a slow, loaded start; a second
# close later covers a machine on which it still came before the pause.
printf 'box no\nwait 5000\nclose\nwait 5000\nclose\n' > "$dir/input.txt"

HOST_VIDEO=headless HOST_AUDIO=capture XDG_CONFIG_HOME="$dir/cfg-headless" HOST_INPUT="$dir/input.txt" \
  HOST_SCREENSHOT="$dir/headless.png" timeout -k 10 240 "$bin" --authoring "$dir/title.boot" > /dev/null 2>&1
status=$?
[ $status -eq 0 ] || { echo "headless run ended with $status"; exit 1; }

HOST_VIDEO=headless HOST_AUDIO=capture XDG_CONFIG_HOME="$dir/cfg-plain" HOST_INPUT="$dir/input.txt" \
  HOST_SCREENSHOT="$dir/plain.png" timeout -k 10 240 "$bin" "$dir/title.boot" > /dev/null 2>&1
status=$?
[ $status -eq 0 ] || { echo "run without --authoring ended with $status"; exit 1; }

HOST_VIDEO=sdl HOST_AUDIO=sdl SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$dir/cfg-sdl" HOST_INPUT="$dir/input.txt" \
  HOST_SCREENSHOT="$dir/sdl.png" timeout -k 10 240 "$(dirname "$0")/../support/xvfb_exec.sh" -s "-screen 0 1024x768x24" "$bin" --authoring "$dir/title.boot" \
  > /dev/null 2>&1
status=$?
[ $status -eq 0 ] || { echo "SDL run ended with $status"; exit 1; }

"$pngcmp" "$dir/headless.png" "$dir/sdl.png" || { echo "the presented frame differs from the headless one"; exit 1; }
if "$pngcmp" "$dir/headless.png" "$dir/plain.png" 2>/dev/null; then
  echo "the console and the debugger do not show"
  exit 1
fi
echo ok
