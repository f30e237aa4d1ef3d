#pragma once
// Palette files, as the picture and movie tools take them: 768 bytes of RGB
// triples (entry 0 first), or a JASC-PAL text of up to 256 colours.
#include <cstdint>
#include <string>
#include <vector>

// Reads the palette at path into *rgb (always 768 bytes; entries a JASC-PAL
// text leaves out are black). False with *why naming the file and the fault.
bool tool_read_palette(const std::string &path, std::vector<uint8_t> *rgb, std::string *why);
