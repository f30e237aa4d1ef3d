#!/bin/sh
# storyrun headless on a file that is not there: the note and the open
# dialog it cancels are told on stderr (not only in HOST_LOG), and the run
# ends through shutdown.
# Usage: missing_file_headless.sh STORYRUN WORKDIR
set -u
bin=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir"
XDG_CONFIG_HOME="$dir/cfg" "$bin" "$dir/nonexistent.boot" > "$dir/out.txt" 2> "$dir/err.txt"
status=$?
[ $status -eq 0 ] || { echo "storyrun ended with $status"; cat "$dir/err.txt"; exit 1; }
grep -q "^storyrun: box \"Storyloom 5.0\": \"Can't find the default bootfile.*\" -> ok (defaulted)\$" "$dir/err.txt" ||
  { echo "no line for the note:"; cat "$dir/err.txt"; exit 1; }
grep -q '^storyrun: open dialog ".*" -> cancel (defaulted)$' "$dir/err.txt" ||
  { echo "no line for the cancelled open dialog:"; cat "$dir/err.txt"; exit 1; }
echo ok
