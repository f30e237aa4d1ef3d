// The hedge in the square: a painting of the square's east view.
code clicked()
  sendtoboot(say("That is the hedge"))
endcode
