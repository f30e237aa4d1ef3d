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
cp "$(dirname "$demo")/crew.cast" "$(dirname "$demo")/store.shop" "$(dirname "$demo")/town.sett" "$(dirname "$demo")/music.trak" "$dir/"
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
# The set's keys, each with its frames: turns both ways, a key that has no
# road ahead, the lane to the garden and back, a transition, the launched
# round trip; the demo's scripts answer them all without an error box.
printf 'wait 500\nkey press RIGHT\nwait 500\nkey press LEFT\nwait 500\nkey press UP\nwait 2000\nkey press LEFT\nwait 500\nkey press UP\nwait 2000\nkey press 4\nwait 1000\nkey press LEFT\nwait 500\nkey press L\nwait 4000\nkey press A\n' > "$dir/travel.txt"
XDG_CONFIG_HOME="$dir/cfg" HOST_INPUT="$dir/travel.txt" HOST_LOG="$dir/travel-log.txt" \
  HOST_SCREENSHOT="$dir/travel.png" "$bin" "$dir/demo.boot" > /dev/null
status=$?
[ $status -eq 0 ] || { echo "the travel run ended with $status"; exit 1; }
[ ! -s "$dir/travel-log.txt" ] || { echo "a box was shown while travelling:"; cat "$dir/travel-log.txt"; exit 1; }
# The panorama node and the true-3D prop: N goes to the node by the fountain
# and back to the square, P stands the lamp in the square in 3D, N goes to
# the node again and an arrow looks round there; the set's scripts answer
# without an error box, and the screenshot shows the node with the lamp in
# view.
printf 'wait 500\nkey press N\nwait 1000\nkey press N\nwait 1000\nkey press P\nwait 500\nkey press N\nwait 1000\nkey press RIGHT\nwait 1000\n' > "$dir/node.txt"
XDG_CONFIG_HOME="$dir/cfg" HOST_INPUT="$dir/node.txt" HOST_LOG="$dir/node-log.txt" \
  HOST_SCREENSHOT="$dir/node.png" "$bin" "$dir/demo.boot" --event-log "$dir/node-events.txt" > /dev/null
status=$?
[ $status -eq 0 ] || { echo "the node run ended with $status"; exit 1; }
[ ! -s "$dir/node-log.txt" ] || { echo "a box was shown at the node or for the 3D prop:"; cat "$dir/node-log.txt"; exit 1; }
[ "$(grep -c '^key-down	Runtime	' "$dir/node-events.txt")" -eq 5 ] || { echo "node run: the keys did not reach the stage"; cat "$dir/node-events.txt"; exit 1; }
[ -s "$dir/node.png" ] || { echo "no screenshot of the node"; exit 1; }
# Named relative to the working directory, the boot file still finds the
# cast and shop beside it (the run above would have shown a box otherwise).
mkdir -p "$dir/rel/title"
cp "$dir/demo.boot" "$dir/crew.cast" "$dir/store.shop" "$dir/town.sett" "$dir/music.trak" "$dir/rel/title/"
(cd "$dir/rel" && XDG_CONFIG_HOME="$dir/cfg" HOST_INPUT="$dir/input.txt" HOST_LOG="$dir/rel-log.txt" \
   "$bin" title/demo.boot --event-log "$dir/rel-events.txt" > /dev/null)
status=$?
[ $status -eq 0 ] || { echo "storyrun on a relative path ended with $status"; exit 1; }
[ ! -s "$dir/rel-log.txt" ] || { echo "a box was shown for a relative path:"; cat "$dir/rel-log.txt"; exit 1; }
[ "$(grep -c '^key-down	Runtime	' "$dir/rel-events.txt")" -eq 2 ] || { echo "relative path: the keys did not reach the stage"; cat "$dir/rel-events.txt"; exit 1; }
echo ok
