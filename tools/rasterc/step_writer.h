#pragma once
// The one writer of 'STEP' pictures (storyrun/panorama/step.h), shared by
// rasterc, mktitle and the tests.
#include <cstdint>
#include <string>
#include <vector>

struct StepImage {
    int width = 0;    // even
    int height = 0;   // at least 1
    uint32_t palette[256] = {};
    std::vector<uint8_t> pixels;   // width x height indexes, top row first
};

enum class StepCoding {
    literal,   // every row literal
    delta,     // the shortest of: keep, row copies, delta rows, literal
    cover,     // every row opcode and delta command where the picture lets
               // it reproduce the row, copy distances 1..3, extended counts
               // and the escape code: for testing decoders
};

// The depth block: a level per pixel, and a level table (empty: none, the
// stage's scale then gives the depths).
struct StepDepth {
    std::vector<uint8_t> levels;   // width x height
    std::vector<int32_t> table;    // at most 256
};

// What a coding used: row opcodes, delta commands, copy distances 1..4,
// escape codes and counts of 32 or more.
struct StepStats {
    int opcodes[73] = {};
    int commands[8] = {};
    int distances[5] = {};
    int escapes = 0;
    int extended = 0;
};

// Codes picture. With previous (same size), the picture is coded against it
// as the destination will hold it (keep, skip and rows ahead are used);
// without, nothing is assumed of the destination's old contents. False with
// the reason when sizes or arrays are inconsistent.
bool step_encode(const StepImage &picture, const StepImage *previous, StepCoding coding, const StepDepth *depth,
                 std::vector<uint8_t> *out, std::string *error, StepStats *stats = nullptr);
