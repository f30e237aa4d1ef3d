// The shop's script.
code openshop()
  message("openshop " @ me)
endcode
