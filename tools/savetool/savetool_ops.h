#pragma once
// Saved games as lists of resources: read whole, written whole (beside the
// file, then renamed over it), patched, and described.
#include <cstdint>
#include <string>
#include <vector>

using SaveResources = std::vector<std::vector<uint8_t>>;

// Reads every resource of the star file at the native path, in order.
bool savetool_read(const std::string &native, SaveResources *out, uint32_t *type, std::string *why);
// Writes the resources as a new star file (type 'SAVE', creator 'S5RT'
// unless given) over the native path.
bool savetool_write(const std::string &native, const SaveResources &res, std::string *why, uint32_t type = 0);
// Puts bytes at offset into resource id; they must lie inside it.
bool savetool_patch(SaveResources *res, long long id, long long offset, const std::vector<uint8_t> &bytes,
                    std::string *why);
// Hex digits (pairs, blanks allowed) as bytes; false for anything else.
bool savetool_parse_hex(const std::string &text, std::vector<uint8_t> *out);
// One line per resource (number, tag, size; a table's count and record
// size), then the header's game name, disc, volume paths and open files.
std::string savetool_describe(const SaveResources &res);
