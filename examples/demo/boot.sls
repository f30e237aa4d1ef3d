// The demo title's boot script. It counts its runs in a permanent variable,
// builds a menu bar, writes text on the stage and answers clicks, keys and
// menu choices with a line each; the Demo menu also plays a slide movie. It
// opens a cast (a walker and a ball) and a shop (a lamp): a click makes
// another ball there, W makes the walker wave once, H hold its hands up, S
// stand; each frame update advances the animations, and the end of a wave
// is told on the stage. The Game menu saves the game and opens a saved one.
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
  appenditem("Demo", "Play a movie")
  appenditem("Demo", "Smacker movie")
  appenditem("Demo", "Slide movie")
  appenditem("Demo", "Quit")
  cmdkeyitem("Demo", "Say hello", "H")
  cmdkeyitem("Demo", "Quit", "Q")
  createmenu("Network")
  appenditem("Network", "Host a game")
  appenditem("Network", "Join a game...")
  appenditem("Network", "Mail everyone...")
  appenditem("Network", "Leave the game")
  createmenu("Game")
  appenditem("Game", "Save game")
  appenditem("Game", "Open saved game")
  drawmenus()
  appname("Storyloom demo, run " @ numtostring(runs))
  show("Storyloom demo, run " @ numtostring(runs), 1)
  show("Sound volume " @ numtostring(wavevolume()) @ " of 9", 2)
  show("Click the stage, press keys, or use the Demo menu.", 3)
  opencastfile("crew")
  openshopfile("store")
  actorxy("Walker", 200, 400)
  actorvisible("Walker", true)
  actorxy("Ball", 320, 420)
  actorvisible("Ball", true)
  propxy("Lamp", 480, 420)
  propvisible("Lamp", true)
  line = 5
  show(numtostring(countactors()) @ " actors of " @ indextocast(1) @ ", " @ numtostring(countprops()) @ " prop of " @ indextoshop(1) @ ": W wave, H hands, S stand", 4)
endcode

code idle()
  global shown
  forceupdate()
  // While networking is on, the caption shows the session clock, which
  // every machine of the game reads alike once it has synced.
  if networkon() = 1
    if tick() > shown + 30
      shown = tick()
      appname("Storyloom demo: session clock " @ numtostring(nettick()) @ ", host " @ netidtostring(nethostid()))
    endif
  endif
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
  local ball
  clicks = clicks + 1
  ball = "Ball " @ numtostring(clicks)
  actorinstance("Ball", ball)
  actorxy(ball, pointx(at), pointy(at))
  say("Click " @ numtostring(clicks) @ " at " @ numtostring(pointx(at)) @ ", " @ numtostring(pointy(at)) @ ": " @ ball @ ", " @ numtostring(countactors()) @ " actors")
endcode

code keydown(name)
  message("key " @ name)
  say("Key " @ name)
  if name = "w"
    actorpose("Walker", "wave")
  endif
  if name = "h"
    actorpose("Walker", "hands")
  endif
  if name = "s"
    actorpose("Walker", "stand")
  endif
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
  if item = "Play a movie"
    // A test pattern with a tone, centred at 720 by 480; Escape, space or
    // a click ends it early.
    plaympeg("demo.mpg")
  endif
  if item = "Smacker movie"
    // Through the Reelhook plug-in: the movie scaled to fit the window and
    // centred, at volume level 4 of 8; Escape, space or a click ends it.
    if pluginexists("playsmacker")
      plugin("playsmacker", path(1) @ "demo.smk", -65471464, 15, 4)
      say("Smacker movie played")
    else
      say("The Reelhook plug-in is not installed")
    endif
  endif
  if item = "Slide movie"
    slidemovie()
  endif
  if item = "Save game"
    savegame("Storyloom demo")
    say("Saved with " @ numtostring(countactors()) @ " actors")
  endif
  if item = "Open saved game"
    opengame("Storyloom demo")
    say("Opened: " @ numtostring(countactors()) @ " actors")
  endif
  if item = "Quit"
    quit()
  endif
  network(item)
endcode

// The Network menu: host a game here, join one at an address typed in,
// mail a line to every machine (a client asks the host to pass it on),
// leave. What happens is told by the Server Script (server.sls).
code network(item)
  local text
  if item = "Host a game"
    netconnect("demo", 600, 0, netclientid())
    netsync()
    say("Hosting at " @ netidtostring(netclientid()))
  endif
  if item = "Join a game..."
    text = textdialog("Address of the machine that hosts:", "127.0.0.1")
    if result() = "OK"
      netconnect("demo", 1800, 0, stringtonetid(text))
      if networkon() = 1
        netsync()
        say("Joined the game at " @ netidtostring(nethostid()))
      else
        say("No game at " @ text)
      endif
    endif
  endif
  if item = "Mail everyone..."
    if networkon() = 1
      text = textdialog("A line for everyone:", "")
      if result() = "OK"
        netmailhost(relay(text))
      endif
    else
      say("Host or join a game first")
    endif
  endif
  if item = "Leave the game"
    if networkon() = 1
      netdisconnect()
    endif
  endif
endcode

// Plays the demo's slide movie, then tells what its action frames saw:
// the first transition of the tour is action frame 1, the last one 2.
code slidemovie()
  local seen
  notedialog("In the movie's menu click the blue box for a tour of the 23 transitions, the purple one for an aside that comes back, the green bar to go on to the end. Escape stops the movie.")
  playmovie("tour")
  seen = "Slide movie: the tour was not seen"
  if actionframe(1)
    seen = "Slide movie: the tour was begun but not finished"
    if actionframe(2)
      seen = "Slide movie: the tour was seen from its first transition to its last"
    endif
  endif
  say(seen)
  notedialog(seen)
endcode
