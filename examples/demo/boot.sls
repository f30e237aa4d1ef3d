// The demo title's boot script. It counts its runs in a permanent variable,
// builds a menu bar, writes text on the stage and answers clicks, keys and
// menu choices with a line each.
code boot()
  permanent runs
  global clicks
  global line
  runs = runs + 1
  clicks = 0
  line = 4
  clearmenus()
  createmenu("Demo")
  appenditem("Demo", "Say hello")
  appenditem("Demo", "Ask my name")
  appenditem("Demo", "Quit")
  cmdkeyitem("Demo", "Say hello", "H")
  cmdkeyitem("Demo", "Quit", "Q")
  drawmenus()
  appname("Storyloom demo, run " @ numtostring(runs))
  show("Storyloom demo, run " @ numtostring(runs), 1)
  show("Sound volume " @ numtostring(wavevolume()) @ " of 9", 2)
  show("Click the stage, press keys, or use the Demo menu.", 3)
endcode

code idle()
endcode

// Each event is told in the window's caption and adds a line on the stage
// below the last one. The stage is cleared to the foreground (black) and
// text is drawn in it, so the lines show only once a scene is painted
// behind them; when the stage is full the title starts again on a fresh
// stage (the run count survives).
code say(text)
  global line
  appname("Storyloom demo: " @ text)
  line = line + 1
  if line > 15
    reboot()
  else
    show(text, line)
  endif
endcode

code show(text, line)
  drawstring(text, makepoint(24, 24 + line * 28), "Arial", 16)
endcode

code mousedown(at)
  global clicks
  clicks = clicks + 1
  say("Click " @ numtostring(clicks) @ " at " @ numtostring(pointx(at)) @ ", " @ numtostring(pointy(at)))
endcode

code keydown(name)
  say("Key " @ name)
endcode

code menuselect(item)
  local name
  if item = "Say hello"
    notedialog("Hello from the demo title.")
  endif
  if item = "Ask my name"
    name = textdialog("What is your name?", "")
    if result() = "OK"
      say("Hello, " @ name)
    endif
  endif
  if item = "Quit"
    quit()
  endif
endcode
