// The walker: it counts the waves that ended.
code openactor()
  message("openactor " @ me)
endcode

code endanim()
  global ends
  ends = ends + 1
  message("endanim " @ me)
  sendtoboot(say("Wave " @ numtostring(ends) @ " of " @ me @ " ended"))
endcode
