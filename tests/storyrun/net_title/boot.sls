// The network title of the two-process test. Each machine keeps a log of
// what happened to it next to the title (log-ADDRESS.txt). The machine at
// 127.0.0.2 hosts; any other joins it, syncs, and mails the host, who
// answers, draws three session numbers for the client to compare and
// quits, which ends the client's networking. Nobody waits past 40 s.
code boot()
  global folder
  global lines
  global started
  global quitting
  lines = 0
  quitting = 0
  started = tick()
  if netclientid() = stringtonetid("127.0.0.2")
    netconnect("game", 600, 0, netclientid())
    note("host on " @ numtostring(networkon()) @ " clients " @ numtostring(netclientcount()))
  else
    netconnect("game", 1800, 0, stringtonetid("127.0.0.2"))
    note("host " @ netidtostring(nethostid()))
    netsync()
    note("synced")
    netmailhost(hello(1, "from the client"))
  endif
endcode

code idle()
  global started
  global quitting
  forceupdate()
  if quitting = 1
    note("off " @ numtostring(networkon()))
    quit()
  endif
  if tick() > started + 2400
    note("gave up")
    quit()
  endif
endcode

code note(text)
  global folder
  global lines
  lines = lines + 1
  addtextstring(text, lines)
  savetextfile(folder @ "log-" @ netidtostring(netclientid()) @ ".txt")
endcode
