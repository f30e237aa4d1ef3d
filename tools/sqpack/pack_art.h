#pragma once
// The placeholder pictures and sounds of the pack: pictures that show their
// asset name (frame k shows k) and their hotspots, in the one palette of
// cels and movies; tones as AIFF (played samples) and WAV (for smktool).
#include <cstdint>
#include <string>
#include <vector>

#include "pack_manifest.h"

// 256 RGB triples: entries 10..245 hold only values (x << 2) | (x >> 4) of
// 6-bit x, which Smacker keeps exactly; the rest are black.
std::vector<uint8_t> PackPalette();
// Writes frame (1-based) of a picture as an RGB PNG; false with the reason.
bool WritePicturePng(const PackAsset &asset, int frame, const std::vector<PackHotspot> &hotspots,
                     const std::string &path, std::string &why);
// The tone of an asset: its length and pitch by the kind letter of its name
// ("s" spoken, "x" effect, others music), 22,050 Hz 16-bit mono.
std::vector<int16_t> ToneFor(const PackAsset &asset);
std::vector<uint8_t> AiffBytes(const std::vector<int16_t> &samples);
std::vector<uint8_t> WavBytes(const std::vector<int16_t> &samples);
bool WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes, std::string &why);
