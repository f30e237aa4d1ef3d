#!/bin/sh
# storyrun's command line as a user meets it: --help and -h print the usage
# (every switch) on stdout and exit 0 without starting a title, --version
# prints the version, and an unknown switch names itself on stderr and ends
# the run with status 64 (a wrong command line) before any title starts.
# Usage: command_line.sh STORYRUN WORKDIR
set -u
bin=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir"
export XDG_CONFIG_HOME="$dir/cfg"
for flag in --help -h; do
  out=$("$bin" $flag 2> "$dir/err.txt")
  status=$?
  [ $status -eq 0 ] || { echo "$flag ended with $status"; exit 1; }
  [ ! -s "$dir/err.txt" ] || { echo "$flag wrote to stderr:"; cat "$dir/err.txt"; exit 1; }
  for sw in --event-log --net-address --register --help --version HOST_VIDEO HOST_INPUT 'usage: storyrun'; do
    echo "$out" | grep -q -- "$sw" || { echo "$flag: the usage does not name $sw"; echo "$out"; exit 1; }
  done
done
out=$("$bin" --version)
status=$?
[ $status -eq 0 ] || { echo "--version ended with $status"; exit 1; }
echo "$out" | grep -q '^storyrun 5\.0 (Storyloom 5\.0, host ' || { echo "no version line: $out"; exit 1; }
[ "$(echo "$out" | wc -l)" -eq 1 ] || { echo "--version printed more than its line: $out"; exit 1; }
# --help wins wherever it stands, also after a title.
"$bin" "$dir/none.boot" --help | grep -q 'usage: storyrun' || { echo "--help after a file did not answer"; exit 1; }
"$bin" --evnt-log "$dir/x.txt" "$dir/none.boot" > "$dir/out.txt" 2> "$dir/err.txt"
status=$?
[ $status -eq 64 ] || { echo "an unknown switch ended with $status"; cat "$dir/err.txt"; exit 1; }
grep -q -- '--evnt-log' "$dir/err.txt" || { echo "the unknown switch is not named:"; cat "$dir/err.txt"; exit 1; }
! grep -q "box" "$dir/err.txt" || { echo "a title was started:"; cat "$dir/err.txt"; exit 1; }
# A known switch with a value it cannot take is as wrong as an unknown one.
for addr in 999.1.1.1 1.2.3 localhost; do
  "$bin" --net-address $addr "$dir/none.boot" > "$dir/out.txt" 2> "$dir/err.txt"
  status=$?
  [ $status -eq 64 ] || { echo "--net-address $addr ended with $status"; cat "$dir/err.txt"; exit 1; }
  grep -q -- "--net-address $addr" "$dir/err.txt" || { echo "the bad address is not named:"; cat "$dir/err.txt"; exit 1; }
  ! grep -q "box" "$dir/err.txt" || { echo "a title was started:"; cat "$dir/err.txt"; exit 1; }
done
echo ok
