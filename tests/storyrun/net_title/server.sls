// The Server Script: the session's events and the mail of the other side.
code openhost()
  sendtoboot(note("openhost"))
endcode

code openclient()
  sendtoboot(note("openclient"))
endcode

code addplayer(id)
  sendtoboot(note("addplayer " @ netidtostring(id)))
endcode

code closehost()
  sendtoboot(note("closehost"))
endcode

code closeclient()
  global quitting
  sendtoboot(note("closeclient"))
  quitting = 1
endcode

// On the host: the client's hello. The host answers, syncs itself too,
// sends the next three session numbers and quits at its next idle.
code hello(n, text)
  global quitting
  local who
  who = netmessagesender()
  sendtoboot(note("hello " @ numtostring(n) @ " " @ text @ " " @ netidtostring(who)))
  netmailclient(who, hi(n + 1))
  netsync()
  netmailclient(who, check(netrandom(1000000), netrandom(1000000), netrandom(1000000)))
  quitting = 1
endcode

// On the client.
code hi(n)
  sendtoboot(note("hi " @ numtostring(n)))
endcode

code check(a, b, c)
  local x
  local y
  local z
  local same
  x = netrandom(1000000)
  y = netrandom(1000000)
  z = netrandom(1000000)
  same = 0
  if a = x
    if b = y
      if c = z
        same = 1
      endif
    endif
  endif
  // Mail runs as a command: it tells, it returns nothing.
  if same = 1
    sendtoboot(note("same numbers"))
  else
    sendtoboot(note("other numbers " @ numtostring(a) @ " " @ numtostring(x)))
  endif
endcode
