#pragma once
#include <cstdint>

// Registers the built-in text, number, angle and point functions.
void funx_register_builtins();
// Registers the general statements this runtime owns: `error` and `message`.
void coma_register_general();
// Receives the text of every `message(...)` statement; null by default (the
// statement then has no visible effect). The message console and tools set it.
extern void (*coma_message_hook)(const uint8_t *text);
