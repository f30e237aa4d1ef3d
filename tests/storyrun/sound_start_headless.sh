#!/bin/sh
# storyrun's sound at start-up: HOST_AUDIO=none is the user's choice of
# silence, and the run shows no DirectSound box; sound that was asked for and
# cannot start (SDL with an audio driver that is not there) shows it once.
# Usage: sound_start_headless.sh STORYRUN WORKDIR
set -u
bin=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir"
fail=0
for audio in none sdl; do
  HOST_AUDIO=$audio SDL_AUDIODRIVER=no-such-driver XDG_CONFIG_HOME="$dir/cfg-$audio" HOST_LOG="$dir/$audio.log" \
    "$bin" quit > "$dir/$audio.out" 2> "$dir/$audio.err"
  status=$?
  [ $status -eq 0 ] || { echo "HOST_AUDIO=$audio: storyrun ended with $status"; cat "$dir/$audio.err"; fail=1; }
  boxes=$(grep -c '^box	DirectSound Error	' "$dir/$audio.log")
  case $audio in
    none) want=0 ;;
    sdl) want=1 ;;
  esac
  if [ "$boxes" -ne $want ]; then
    echo "HOST_AUDIO=$audio: $boxes DirectSound boxes, not $want"; cat "$dir/$audio.err"; fail=1
  fi
  if [ $want -eq 0 ] && grep -q DirectSound "$dir/$audio.err"; then
    echo "HOST_AUDIO=$audio: stderr tells of a DirectSound box:"; cat "$dir/$audio.err"; fail=1
  fi
done
[ $fail -eq 0 ] && echo ok
exit $fail
