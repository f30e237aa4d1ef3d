#!/usr/bin/env bash
# storyrun's drop-down menus with a real mouse and keyboard: the demo title in
# an SDL window on a private Xvfb server, driven by xdotool, so every event
# takes the real window routing (the drop-down lies over the stage window).
#
# The demo's "Demo" menu holds "Say hello", "Ask my name", "Play a movie",
# "Smacker movie", "Slide movie", "Talk to the host" and "Quit"; its menuselect handler quits
# only on the text "Quit" (the first two open a modal dialog, the movies
# play, the host waits for an answer, so the run
# would not end). A run that ends by itself with
# status 0 right after the "Quit" command, with no mouse event passed to the
# stage, shows that the choice reached the script with the item's text.
#   click   a click on the title, then a click on "Quit"
#   drag    press on the title, drag to "Quit", release there
#   hover   a click on the title, the pointer rests on an item, then on
#           "Quit", and a click there without moving
#   outside a click on the title, then a click on the stage: the menu closes
#           and the stage sees nothing; the next click on the stage is the
#           stage's (one click in the event log). Then Alt+D opens "Demo"
#           from the keyboard (the D never reaches the script) and a click
#           on "Quit" chooses it.
# On a failure it prints the windows on the display, the event log, and
# storyrun's stderr and exit status.
# Usage: menu_under_xvfb.sh STORYRUN DEMO.boot WORKDIR
set -u
bin=$1 demo=$2 dir=$3
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done
rm -rf "$dir"
mkdir -p "$dir"

# Where the drawn menu bar puts things, in the frame's pixels: the bar is 20
# pixels high with "Demo" its only title at the left; the drop-down opens
# under it with items 18 pixels high after a 3-pixel frame.
title_x=15 title_y=10
item_x=60
item_y=(31 49 139)   # Say hello, Ask my name, Quit (Play a movie at 67, Smacker movie at 85,
                     # Slide movie at 103, Talk to the host at 121)
quit_command=$((128 * 256 + 7))
wait_limit=60       # seconds for anything to show, however loaded the machine

server= pid= run= status=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fi
  if [ -n "$server" ]; then kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# -displayfd lets the server pick a free display, so parallel tests never race
# for one.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
read -r -t "$wait_limit" -u "$fd" display || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$display"

# Prints what was seen and fails the test.
fail() {
  echo "$run: $1"
  echo "windows on the display:"
  for w in $(xdotool search --name '' 2>/dev/null); do
    echo "  $w $(xdotool getwindowname "$w" 2>/dev/null)"
  done
  echo "event log:"
  cat "$dir/$run.log" 2>/dev/null
  if [ -n "$pid" ]; then
    if kill -0 "$pid" 2>/dev/null; then
      echo "storyrun was still running; ended it"
      kill "$pid" 2>/dev/null
    fi
    wait "$pid"
    echo "storyrun status=$?"
  else
    echo "storyrun status=$status"
  fi
  echo "storyrun stderr:"
  cat "$dir/$run.err"
  pid=
  exit 1
}

# Waits (bounded) until the command succeeds; fails the test with WHAT if it
# never does or storyrun ends first.
await() {
  local what=$1 deadline=$((SECONDS + wait_limit))
  shift
  until "$@"; do
    kill -0 "$pid" 2>/dev/null || fail "storyrun ended before $what"
    [ $SECONDS -lt $deadline ] || fail "no $what within ${wait_limit}s"
    sleep 0.2
  done
}

frame_named() {
  window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
  [ -n "$window" ]
}
logged() { grep -qE "$1" "$dir/$run.log" 2>/dev/null; }

# Starts storyrun on a fresh copy of the demo (the title opens its cast and
# shop from its own folder) and waits until the boot script has built its
# menu bar and named the frame.
start() {
  run=$1
  mkdir -p "$dir/$run"
  cp "$demo" "$(dirname "$demo")/crew.cast" "$(dirname "$demo")/store.shop" "$(dirname "$demo")/town.sett" "$(dirname "$demo")/music.trak" "$dir/$run/"
  # SDL's system libraries keep allocations until exit: no leak check here.
  HOST_VIDEO=sdl HOST_AUDIO=sdl SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$dir/$run/cfg" \
    ASAN_OPTIONS=detect_leaks=0 "$bin" "$dir/$run/$(basename "$demo")" --event-log "$dir/$run.log" \
    >/dev/null 2>"$dir/$run.err" &
  pid=$!
  window=
  await "frame named by the demo" frame_named '^Storyloom demo, run [0-9]+ - '
  # Without a window manager the focus change can be slow to show on a
  # loaded machine: bound it, the keys below find out if it was lost.
  timeout 20 xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
}

at() { xdotool mousemove --window "$window" "$1" "$2"; }

# Waits for storyrun to end by itself with status 0, then checks that "Quit"
# was the one menu command it took.
ends_on_quit() {
  local deadline=$((SECONDS + wait_limit))
  while kill -0 "$pid" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "storyrun did not end within ${wait_limit}s of choosing Quit"
    sleep 0.2
  done
  wait "$pid"
  status=$?
  pid=
  [ $status -eq 0 ] || fail "storyrun ended with status $status"
  [ "$(grep '^menu-command	' "$dir/$run.log")" = "menu-command	-	0,0	$quit_command" ] ||
    fail "not the Quit command alone"
}
no_mouse_button() {
  ! logged "^mouse-(down|up)	" || fail "a mouse button reached the stage${1:+ $1}"
}

# A click on the title, then a click on the item.
start click
at $title_x $title_y; xdotool click 1
at $item_x "${item_y[2]}"; xdotool click 1
ends_on_quit
no_mouse_button

# Press on the title, drag over the first item to "Quit", release there.
start drag
at $title_x $title_y; xdotool mousedown 1
at $item_x "${item_y[0]}"
at $item_x "${item_y[2]}"; xdotool mouseup 1
ends_on_quit
no_mouse_button

# Hovering lights each item in turn; the click comes without a move.
start hover
at $title_x $title_y; xdotool click 1
at $item_x "${item_y[1]}"
at $item_x "${item_y[2]}"
xdotool click 1
ends_on_quit
no_mouse_button

# A click outside the open menu closes it and reaches no script; the next
# click on the stage is the stage's. Alt+D then opens "Demo": a click where
# "Quit" lies chooses it (with the menu shut it would be the stage's).
# Storyrun takes the events in order, so once it has ended on the Quit the
# log holds all that reached the stage.
start outside
at $title_x $title_y; xdotool click 1
# The drop-down opens once the engine has taken the menu's first event, at
# the end of the frame it is drawing: on a loaded machine that takes a
# moment, and a click beside a menu not yet open would close it as it opens.
sleep 1
at 400 300; xdotool click 1
at 500 350; xdotool click 1
await "the click on the stage" logged "^mouse-up	Runtime	"
xdotool key alt+d
at $item_x "${item_y[2]}"; xdotool click 1
ends_on_quit
[ "$(grep -c '^mouse-down	Runtime	' "$dir/$run.log")" -eq 1 ] &&
  [ "$(grep -c '^mouse-up	Runtime	' "$dir/$run.log")" -eq 1 ] ||
  fail "not the one click on the stage alone in the event log"
! logged "^key-(down|up)	[^	]*	[^	]*	d$" || fail "the D of Alt+D reached the script"
echo ok
