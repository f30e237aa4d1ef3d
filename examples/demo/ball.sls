// The ball spins without end; it has nothing to answer.
code openactor()
  message("openactor " @ me)
endcode
