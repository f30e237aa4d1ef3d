code openset()
message("openset " @ me)
endcode
code closeset()
message("closeset " @ me)
endcode
code openscene()
message("openscene " @ target)
endcode
code closescene()
message("closescene " @ target)
endcode
