#pragma once
// The tokenizer: script text (Mac OS Roman bytes, CR line ends) to the
// compiled form (8-byte tokens followed by a pool of PStrings), and back.
#include <cstdint>
#include <vector>

#include "script_types.h"

// Compiles length bytes of text into a new MemHandle (in the current zone) of
// exactly N x 8 + pool bytes. 0 on success; 38 and the byte offset of the
// fault otherwise, with nothing left allocated.
ScriptError boat_tokenize(const uint8_t *text, int32_t length, MemHandle *out, int32_t *out_size,
                          int32_t *error_offset);
// The same into a plain buffer (used by the handle form and by tools).
ScriptError boat_tokenize_to_buffer(const uint8_t *text, int32_t length, std::vector<uint8_t> *out,
                                    int32_t *error_offset);

// Writes the text of the tokens (up to their TOK_END) into a new MemHandle.
// Returns the character offset at which the token with the given index
// begins.
int32_t boat_detokenize(const ScriptToken *tokens, MemHandle *out_text, int32_t *out_length,
                        int32_t token_index);
int32_t boat_detokenize_to_buffer(const ScriptToken *tokens, std::vector<uint8_t> *out,
                                  int32_t token_index);

// Checks a compiled script taken from outside (a title file): size, a single
// TOK_END at the end, known codes, pool offsets that land on whole PStrings
// inside the pool and `code` distances that land on `code` tokens. Returns
// true when the script can be run safely.
bool boat_check_compiled(const uint8_t *data, int32_t size);
