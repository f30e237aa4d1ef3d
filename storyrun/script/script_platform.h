#pragma once
// The platform services the script runtime calls: memory handles and zones,
// fatal stops, counted-string numbers, random numbers and keys.
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/puti.h"
#include "platform/types.h"

struct VirtualFile;
