#pragma once
// Start-up of the panorama renderer and 3D sprite view: the program calls panorama_install once, after the
// script core registered its own handlers and before the first boot file.
// It fills the tables this subsystem owns and registers its statement and
// function handlers.

void panorama_install();
