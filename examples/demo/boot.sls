// The demo title's boot script. It counts its runs in a permanent variable,
// builds a menu bar, writes text on the stage and answers clicks, keys and
// menu choices with a line each; the Demo menu also plays a slide movie. It
// opens a cast (a walker and a ball) and a shop (a lamp), and the Demo menu
// brings up a talking host (a puppet) that asks a question: a click makes
// another ball there, W makes the walker wave once, H hold its hands up, S
// stand, M walk across the square and back; each frame update advances the
// animations and the walk, and the end of a wave or a walk is told on the
// stage. It opens a sound track and plays its theme order: a click clicks,
// T switches the order (at the end of the piece playing), C rings a chime
// loaded only while it plays. The Game menu saves the game and opens a
// saved one.
// The stage shows a set, a town square and a garden along a lane: the arrow
// keys turn (left, right) and walk down the lane (up), the number keys turn
// right through a transition each, L makes a round trip to the garden and
// back without a stop, N goes to a panorama node by the fountain (and back).
// The walker stands in the square behind a hedge; P stands the lamp in the
// square as a true-3D prop.
code boot()
  permanent runs
  global clicks
  global line
  global e5
  global e6
  global e7
  global e8
  global e9
  global e10
  global e11
  global e12
  global e13
  global e14
  global e15
  runs = runs + 1
  clicks = 0
  line = 4
  e5 = ""
  e6 = ""
  e7 = ""
  e8 = ""
  e9 = ""
  e10 = ""
  e11 = ""
  e12 = ""
  e13 = ""
  e14 = ""
  e15 = ""
  clearmenus()
  createmenu("Demo")
  appenditem("Demo", "Say hello")
  appenditem("Demo", "Ask my name")
  appenditem("Demo", "Play a movie")
  appenditem("Demo", "Smacker movie")
  appenditem("Demo", "Slide movie")
  appenditem("Demo", "Talk to the host")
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
  opencastfile("crew")
  openshopfile("store")
  opentrackfile("music")
  playtheme("Music")
  actorxy("Walker", 200, 400)
  actorvisible("Walker", true)
  actorxy("Ball", 320, 420)
  actorvisible("Ball", true)
  propxy("Lamp", 480, 420)
  propvisible("Lamp", true)
  opensetfile("town")
  // The walker stands in the set, a few steps behind the hedge: the set's
  // depth hides its legs.
  actorset("Walker", "Town")
  actoris3d("Walker", true)
  actorscale("Walker", 5000)
  actorxyz("Walker", 480, -130, 0)
  appname("Storyloom demo, run " @ numtostring(runs))
endcode

code idle()
  global shown
  global redraw
  global repaint
  forceupdate()
  // The text lines go on the stage again while the view stands still: on
  // the three frame updates after an event (a turn, a road or a transition
  // paints the whole stage anew, and arriving may paint it once more), and
  // twice a second for the window's own updates. At a still view
  // setparam(5) is -1, at the panorama node 0, on a road the road.
  if setparam(5) < 1
    if (redraw > 0) | (tick() >= repaint)
      lines()
      repaint = tick() + 30
      if redraw > 0
        redraw = redraw - 1
      endif
    endif
  endif
  // While networking is on, the caption shows the session clock, which
  // every machine of the game reads alike once it has synced.
  if networkon() = 1
    if tick() > shown + 30
      shown = tick()
      appname("Storyloom demo: session clock " @ numtostring(nettick()) @ ", host " @ netidtostring(nethostid()))
    endif
  endif
endcode

// The stage's text: four lines on the run, the sound and what to do, then
// one line for each event, in the order they came.
code lines()
  permanent runs
  global e5
  global e6
  global e7
  global e8
  global e9
  global e10
  global e11
  global e12
  global e13
  global e14
  global e15
  show("Storyloom demo, run " @ numtostring(runs), 1)
  show("Sound volume " @ numtostring(wavevolume()) @ " of 9", 2)
  show("Click the stage, press keys, or use the Demo menu.", 3)
  // Lines drawn again must not change, or the new text lands on the old.
  show("Cast " @ indextocast(1) @ ", shop " @ indextoshop(1) @ ": W wave, H hands, S stand, M walk", 4)
  show(e5, 5)
  show(e6, 6)
  show(e7, 7)
  show(e8, 8)
  show(e9, 9)
  show(e10, 10)
  show(e11, 11)
  show(e12, 12)
  show(e13, 13)
  show(e14, 14)
  show(e15, 15)
endcode

// Each event is told in the window's caption and adds a line on the stage
// below the last one; when the stage is full the title starts again on a
// fresh stage (the run count survives).
code say(text)
  global line
  global redraw
  global e5
  global e6
  global e7
  global e8
  global e9
  global e10
  global e11
  global e12
  global e13
  global e14
  global e15
  appname("Storyloom demo: " @ text)
  redraw = 3
  line = line + 1
  if line > 15
    reboot()
  else
    if line = 5
      e5 = text
    endif
    if line = 6
      e6 = text
    endif
    if line = 7
      e7 = text
    endif
    if line = 8
      e8 = text
    endif
    if line = 9
      e9 = text
    endif
    if line = 10
      e10 = text
    endif
    if line = 11
      e11 = text
    endif
    if line = 12
      e12 = text
    endif
    if line = 13
      e13 = text
    endif
    if line = 14
      e14 = text
    endif
    if line = 15
      e15 = text
    endif
    show(text, line)
  endif
endcode

code show(text, line)
  drawstring(text, makepoint(24, 24 + line * 28), "Arial", 16)
endcode

// A click tells what lies under it (hittest names the topmost thing and
// leaves its kind in result()), then puts a new ball there.
code mousedown(at)
  global clicks
  local ball
  local hit
  local kind
  hit = hittest(at)
  kind = result()
  clicks = clicks + 1
  ball = "Ball " @ numtostring(clicks)
  singlesound("Click")
  actorinstance("Ball", ball)
  actorxy(ball, pointx(at), pointy(at))
  say("Click " @ numtostring(clicks) @ " at " @ numtostring(pointx(at)) @ ", " @ numtostring(pointy(at)) @ " on " @ hit @ " (" @ kind @ "): " @ ball @ ", " @ numtostring(countactors()) @ " actors")
endcode

code keydown(name)
  message("key " @ name)
  say("Key " @ name)
  travel(name)
  if name = "w"
    actorpose("Walker", "wave")
  endif
  if name = "h"
    actorpose("Walker", "hands")
  endif
  if name = "s"
    actorpose("Walker", "stand")
  endif
  if name = "t"
    music()
  endif
  if name = "c"
    singlesound("Chime")
  endif
  if name = "m"
    walk()
  endif
  if name = "p"
    lamp3d()
  endif
endcode

// The lamp of the shop stands in the square as a true-3D prop, in front of
// the hedge, drawn by the 3D device among the set's pictures.
code lamp3d()
  propset("Lamp", "Town")
  propistrue3d("Lamp", true)
  propscale("Lamp", 2500)
  propxyz("Lamp", 420, 40, 0)
  prophead("Lamp", 8388608)
  propvisible("Lamp", true)
  say("The lamp stands in the square in true 3D")
endcode

// The theme order goes from the calm theme alone to the lively one and the
// calm one by turns, and back; the switch waits for the end of the piece
// playing now.
code music()
  if themeorder("Music", 1) = "1"
    themeorder("Music", "2,1", 0, 1)
    say("Music: lively and calm by turns")
  else
    themeorder("Music", "1", 0, 1)
    say("Music: calm")
  endif
  message("music " @ themeorder("Music", 1))
endcode

// The walker turns and walks across the square behind the hedge, to the
// other side from where it stands; walker.sls tells the turn's and the
// walk's ends.
code walk()
  actorturn("Walker", 1048576)
  actorspeed("Walker", 8)
  if actorxyz("Walker", 2) < 0
    walktoxyz("Walker", 480, 130, 0)
  else
    walktoxyz("Walker", 480, -130, 0)
  endif
endcode

// The set's keys: they act only at a still view or the node, never
// while a road is being travelled.
code travel(name)
  // While a road is travelled the keys do nothing. N goes to the panorama
  // node by the fountain and back; there the arrow keys look round.
  if setparam(5) < 1
    if name = "n"
      if setscene() = "Plaza"
        setscene("Square")
      else
        setscene("Plaza")
      endif
    else
      if setscene() = "Plaza"
        lookround(name)
      else
        still(name)
      endif
    endif
  endif
endcode

// At the panorama node the left and right keys turn the camera an eighth
// of a turn.
code lookround(name)
  if name = "left"
    camerahead(camerahead() + 2097152)
  endif
  if name = "right"
    camerahead(camerahead() + 14680064)
  endif
endcode

code still(name)
  global legs
  local n
  if name = "left"
    setscene("left")
  endif
  if name = "right"
    setscene("right")
  endif
  if name = "up"
    if roadahead(setscene(), setview())
      setscene("strait")
    else
      say("No road ahead of the " @ setview() @ " view")
    endif
  endif
  if name = "l"
    if setscene() = "Square"
      legs = 0
      launchroad("Lane", true, 4)
    else
      say("The round trip starts in the square")
    endif
  endif
  n = stringtonum(name)
  if (n >= 1) & (n <= 9) & (stringlength(name) = 1)
    setscene("right")
    effect(n)
  endif
endcode

// Turns through transition n (1 to 9), twelve steps a tick apart.
code effect(n)
  if n = 1
    visualeffect(barndooropen, 12)
  endif
  if n = 2
    visualeffect(irisopen, 12)
  endif
  if n = 3
    visualeffect(scrolleft, 12)
  endif
  if n = 4
    visualeffect(venetian, 12)
  endif
  if n = 5
    visualeffect(wipedown, 12)
  endif
  if n = 6
    visualeffect(photodissolve, 12)
  endif
  if n = 7
    visualeffect(turnright, 12)
  endif
  if n = 8
    visualeffect(irisclose, 12)
  endif
  if n = 9
    visualeffect(barndoorclose, 12)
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
    // a click ends it early. A title built without its clip says so.
    if fileexists("demo.mpg")
      plaympeg("demo.mpg")
    else
      notedialog("The movie demo.mpg is missing: the demo was built without ffmpeg (scripts/deps.sh installs it).")
    endif
  endif
  if item = "Smacker movie"
    // Through the Reelhook plug-in: the movie scaled to fit the window and
    // centred, at volume level 4 of 8; Escape, space or a click ends it.
    if pluginexists("playsmacker")
      if fileexists("demo.smk")
        plugin("playsmacker", path(1) @ "demo.smk", -65471464, 15, 4)
        say("Smacker movie played")
      else
        notedialog("The Smacker movie demo.smk is missing: the demo was built without ffmpeg (scripts/deps.sh installs it).")
      endif
    else
      say("The Reelhook plug-in is not installed")
    endif
  endif
  if item = "Slide movie"
    slidemovie()
  endif
  if item = "Talk to the host"
    talk()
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

// The host (host.pupp) fills the screen, greets the player with voice and
// subtitle and offers three answers on the band below it; a click on one
// chooses it, Escape or space skip (-1), a click on the host hears the
// greeting again. The answer is told on the stage.
code talk()
  local answer
  openpuppetfile("host")
  puppetparam(7, 1)
  puppetparam(6, 12)
  puppetspeak("hello")
  puppetclear()
  puppetbevel("Tell me about the walker.", 1)
  puppetbevel("How do the sounds work?", 2)
  puppetbevel("Goodbye!", 3)
  answer = puppetevent(-1)
  closepuppetfile()
  message("host answer " @ numtostring(answer))
  if answer = 1
    say("The host: the walker waves when you press W.")
  endif
  if answer = 2
    say("The host: sounds play on four channels.")
  endif
  if answer = 3
    say("The host says goodbye.")
  endif
  if answer < 0
    say("The host was skipped.")
  endif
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
