code openflat()
message("openflat " @ me)
endcode
code closeflat()
message("closeflat " @ me)
endcode
