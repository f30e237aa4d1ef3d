#pragma once
// Building puppet files ('PUPP'): the header with its poses ('PHED'), the
// player voices ('PLYR'), the scripts list ('TALK'), the pages and their
// transitions ('PAGE'), each page's layers ('BASE'), each pose's animation
// ('FRMR'), and the pictures, sounds and scripts they name, laid out as the
// runtime reads them. Used by mktitle and by the puppet tests, which may
// change the built resources before they are written.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One frame of a pose's animation: the rectangle that changed since the
// frame before (all zero: nothing changed) and, per layer, the picture
// index in that layer (-1: none) and its position.
struct PuppetFrameSpec {
    int16_t top = 0, left = 0, bottom = 0, right = 0;
    std::array<int16_t, 11> picture{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::array<int16_t, 11> v{}, h{};
};

struct PuppetPoseSpec {
    std::string name;                     // at most 31 characters
    std::string subtitle;                 // at most 255 characters
    int16_t page = 0;                     // 0..3
    std::vector<uint8_t> sound;           // a whole 'SOUN' resource (the voice)
    std::vector<PuppetFrameSpec> frames;  // at least one
};

// A page: its 11 layers, each of up to 32 whole 'SPRI' resources.
struct PuppetPageSpec {
    std::array<std::vector<std::vector<uint8_t>>, 11> layers;
};

struct PuppetVoiceSpec {
    std::string name;                     // at most 31 characters
    std::string text;                     // the answer's text
    std::vector<uint8_t> sound;           // a whole 'SOUN' resource
};

struct PuppetScriptSpec {
    std::string name;                     // at most 31 characters
    std::vector<uint8_t> script;          // compiled
};

struct PuppetFileSpec {
    std::string name;                     // at most 15 characters
    int16_t width = 0, height = 0;        // the puppet picture
    bool player_voices = false;
    std::array<int32_t, 4> idle_min{}, idle_max{};
    std::vector<uint8_t> bevel;           // a whole 'SPRI' resource, or none
    std::array<PuppetPageSpec, 4> pages;  // a page with no pictures at all is left out
    std::array<bool, 4> page_used{true, false, false, false};
    // The transitions (0,1), (0,2), (0,3), (1,2), (1,3), (2,3): up to 64
    // whole 'SPRI' resources each.
    std::array<std::vector<std::vector<uint8_t>>, 6> transitions;
    std::vector<PuppetPoseSpec> poses;
    std::vector<PuppetVoiceSpec> voices;
    std::vector<PuppetScriptSpec> scripts;  // at least one; the first hears openpuppet()
};

// The resources of the file in order (resource i is element i): 0 'PHED',
// 1 'PLYR', 2 'TALK', 3 'PAGE', then the bevel picture, the scripts, each
// used page's 'BASE' and layer pictures, the transition pictures, each
// pose's 'FRMR' and voice, and the player voices. False with the reason for
// a spec the runtime would refuse (no script, a pose without frames, a long
// name, too many pictures, a page out of range or without its 'BASE').
bool title_build_puppet_file(const PuppetFileSpec &spec, std::vector<std::vector<uint8_t>> *out,
                             std::string *error);
