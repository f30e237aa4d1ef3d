#pragma once
// Plain value types shared by every module of storyrun.
#include <cstdint>

#include "plugin_abi.h"   // Rect and Bitmap8, which plug-ins pass too

// Status of an engine operation: 0 for success, else one of the ERR_ codes
// of err.h or a script error number 1..65.
using ResultCode = int16_t;

// Sixtieths of a second since the first clock query of the run.
using Ticks = int32_t;

// Four characters in one word, the first in the most significant byte
// (fourcc("BOOT") from host/bytes.h). Names file types, creators, resource
// kinds and window keys.
using FourCharCode = uint32_t;

// Number of a resource inside a title file.
using ResourceId = int32_t;

// A counted string: one count byte 0..255, then that many bytes of text, no
// terminator. Operations take the address of the count byte, so a PString*
// also reaches the 16-byte name fields of records. Buffers that receive a
// PString hold 256 bytes.
using PString = uint8_t;
using PStringBuffer = uint8_t[256];
constexpr int PSTRING_MAX = 255;

// A point, vertical first. Passed by value as one 32-bit word with v in the
// low half and h in the high half (prim_point_to_long).
struct Point {
    int16_t v;
    int16_t h;
};
