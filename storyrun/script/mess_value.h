#pragma once
// The text by which the message console (and anything else that reports a
// value to a person or a peer) shows a script value.
#include <cstdint>

#include "script_types.h"

// Writes the outcome text of `value` into the PString `out` (256 bytes):
// a logic value "True" or "False"; a number its decimal form; a text the
// text between double quotes (the value's text slot is freed); any other
// type "OK". A text too long for both quotes keeps its first 253 bytes, so
// the result always fits a PString and always ends with the closing quote.
void mess_value_to_text(const ScriptValue *value, uint8_t *out);
