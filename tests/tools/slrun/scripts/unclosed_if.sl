code boot()
  global x
  if x = 1
    x = 2
endcode
