code knock()
message("knock " @ me @ " " @ target)
endcode
