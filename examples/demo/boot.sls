// The demo title's boot script. It counts its runs in a permanent variable,
// builds a menu bar, draws text on the stage and answers clicks, keys and
// menu choices.
code boot()
  permanent runs
  global clicks
  global said
  runs = runs + 1
  said = "Click the stage, press keys, or use the Demo menu."
  clearmenus()
  createmenu("Demo")
  appenditem("Demo", "Say hello")
  appenditem("Demo", "Ask my name")
  appenditem("Demo", "Quit")
  cmdkeyitem("Demo", "Say hello", "H")
  cmdkeyitem("Demo", "Quit", "Q")
  drawmenus()
  redraw()
endcode

code idle()
endcode

// Everything the stage shows, drawn again from the globals.
code redraw()
  permanent runs
  global clicks
  global said
  blackscreen()
  show("Storyloom demo, run " @ numtostring(runs), 1)
  show("Sound volume " @ numtostring(wavevolume()) @ " of 9", 2)
  show("Clicks so far: " @ numtostring(clicks), 3)
  show(said, 5)
endcode

code show(text, line)
  drawstring(text, makepoint(24, 24 + line * 28), "Arial", 16)
endcode

code mousedown(at)
  global clicks
  global said
  clicks = clicks + 1
  said = "Click at " @ numtostring(pointx(at)) @ ", " @ numtostring(pointy(at))
  redraw()
endcode

code keydown(name)
  global said
  said = "Key " @ name
  redraw()
endcode

code menuselect(item)
  global said
  local name
  if item = "Say hello"
    notedialog("Hello from the demo title.")
  endif
  if item = "Ask my name"
    name = textdialog("What is your name?", "")
    if result() = "OK"
      said = "Hello, " @ name
      redraw()
    endif
  endif
  if item = "Quit"
    quit()
  endif
endcode
