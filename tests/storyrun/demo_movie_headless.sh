#!/bin/sh
# storyrun headless on the demo title's "Slide movie" menu item: the movie
# plays its title and goes on to its menu by the spoken cue's jump. Escape
# stops it there, and the title then tells (a note, logged) that the tour
# was not seen; status 0, one screenshot. Then the whole way: the tour of the
# transitions from the menu's blue box, the aside from the purple one, the
# green bar to the second section, whose trigger ends it: the tour was seen
# from its first transition to its last. (Clicks are in the frame's pixels,
# where the stage window lies on the default 1024 x 768 headless screen.)
# Usage: demo_movie_headless.sh STORYRUN DEMO.boot WORKDIR
set -u
bin=$1
demo=$2
dir=$3
rm -rf "$dir"
mkdir -p "$dir"
from=$(dirname "$demo")
cp "$demo" "$dir/demo.boot"
cp "$from/crew.cast" "$from/store.shop" "$from/town.sett" "$from/music.trak" "$from/tour.move" "$from/aside.move" "$dir/"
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

printf 'box ok\nbox ok\nwait 500\nmenu Demo > Slide movie\nwait 3000\nmouse click left 350 380\nwait 20000\nmouse click left 600 400\nwait 3000\nmouse click left 500 580\nwait 5000\n' > "$dir/input.txt"
rm -f "$dir/log.txt"
XDG_CONFIG_HOME="$dir/cfg" HOST_INPUT="$dir/input.txt" HOST_LOG="$dir/log.txt" "$bin" "$dir/demo.boot" > "$dir/out.txt" 2>&1
status=$?
[ $status -eq 0 ] || { echo "storyrun ended with $status (the whole way)"; cat "$dir/out.txt"; exit 1; }
grep -q "Slide movie: the tour was seen from its first transition to its last" "$dir/log.txt" ||
  { echo "the whole way did not see the tour"; cat "$dir/log.txt"; exit 1; }
echo ok
