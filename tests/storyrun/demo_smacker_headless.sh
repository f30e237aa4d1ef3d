#!/bin/sh
# storyrun headless on the demo title's "Smacker movie" menu item: the movie
# fills the stage window (scaled), and afterwards the window is drawn whole
# again: the frame equals that of a run without the movie, but for the line
# the title writes about it and the spinning ball, whose turn depends on the
# frames drawn. (The stage lies at 184,142 in the frame on the default
# 1024 x 768 headless screen; the line is the seventh.)
# Usage: demo_smacker_headless.sh STORYRUN DEMO.boot PNGCMP WORKDIR
set -u
bin=$1
demo=$2
pngcmp=$3
dir=$4
rm -rf "$dir"
mkdir -p "$dir"
from=$(dirname "$demo")
[ -s "$from/demo.smk" ] || { echo "the demo has no Smacker movie"; exit 1; }
fail=0
for run in plain movie; do
  mkdir -p "$dir/$run"
  # Each run on a fresh copy: the title counts its runs in the boot file.
  cp "$demo" "$from/crew.cast" "$from/store.shop" "$from/town.sett" "$from/music.trak" "$from/demo.smk" "$dir/$run/"
  cp -r "$from/plugins" "$dir/$run/"
  if [ $run = movie ]; then
    printf 'wait 500\nmenu Demo > Smacker movie\nwait 6000\n' > "$dir/$run/input.txt"
  else
    printf 'wait 500\nwait 6000\n' > "$dir/$run/input.txt"
  fi
  XDG_CONFIG_HOME="$dir/$run/cfg" HOST_INPUT="$dir/$run/input.txt" HOST_LOG="$dir/$run/log.txt" \
    HOST_SCREENSHOT="$dir/$run.png" "$bin" "$dir/$run/demo.boot" > "$dir/$run/out.txt" 2>&1
  status=$?
  [ $status -eq 0 ] || { echo "$run: storyrun ended with $status"; cat "$dir/$run/out.txt"; fail=1; }
  if grep -q "^box" "$dir/$run/log.txt" 2>/dev/null; then echo "$run: a box was shown:"; cat "$dir/$run/log.txt"; fail=1; fi
done
[ $fail -eq 0 ] || exit 1
# The movie played: its run differs from the plain one in the line it wrote.
if "$pngcmp" "$dir/plain.png" "$dir/movie.png" 2>/dev/null; then echo "the movie run wrote no line"; exit 1; fi
# Both runs last their input's 6.5 s; the title's lines above it are drawn
# over themselves a different number of times in them (their antialiased
# edges blend darker), so they are left out as well; the movie would show
# on the rest of the stage.
"$pngcmp" "$dir/plain.png" "$dir/movie.png" --except 200 340 440 32 --except 488 546 32 32 \
    --except 200 170 580 170 ||
  { echo "the movie's last frame stays in the window"; exit 1; }
echo ok
