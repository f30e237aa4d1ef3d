// The town's set script: opening and closing the set need no more than the
// line the boot script shows.
code openset()
  sendtoboot(say("Arrows turn and walk, 1 to 9 turn with effects, L a round trip"))
endcode

code closeset()
endcode
