#include "puppet_fixture.h"
