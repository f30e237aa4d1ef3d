// The cast's script: messages to any actor of the cast that its own script
// does not answer end here.
code opencast()
  message("opencast " @ me)
endcode
