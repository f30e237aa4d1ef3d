#!/bin/sh
# SIGTERM and SIGINT end a headless storyrun while a box or the open dialog
# is up, as they do when it is idle: the box or dialog ends with the answer
# that ends the operation, none is shown after it, and the run ends through
# its shutdown (status 0), writing the title's permanents as Quit does. The
# input script holds the box or dialog (on the real clock) far longer than
# the test waits, so only the signal can end it.
# Usage: signal_during_box.sh STORYRUN MKTITLE WORKDIR
set -u
bin=$1
mktitle=$2
dir=$3
rm -rf "$dir"
mkdir -p "$dir"
fail=0

# A title whose boot() keeps a permanent and then fails (a cast that is not
# there): the error box comes up with the permanent set.
printf 'code boot()\n  permanent marker\n  marker = 4242\n  opencastfile("nowhere")\nendcode\n' > "$dir/boot.sls"
printf 'stage 64 48\nscript 1 boot.sls\n' > "$dir/title.txt"
HOST_VIDEO=headless HOST_AUDIO=none XDG_CONFIG_HOME="$dir/cfg-mktitle" "$mktitle" "$dir/title.txt" "$dir/title.boot" ||
  exit 1
# The name stands in the script's source and its tokens; the permanents
# written at closing hold it once more.
names_before=$(grep -ao marker "$dir/title.boot" | wc -l)

# run NAME SIGNAL INPUT [storyrun arguments...]: starts storyrun, waits until
# stderr tells that the box or dialog is held, sends the signal and waits for
# the end (at most 2 minutes, far less than the hold).
run() {
  name=$1 sig=$2 input=$3
  shift 3
  printf "$input" > "$dir/$name.in"
  HOST_VIDEO=headless HOST_AUDIO=none HOST_CLOCK=real XDG_CONFIG_HOME="$dir/cfg-$name" HOST_INPUT="$dir/$name.in" \
    HOST_LOG="$dir/$name.log" "$bin" "$@" > "$dir/$name.out" 2> "$dir/$name.err" &
  pid=$!
  n=0
  until grep -q ' held (' "$dir/$name.err" 2>/dev/null; do
    n=$((n + 1))
    if [ $n -gt 1200 ] || ! kill -0 $pid 2>/dev/null; then
      echo "$name: nothing was held"; cat "$dir/$name.err"; kill -KILL $pid 2>/dev/null; fail=1; return
    fi
    sleep 0.1
  done
  kill -$sig $pid
  n=0
  while kill -0 $pid 2>/dev/null; do
    n=$((n + 1))
    if [ $n -gt 1200 ]; then
      echo "$name: SIG$sig did not end the run"; cat "$dir/$name.err"; kill -KILL $pid; fail=1; return
    fi
    sleep 0.1
  done
  wait $pid
  status=$?
  [ $status -eq 0 ] || { echo "$name: storyrun ended with $status"; cat "$dir/$name.err"; fail=1; }
}

# The note before the open dialog, held; SIGTERM: the note ends, and the
# dialog after it is not shown.
run note TERM 'hold 600000\n'
grep -q '^box	Storyloom 5.0	.*	ok	quit$' "$dir/note.log" || { echo "note: the box did not end by the quit"; cat "$dir/note.log"; fail=1; }
grep -q '^dialog	open	.*	cancel	quit\(	.*\)\{0,1\}$' "$dir/note.log" || { echo "note: the dialog was shown"; cat "$dir/note.log"; fail=1; }
# The open dialog, held (the note before it takes no hold); SIGINT.
run dialog INT 'hold 0\nhold 600000\nbox ok\n'
grep -q '^dialog	open	.*	cancel	quit\(	.*\)\{0,1\}$' "$dir/dialog.log" || { echo "dialog: not ended by the quit"; cat "$dir/dialog.log"; fail=1; }
# The error box of a title, held; SIGTERM: the box takes No and the title
# closes as on Quit, writing its permanent into the boot file.
run title TERM 'hold 600000\n' "$dir/title.boot"
grep -q '^box	Storyloom 5.0	A scripting error.*	no	quit$' "$dir/title.log" ||
  { echo "title: the error box did not end by the quit"; cat "$dir/title.log"; fail=1; }
[ "$(grep -ao marker "$dir/title.boot" | wc -l)" -gt "$names_before" ] || { echo "title: the permanent was not written"; fail=1; }
[ $fail -eq 0 ] && echo ok
exit $fail
