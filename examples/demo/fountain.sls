// The panorama node by the fountain: arriving is told on the stage.
code openscene()
  sendtoboot(say("By the fountain: arrows look round, N goes back"))
endcode

code closescene()
endcode
