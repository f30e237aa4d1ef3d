// Start-up of the view subsystem. Its modules add their tables and
// handlers here as they arrive; until then it has nothing to install.
#include "view/view_install.h"

void view_install() {}
