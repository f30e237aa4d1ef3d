#!/bin/sh
# Makes the demo's Smacker movie: three seconds of ffmpeg's test pattern at
# 160 x 120 and 10 frames a second, in one palette of 256 colours, with a
# 660 Hz tone, encoded by smktool.
# Usage: smacker_clip.sh FFMPEG SMKTOOL WORKDIR OUT.smk
set -eu
ffmpeg=$1
smktool=$2
work=$3
out=$4
rm -rf "$work"
mkdir -p "$work"
"$ffmpeg" -nostdin -y -v error -f lavfi -i testsrc=size=160x120:rate=10:duration=3 \
  -vf palettegen=max_colors=256 "$work/palette.png"
"$ffmpeg" -nostdin -y -v error -f lavfi -i testsrc=size=160x120:rate=10:duration=3 -i "$work/palette.png" \
  -lavfi paletteuse=dither=none "$work/frame_%03d.png"
"$ffmpeg" -nostdin -y -v error -f lavfi -i sine=frequency=660:sample_rate=22050:duration=3 \
  -c:a pcm_s16le "$work/tone.wav"
"$smktool" encode --fps 10 --audio "$work/tone.wav" "$work"/frame_*.png "$out"
