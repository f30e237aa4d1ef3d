#pragma once
// startool sound FILE WAVFILE --coding run|adpcm|delta: encodes a WAV file
// as a 'SOUN' resource, adds it to the star file and prints its number.
int startool_sound(int argc, char **argv);
