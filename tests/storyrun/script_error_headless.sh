#!/bin/sh
# A script error in a headless run: the error box keeps its text, and a line
# on stderr tells the author the script, the handler and the line (counted
# over comments and blank lines) with the error's text.
# Usage: script_error_headless.sh STORYRUN MKTITLE WORKDIR
set -u
bin=$1
mktitle=$2
dir=$3
rm -rf "$dir"
mkdir -p "$dir"
printf 'code boot()\n  global x\n  // a comment\n\n  x = 1\n  helper()\nendcode\n\ncode helper()\n  x = 1 / 0\nendcode\n' > "$dir/boot.sls"
printf 'stage 64 48\nscript 1 boot.sls\n' > "$dir/title.txt"
HOST_VIDEO=headless HOST_AUDIO=none XDG_CONFIG_HOME="$dir/cfg-mktitle" "$mktitle" "$dir/title.txt" "$dir/title.boot" ||
  exit 1
printf 'box no\n' > "$dir/input.txt"
XDG_CONFIG_HOME="$dir/cfg" HOST_INPUT="$dir/input.txt" HOST_LOG="$dir/log.txt" "$bin" "$dir/title.boot" \
  > "$dir/out.txt" 2> "$dir/err.txt"
status=$?
[ $status -eq 0 ] || { echo "storyrun ended with $status"; cat "$dir/err.txt"; exit 1; }
grep -q '^storyrun: script error in Boot Script, handler helper, line 10: [A-Z].*\.$' "$dir/err.txt" ||
  { echo "no line telling where the error stands:"; cat "$dir/err.txt"; exit 1; }
grep -q '^box	Storyloom 5.0	A scripting error has occured.  Choose\\n"Yes" to try ignoring the error, or "No"\\nto quit.  \[[^]]*\]	yes-no	no	scripted$' "$dir/log.txt" ||
  { echo "the error box is not as it was:"; cat "$dir/log.txt"; exit 1; }
echo ok
