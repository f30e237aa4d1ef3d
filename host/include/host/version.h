#pragma once

// Version text of the host layer, shown by the programs' --version answers.
const char *host_version(void);
