#!/bin/sh
# mktitle checks every script as the engine will read it and refuses one
# that cannot run, naming FILE:LINE and the reason, and writes nothing; the
# shapes that are right (calls of statements with their own words, setters,
# handlers, arrays, nested blocks, comments) pass.
# Usage: script_check.sh MKTITLE WORKDIR
set -u
mktitle=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir"
export HOST_VIDEO=headless HOST_AUDIO=none XDG_CONFIG_HOME="$dir/cfg"
printf 'stage 64 48\nscript 1 boot.sls\n' > "$dir/title.txt"
fail=0
# check NAME LINE REASON BODY: BODY (lines of the handler boot, after its
# first line "global x") must be refused at LINE with REASON.
check() {
  name=$1 line=$2 reason=$3 body=$4
  printf "code boot()\n  global x\n$body\nendcode\n" > "$dir/boot.sls"
  rm -f "$dir/out.boot"
  "$mktitle" "$dir/title.txt" "$dir/out.boot" > "$dir/out.txt" 2> "$dir/err.txt"
  status=$?
  if [ $status -ne 1 ]; then echo "$name: mktitle ended with $status"; cat "$dir/err.txt"; fail=1; return; fi
  grep -q "boot\.sls:$line: $reason" "$dir/err.txt" || { echo "$name: not refused at line $line with: $reason"; cat "$dir/err.txt"; fail=1; }
  [ ! -e "$dir/out.boot" ] || { echo "$name: a title was written"; fail=1; }
}
check "an operand missing" 3 "the line ends where a value is expected" '  x = 1 +'
check "a comma missing" 4 "expected a comma ',' or ')' between the arguments" '  // a comment\n  message("a" "b")'
check "a comma missing in a call" 3 "expected a comma ',' or ')' between the arguments" '  x = makepoint(1 2)'
check "endif missing" 3 "'if' without 'endif'" '  if x = 1\n    x = 2'
check "endwhile missing" 3 "'while' without 'endwhile'" '  while x < 3\n    x = x + 1\n  if x = 1\n  endif'
check "endif without if" 3 "'endif' without 'if'" '  endif'
check "an unknown word" 3 "unknown word 'frobnicate'" '  frobnicate 3'
check "two values" 3 "expected an operator or the end of the line" '  x = 1 2'
check "a paren open" 3 "Expected paren" '  x = (1 + 2'
# endcode missing: the next handler starts inside this one.
printf 'code boot()\n  global x\n\ncode other()\nendcode\n' > "$dir/boot.sls"
"$mktitle" "$dir/title.txt" "$dir/out.boot" > /dev/null 2> "$dir/err.txt"
grep -q "boot\.sls:4: 'code' inside a handler" "$dir/err.txt" || { echo "endcode missing: not refused"; cat "$dir/err.txt"; fail=1; }
# Right shapes pass.
cat > "$dir/boot.sls" <<'SLS'
// A script that runs.
code boot()
  global x
  local list[3]
  x = -1 + (2 * 3) @ "a"
  list[1] = not true
  if (x = 1) & (x != 2)
    while x < 3
      x = x + 1
    endwhile
  else
    for x = 1 to 3
    endfor
  endif
  visualeffect(wipeleft, 12)
  framerate(4)
  helper(x, "t")
  message(numtostring(random(1, 6)))
  return x
endcode

code helper(a, b)
  return
endcode
SLS
"$mktitle" "$dir/title.txt" "$dir/out.boot" > /dev/null 2> "$dir/err.txt" || { echo "a right script was refused:"; cat "$dir/err.txt"; fail=1; }
[ $fail -eq 0 ] && echo ok
exit $fail
