#pragma once
// Start-up of the world objects (actors, casts, props, shops, stages, sets, puppets, sound tracks and the frame update): the program calls world_install once, after the
// script core registered its own handlers and before the first boot file.
// It fills the tables this subsystem owns and registers its statement and
// function handlers.

void world_install();

// The part of world_install that fills the contract tables (the stage
// view's per-frame entries of actors and props, the frame update, the end
// of a title's steps, the mounted-CD queries), without registering handlers
// again: for tests that put the default tables back between cases.
void world_install_services();
