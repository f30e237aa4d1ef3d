// Start-up of the world subsystem. Its modules add their tables and
// handlers here as they arrive; until then it has nothing to install.
#include "world/world_install.h"

void world_install() {}
