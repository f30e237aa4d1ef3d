// The demo host's script: the first script of the puppet file, so it hears
// when the puppet opens and closes; the boot script makes the host speak.
code openpuppet()
  message("host open")
endcode

code closepuppet()
  message("host closed")
endcode
