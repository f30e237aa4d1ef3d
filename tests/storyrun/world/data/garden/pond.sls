code openscene()
message("openscene " @ me @ " " @ setview())
endcode
code closescene()
message("closescene " @ me)
endcode
code endroad()
message("endroad " @ me)
endcode
