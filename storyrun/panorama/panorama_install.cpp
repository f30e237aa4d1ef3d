// Start-up of the panorama subsystem. Its modules add their tables and
// handlers here as they arrive; until then it has nothing to install.
#include "panorama/panorama_install.h"

void panorama_install() {}
