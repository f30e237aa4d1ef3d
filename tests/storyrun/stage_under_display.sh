#!/bin/sh
# storyrun under a display (Xvfb) and headless on a title with a set: it
# opens the set (built by mktitle from the sets' fixture data), turns left
# to the next view and shows it with a wipe, then the frame is closed. Both
# runs must end with status 0; the frame the SDL run presented must equal
# the headless composition pixel for pixel.
# Usage: stage_under_display.sh STORYRUN PNGCMP WORKDIR MKTITLE SET_DATA_DIR
set -u
bin=$1
pngcmp=$2
dir=$3
mktitle=$4
data=$5
rm -rf "$dir"
mkdir -p "$dir"
HOST_VIDEO=headless HOST_AUDIO=none XDG_CONFIG_HOME="$dir/cfg-mktitle" "$mktitle" "$data/garden.txt" "$dir/garden.sett" ||
  { echo "the set was not built"; exit 1; }
printf 'code boot()\nopensetfile("garden")\nsetscene("left")\nforceupdate()\nvisualeffect(wipedown, 4)\nendcode\n' \
  > "$dir/boot.sls"
printf 'stage 640 480 16\nscript 1 boot.sls\n' > "$dir/title.txt"
HOST_VIDEO=headless HOST_AUDIO=none XDG_CONFIG_HOME="$dir/cfg-mktitle" "$mktitle" "$dir/title.txt" "$dir/title.boot" ||
  { echo "the title was not built"; exit 1; }
printf 'wait 5000\nclose\n' > "$dir/input.txt"

HOST_VIDEO=headless HOST_AUDIO=capture XDG_CONFIG_HOME="$dir/cfg-headless" HOST_INPUT="$dir/input.txt" \
  HOST_SCREENSHOT="$dir/headless.png" timeout -k 10 240 "$bin" "$dir/title.boot" > /dev/null
status=$?
[ $status -eq 0 ] || { echo "headless run ended with $status"; exit 1; }

HOST_VIDEO=sdl HOST_AUDIO=sdl SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$dir/cfg-sdl" HOST_INPUT="$dir/input.txt" \
  HOST_SCREENSHOT="$dir/sdl.png" timeout -k 10 240 "$(dirname "$0")/../support/xvfb_exec.sh" -s "-screen 0 1024x768x24" "$bin" "$dir/title.boot" > /dev/null
status=$?
[ $status -eq 0 ] || { echo "SDL run ended with $status"; exit 1; }

"$pngcmp" "$dir/headless.png" "$dir/sdl.png" || { echo "the presented frame differs from the headless one"; exit 1; }
echo ok
