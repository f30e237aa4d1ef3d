// The demo's Server Script: what the network session tells this machine,
// and the mail of the others, each said on the stage.
code openhost()
  sendtoboot(say("This machine hosts the game"))
endcode

code openclient()
  sendtoboot(say("In the game (session clock " @ numtostring(nettick()) @ ")"))
endcode

code addplayer(id)
  sendtoboot(say(netidtostring(id) @ " joined"))
endcode

code delplayer(id)
  sendtoboot(say(netidtostring(id) @ " left"))
endcode

code closeclient()
  sendtoboot(say("Out of the game"))
endcode

code closehost()
  sendtoboot(say("The game is closed"))
endcode

// On the host: a line to pass on to every machine, itself included.
code relay(text)
  netmailallclients(line(netidtostring(netmessagesender()), text))
endcode

code line(from, text)
  sendtoboot(say(from @ ": " @ text))
endcode
