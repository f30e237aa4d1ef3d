#!/bin/sh
# storyrun headless on the demo title's "Slide movie" menu item: the movie
# plays its title, goes on to its menu by the spoken cue's jump, Escape
# stops it there, and the title then tells (a note, logged) that the tour
# was not seen; status 0, one screenshot.
# Usage: demo_movie_headless.sh STORYRUN DEMO.boot WORKDIR
set -u
bin=$1
demo=$2
dir=$3
rm -rf "$dir"
mkdir -p "$dir"
from=$(dirname "$demo")
cp "$demo" "$dir/demo.boot"
cp "$from/crew.cast" "$from/store.shop" "$from/tour.move" "$from/aside.move" "$dir/"
printf 'box ok\nbox ok\nwait 500\nmenu Demo > Slide movie\nwait 3000\nkey press ESCAPE\nwait 1000\n' > "$dir/input.txt"
XDG_CONFIG_HOME="$dir/cfg" HOST_INPUT="$dir/input.txt" HOST_LOG="$dir/log.txt" \
  HOST_SCREENSHOT="$dir/shot.png" "$bin" "$dir/demo.boot" > "$dir/out.txt" 2>&1
status=$?
[ $status -eq 0 ] || { echo "storyrun ended with $status"; cat "$dir/out.txt"; exit 1; }
grep -q "click the blue box" "$dir/log.txt" || { echo "no note before the movie"; cat "$dir/log.txt"; exit 1; }
grep -q "Slide movie: the tour was not seen" "$dir/log.txt" || { echo "no note of what the movie showed"; cat "$dir/log.txt"; exit 1; }
[ "$(wc -l < "$dir/log.txt")" -eq 3 ] || { echo "not the menu line and the two notes:"; cat "$dir/log.txt"; exit 1; }
if grep -q "unanswered\|defaulted" "$dir/log.txt" "$dir/out.txt"; then echo "a box went unanswered"; cat "$dir/log.txt"; exit 1; fi
[ -s "$dir/shot.png" ] || { echo "no screenshot"; exit 1; }
echo ok
