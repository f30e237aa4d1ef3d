/*
 * Supplies the host's version as a constant string that callers needn't free.
 */
#include "host/version.h"

const char *host_version(void) { return "1.0"; }
