#!/bin/sh
# storyrun under a display (Xvfb) and headless, driven by the same input
# script: it starts on a title named on the command line, a second title is
# dropped on the frame, then the frame is closed. Both runs must end with
# status 0 and log the open message of the drop (the close comes well after
# it: a newer message replaces one not yet taken); the frame the SDL run
# presented must equal the headless composition pixel for pixel.
# Usage: frame_under_display.sh STORYRUN PNGCMP WORKDIR MKTITLE
set -u
bin=$1
pngcmp=$2
dir=$3
mktitle=$4
rm -rf "$dir"
mkdir -p "$dir"
printf 'code boot()\nendcode\n' > "$dir/boot.sls"
printf 'stage 320 240\nscript 1 boot.sls\n' > "$dir/title.txt"
HOST_VIDEO=headless HOST_AUDIO=none XDG_CONFIG_HOME="$dir/cfg-mktitle" "$mktitle" "$dir/title.txt" "$dir/first.boot" || exit 1
cp "$dir/first.boot" "$dir/title.boot"
printf 'wait 3000\ndrop %s\nwait 5000\nclose\n' "$dir/title.boot" > "$dir/input.txt"
expected="message	-	0,0	open \"$dir/title.boot\""

HOST_VIDEO=headless HOST_AUDIO=capture XDG_CONFIG_HOME="$dir/cfg-headless" HOST_INPUT="$dir/input.txt" \
  HOST_SCREENSHOT="$dir/headless.png" timeout -k 10 240 "$bin" "$dir/first.boot" --event-log "$dir/headless.log" > /dev/null
status=$?
[ $status -eq 0 ] || { echo "headless run ended with $status"; exit 1; }

HOST_VIDEO=sdl HOST_AUDIO=sdl SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$dir/cfg-sdl" HOST_INPUT="$dir/input.txt" \
  HOST_SCREENSHOT="$dir/sdl.png" timeout -k 10 240 "$(dirname "$0")/../support/xvfb_exec.sh" -s "-screen 0 1024x768x24" "$bin" "$dir/first.boot" --event-log "$dir/sdl.log"
status=$?
[ $status -eq 0 ] || { echo "SDL run ended with $status"; exit 1; }

for run in headless sdl; do
  grep -qxF "$expected" "$dir/$run.log" || { echo "$run: no open line in"; cat "$dir/$run.log"; exit 1; }
  tail -n 1 "$dir/$run.log" | grep -q 'quit$' || { echo "$run: the close did not quit"; cat "$dir/$run.log"; exit 1; }
done
"$pngcmp" "$dir/headless.png" "$dir/sdl.png" || { echo "the presented frame differs from the headless one"; exit 1; }
echo ok
