#!/bin/sh
# The demo title's movie items when its clips are missing (a build without
# ffmpeg): each says in a note which clip is missing and why, instead of a
# script error box or a line that claims the movie played. With the clips
# (the build packages install ffmpeg) both play without a box.
# Usage: demo_clips_headless.sh STORYRUN DEMO.boot WORKDIR
set -u
bin=$1
demo=$2
dir=$3
rm -rf "$dir"
from=$(dirname "$demo")
fail=0
for run in without with; do
  mkdir -p "$dir/$run"
  cp "$demo" "$from/crew.cast" "$from/store.shop" "$from/town.sett" "$from/music.trak" "$dir/$run/"
  cp -r "$from/plugins" "$dir/$run/"
  if [ $run = with ]; then
    cp "$from/demo.mpg" "$from/demo.smk" "$dir/$run/" || { echo "the build made no clips"; exit 1; }
    printf 'wait 500\nmenu Demo > Play a movie\nwait 6000\nmenu Demo > Smacker movie\nwait 5000\n' > "$dir/$run/input.txt"
  else
    printf 'box ok\nbox ok\nwait 500\nmenu Demo > Play a movie\nwait 1000\nmenu Demo > Smacker movie\nwait 1000\n' > "$dir/$run/input.txt"
  fi
  XDG_CONFIG_HOME="$dir/$run/cfg" HOST_INPUT="$dir/$run/input.txt" HOST_LOG="$dir/$run/log.txt" \
    "$bin" "$dir/$run/demo.boot" > "$dir/$run/out.txt" 2>&1
  status=$?
  [ $status -eq 0 ] || { echo "$run: storyrun ended with $status"; cat "$dir/$run/out.txt"; fail=1; }
done
sed 's/\\n/ /g' "$dir/without/log.txt" > "$dir/without/joined.txt"
for clip in "The movie demo.mpg is missing" "The Smacker movie demo.smk is missing"; do
  grep -q "^box	.*$clip: the demo was built without ffmpeg" "$dir/without/joined.txt" ||
    { echo "without: no note \"$clip\""; cat "$dir/without/log.txt"; fail=1; }
done
[ "$(grep -c '^box' "$dir/without/log.txt")" -eq 2 ] || { echo "without: not just the two notes"; cat "$dir/without/log.txt"; fail=1; }
if grep -q '^box' "$dir/with/log.txt"; then echo "with: a box was shown"; cat "$dir/with/log.txt"; fail=1; fi
[ "$(grep -c '^menu	Demo > ' "$dir/with/log.txt")" -eq 2 ] || { echo "with: the items were not chosen"; cat "$dir/with/log.txt"; fail=1; }
[ $fail -eq 0 ] && echo ok
exit $fail
