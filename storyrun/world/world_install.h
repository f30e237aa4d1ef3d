#pragma once
// Start-up of the world objects (actors, casts, props, shops, stages, sets, puppets, sound tracks and the frame update): the program calls world_install once, after the
// script core registered its own handlers and before the first boot file.
// It fills the tables this subsystem owns and registers its statement and
// function handlers.

void world_install();
