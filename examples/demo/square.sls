// The square's scene script. Arriving is told on the stage. The round trip
// (L) is a launched road to the garden; when its read-ahead reaches the
// lane's end it asks for the next road here, and the way back is queued
// behind it, so the trip runs without a stop and ends in the square.
code openscene()
  sendtoboot(say("The square, looking " @ setview()))
endcode

code closescene()
endcode

code endroad()
  global legs
  legs = legs + 1
  if legs = 1
    launchroad("Lane", false, 4)
  else
    sendtoboot(say("Back in the square after the round trip"))
  endif
endcode
