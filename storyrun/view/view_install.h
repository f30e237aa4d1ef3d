#pragma once
// Start-up of the stage view and 2D drawing (frame cycle, scenes, camera,
// transitions, regions, depth mask, sprites, slide movies): the program
// calls view_install once, after the script core registered its own
// handlers and before the first boot file. It fills the tables this
// subsystem owns and registers its function handlers.

void view_install();
// Only the tables (tests that install the stage view more than once).
void view_install_services();
