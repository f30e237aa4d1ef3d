// The garden's scene script.
code openscene()
  sendtoboot(say("The garden, looking at the " @ setview()))
endcode

code closescene()
endcode

code endroad()
endcode
