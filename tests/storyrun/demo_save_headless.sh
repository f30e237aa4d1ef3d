#!/bin/sh
# storyrun headless on the demo title, played as a user plays it: save the
# game from the Game menu, click twice (two more balls), open the saved game
# again, and look at the next dialog's title, which is the caption the title
# set after the restore: the actors counted again are the saved two. Then a
# damaged copy of the save is opened: refused with the message, the game
# going on (the caption still tells of the world before).
# Usage: demo_save_headless.sh STORYRUN DEMO.boot SAVETOOL WORKDIR
set -u
bin=$1
demo=$2
savetool=$3
dir=$4
rm -rf "$dir"
mkdir -p "$dir"
cp "$demo" "$dir/demo.boot"
cp "$(dirname "$demo")/crew.cast" "$(dirname "$demo")/store.shop" "$(dirname "$demo")/town.sett" "$(dirname "$demo")/music.trak" "$dir/"
play() {
  XDG_CONFIG_HOME="$dir/cfg" HOST_INPUT="$dir/input.txt" HOST_LOG="$dir/log.txt" \
    "$bin" "$dir/demo.boot" --event-log "$dir/events.txt" >/dev/null 2>"$dir/stderr.txt"
}
cat > "$dir/input.txt" <<END
wait 800
menu Game > Save game
dialog ok $dir/game.save
wait 800
mouse click left 300 300
wait 400
mouse click left 350 320
wait 800
menu Game > Open saved game
dialog ok $dir/game.save
wait 800
menu Game > Open saved game
dialog cancel
wait 500
END
play || { echo "storyrun ended with $?"; cat "$dir/stderr.txt"; exit 1; }
[ -s "$dir/game.save" ] || { echo "no saved game"; exit 1; }
"$savetool" dump "$dir/game.save" | grep -q '^game	Storyloom demo$' || { echo "not the demo's saved game"; exit 1; }
grep -q '^dialog	open	Storyloom demo: Click 2 at [0-9]*, [0-9]* on [^:]*: Ball 2, 4 actors	' "$dir/log.txt" ||
  { echo "the clicks did not make two more balls"; cat "$dir/log.txt"; exit 1; }
grep -q '^dialog	open	Storyloom demo: Opened: 2 actors	' "$dir/log.txt" ||
  { echo "the saved world did not come back"; cat "$dir/log.txt"; exit 1; }
if grep -q '^box	' "$dir/log.txt"; then echo "a box was shown:"; cat "$dir/log.txt"; exit 1; fi

# A damaged copy: the actor table's record size changed.
cp "$dir/game.save" "$dir/bad.save"
"$savetool" patch "$dir/bad.save" 2 28 0301 || { echo "savetool patch failed"; exit 1; }
cat > "$dir/input.txt" <<END
wait 800
mouse click left 300 300
wait 800
menu Game > Open saved game
dialog ok $dir/bad.save
box ok
wait 800
menu Game > Open saved game
dialog cancel
wait 500
END
play || { echo "storyrun ended with $?"; cat "$dir/stderr.txt"; exit 1; }
grep -q 'This is not a valid saved game file\.' "$dir/log.txt" || { echo "the damaged save was not refused"; cat "$dir/log.txt"; exit 1; }
grep -q '^dialog	open	Storyloom demo: Opened: 3 actors	' "$dir/log.txt" ||
  { echo "the world changed after a refused save"; cat "$dir/log.txt"; exit 1; }
echo ok
