code openflat()
message("openflat " @ me)
endcode
code closeflat()
global busy
message("closeflat " @ me)
if busy = 0
busy = 1
closestagefile()
openstagefile("grid")
endif
endcode
