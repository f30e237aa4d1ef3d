#pragma once
// startool sound FILE WAVFILE --coding run|adpcm|delta: encodes a WAV file
// as a 'SOUN' resource, adds it to the star file and prints its number.
#include <string>

#include "platform/star.h"

// The coding is checked by the caller. Answers the exit status.
int startool_sound(const std::string &file, const std::string &wav, const std::string &coding);
// Shared with startool.cpp: the volume path of a native file, the text of a
// star-file result, and an existing star file checked as a regular file.
bool startool_volume_path(const std::string &file, PString *out);
std::string startool_describe(ResultCode r);
bool startool_check_star(const std::string &file);
