// The lamp answers where it stands.
code openprop()
  message("openprop " @ me)
endcode
