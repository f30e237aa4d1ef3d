#!/bin/sh
# storyrun headless on boot files it cannot open: the note and the open
# dialog it cancels are told on stderr (not only in HOST_LOG), and the run
# ends through shutdown. Without a named file the default bootfile.boot is
# looked for (and the run, which played nothing it was asked for, ends with
# 0); a named file that is missing, a folder, not a boot file or not
# readable is named in the note with the reason, and the run ends with 1.
# Usage: missing_file_headless.sh STORYRUN WORKDIR
set -u
bin=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir"
chmod 777 "$dir"
fail=0

# run NAME EXPECTED-STATUS PATTERN [storyrun arguments...]: PATTERN must match
# the note's line on stderr, both without blanks (the note is wrapped into
# lines, and a long path may be cut anywhere).
run() {
  name=$1 want=$2 pattern=$3
  shift 3
  XDG_CONFIG_HOME="$dir/cfg-$name" $as "$bin" "$@" > "$dir/$name.out" 2> "$dir/$name.err"
  status=$?
  if [ $status -ne "$want" ]; then
    echo "$name: storyrun ended with $status, not $want"; cat "$dir/$name.err"; fail=1
  fi
  sed 's/\\n//g; s/ //g' "$dir/$name.err" > "$dir/$name.joined"
  squeezed=$(printf '%s' "$pattern" | tr -d ' ')
  if ! grep -q "^storyrun:box\"Storyloom5.0\":\"$squeezed\"->ok(defaulted)\$" "$dir/$name.joined"; then
    echo "$name: no note matching: $pattern"; cat "$dir/$name.err"; fail=1
  fi
  if ! grep -q '^storyrun: open dialog ".*" -> cancel (defaulted)$' "$dir/$name.err"; then
    echo "$name: no line for the cancelled open dialog:"; cat "$dir/$name.err"; fail=1
  fi
}

as=""
run default 0 "Can't find the default bootfile\. Please *locate the bootfile you want to open:"
run missing 1 "Can't open the bootfile *\"$dir/nonexistent\.boot\": there is no such *file\. Please *locate.*" \
  "$dir/nonexistent.boot"
mkdir "$dir/x.boot"
run folder 1 "Can't open the bootfile *\"$dir/x\.boot\": it is a folder\. *Please *locate.*" "$dir/x.boot"
echo "not a star file" > "$dir/junk.boot"
run junk 1 "The bootfile isn't valid: *\"$dir/junk\.boot\": it is not a *Storyloom boot file\. Please choose *another.*" \
  "$dir/junk.boot"
# A file without read permission: as root every file is readable, so the run
# is made as nobody there.
echo "boot" > "$dir/locked.boot"
chmod 000 "$dir/locked.boot"
if [ "$(id -u)" -eq 0 ]; then
  if command -v setpriv > /dev/null && id nobody > /dev/null 2>&1; then
    chown nobody "$dir/locked.boot"
    as="setpriv --reuid=nobody --regid=$(id -g nobody) --clear-groups"
  else
    as=skip
  fi
fi
if [ "$as" != skip ]; then
  run locked 1 "Can't open the bootfile *\"$dir/locked\.boot\": you may not *read it\. Please choose *another.*" \
    "$dir/locked.boot"
else
  echo "(no way to run as another user: the unreadable file is not tried)"
fi
[ $fail -eq 0 ] && echo ok
exit $fail
