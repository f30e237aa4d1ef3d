code read()
message("sign " @ me @ " " @ target)
endcode
