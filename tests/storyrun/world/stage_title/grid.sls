code openstage()
message("openstage " @ me)
endcode
code closestage()
message("closestage " @ me)
endcode
