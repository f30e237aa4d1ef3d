// The demo title's boot script: it counts its runs in a permanent variable
// and answers clicks and keys.
code boot()
  permanent runs
  global clicks
  global keys
  runs = runs + 1
  message("Demo run " @ numtostring(runs))
endcode

code idle()
endcode

code mousedown(at)
  global clicks
  clicks = clicks + 1
  message("Click " @ numtostring(clicks) @ " at " @ numtostring(pointx(at)) @ ", " @ numtostring(pointy(at)))
endcode

code keydown(name)
  global keys
  keys = keys + 1
  message("Key " @ name)
endcode
