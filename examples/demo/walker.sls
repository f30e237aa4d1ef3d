// The walker: it counts the waves and the walks that ended.
code openactor()
  message("openactor " @ me)
endcode

code endanim()
  global ends
  ends = ends + 1
  message("endanim " @ me)
  sendtoboot(say("Wave " @ numtostring(ends) @ " of " @ me @ " ended"))
endcode

code endturn()
  message("endturn " @ me)
endcode

code endwalk()
  global walks
  walks = walks + 1
  message("endwalk " @ me)
  sendtoboot(say("Walk " @ numtostring(walks) @ " of " @ me @ " ended at " @ numtostring(actorxyz(me, 1)) @ ", " @ numtostring(actorxyz(me, 2)) @ ", " @ numtostring(actorxyz(me, 3))))
endcode
