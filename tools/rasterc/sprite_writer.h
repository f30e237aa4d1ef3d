#pragma once
// The one writer of 'SPRI' sprite resources (storyrun/platform/spri.h), and
// its reader back into pixels, shared by rasterc, mktitle and the tests.
#include <cstdint>
#include <string>
#include <vector>

// An 8-bit picture with a clear mask, as a sprite holds it.
struct SpritePicture {
    int width = 0;
    int height = 0;
    int hot_v = 0;
    int hot_h = 0;
    uint32_t palette[256] = {};      // 0x00RRGGBB
    std::vector<uint8_t> index;      // width x height palette indexes, top row first
    std::vector<uint8_t> opaque;     // width x height: 1 opaque, 0 clear
};

// Takes an RGBA picture (4 bytes a pixel, rows without padding): alpha 0 is
// clear, every other pixel opaque in its RGB colour; the palette holds the
// colours in order of first appearance from index 1, so that no opaque
// pixel takes index 0, the index a true-3D draw keys out (a picture of all
// 256 colours starts at 0). False with the reason when the picture has more
// than 256 colours or a side outside 0..32767.
bool sprite_picture_from_rgba(const uint8_t *rgba, int width, int height, SpritePicture *out, std::string *error);

// The resource data of a picture: header, palette and run-coded rows.
// Runs are split at 63 pixels; op 0 (the colour above) is used only below an
// opaque pixel of the same index. False with the reason when the picture's
// sides or arrays are inconsistent or a coded row passes 32767 bytes.
bool sprite_encode(const SpritePicture &picture, std::vector<uint8_t> *out, std::string *error);

// The picture a resource shows: each pixel's index and opacity as the draws
// place it (op 0 takes the index shown in the row above, or index 0 in the
// first row). False with the reason when the data is not a well-formed
// sprite; the check is as strict as the engine's.
bool sprite_decode(const uint8_t *data, size_t size, SpritePicture *out, std::string *error);
