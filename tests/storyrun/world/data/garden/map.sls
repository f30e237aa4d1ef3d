code look()
message("map " @ me @ " " @ target)
endcode
