#!/bin/sh
# storyrun headless on the demo title: the version line, a scripted click and
# key that reach the stage, status 0 at the end of the input, and one
# screenshot: the frame, with the stage window composed into it.
# Usage: demo_headless.sh STORYRUN DEMO.boot WORKDIR
set -u
bin=$1
demo=$2
dir=$3
rm -rf "$dir"
mkdir -p "$dir"
cp "$demo" "$dir/demo.boot"
# The title opens its cast and shop from its own folder.
cp "$(dirname "$demo")/crew.cast" "$(dirname "$demo")/store.shop" "$(dirname "$demo")/music.trak" "$dir/"
printf 'wait 500\nkey press A\nwait 500\nkey press B\nwait 500\n' > "$dir/input.txt"
out=$(XDG_CONFIG_HOME="$dir/cfg" HOST_INPUT="$dir/input.txt" HOST_LOG="$dir/log.txt" \
      HOST_SCREENSHOT="$dir/shot.png" "$bin" "$dir/demo.boot" --event-log "$dir/events.txt")
status=$?
[ $status -eq 0 ] || { echo "storyrun ended with $status"; exit 1; }
echo "$out" | grep -q '^storyrun 5\.0 (Storyloom 5\.0, host ' || { echo "no version line: $out"; exit 1; }
grep -q "^message	-	0,0	open \"$dir/demo.boot\"\$" "$dir/events.txt" || { echo "no open line"; cat "$dir/events.txt"; exit 1; }
[ "$(grep -c '^key-down	Runtime	' "$dir/events.txt")" -eq 2 ] || { echo "the keys did not reach the stage"; cat "$dir/events.txt"; exit 1; }
[ ! -s "$dir/log.txt" ] || { echo "a box was shown:"; cat "$dir/log.txt"; exit 1; }
[ -s "$dir/shot.png" ] && [ ! -e "$dir/shot-2.png" ] || { echo "not one screenshot of the frame"; exit 1; }
# Named relative to the working directory, the boot file still finds the
# cast and shop beside it (the run above would have shown a box otherwise).
mkdir -p "$dir/rel/title"
cp "$dir/demo.boot" "$dir/crew.cast" "$dir/store.shop" "$dir/music.trak" "$dir/rel/title/"
(cd "$dir/rel" && XDG_CONFIG_HOME="$dir/cfg" HOST_INPUT="$dir/input.txt" HOST_LOG="$dir/rel-log.txt" \
   "$bin" title/demo.boot --event-log "$dir/rel-events.txt" > /dev/null)
status=$?
[ $status -eq 0 ] || { echo "storyrun on a relative path ended with $status"; exit 1; }
[ ! -s "$dir/rel-log.txt" ] || { echo "a box was shown for a relative path:"; cat "$dir/rel-log.txt"; exit 1; }
[ "$(grep -c '^key-down	Runtime	' "$dir/rel-events.txt")" -eq 2 ] || { echo "relative path: the keys did not reach the stage"; cat "$dir/rel-events.txt"; exit 1; }
echo ok
