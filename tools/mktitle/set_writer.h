#pragma once
// Building set files (file type 'SETT'): the 'MAZE' header, the directory
// of still scenes, panorama nodes and roads, the 'SCEN' views, 'NODE's,
// the 'CMOV' movies of roads and of turns within a still scene, the stars
// ('MARK') with their walk paths ('DRIV'), the painting lists ('BLIS'), the
// quad list ('BLI3'), the 'ROAD's and the scripts, laid out as the runtime
// reads them. Used by mktitle and by the sets' tests, which may change the
// built resources before they are written (malformed fixtures).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct SetPaintingSpec {
    std::string name;
    int16_t top = 0, left = 0, bottom = 0, right = 0;   // on the screen
    std::vector<uint8_t> script;                        // compiled
};

// A camera placement of a road: position in the set's units, angles in
// 1/16777216 of a turn (the radians are written from them).
struct SetFrameSpec {
    int32_t x = 0, y = 0, z = 0;
    int32_t heading = 0, pitch = 0, roll = 0, fov = 0x400000;
    std::vector<uint8_t> picture;   // a whole 'STEP' resource, or none
    int32_t view = -1;              // the index of the scene view it stands at
};

struct SetViewSpec {
    std::string name;
    int32_t heading = 0;
    std::vector<uint8_t> picture;   // its 'STEP' (with its depth), or none
    std::string ahead;              // the road that leads ahead (its forward movie), or none
    std::vector<SetPaintingSpec> paintings;
};

struct SetStillSpec {
    std::string name;
    int32_t x = 0, y = 0, z = 0;
    std::vector<uint8_t> script;
    std::vector<SetViewSpec> views;
};

struct SetNodeSpec {
    std::string name;
    int32_t x = 0, y = 0, z = 0;
    int32_t number = 0;             // what roads name at their ends
    std::vector<uint8_t> script;
    std::vector<SetPaintingSpec> paintings;
    // Its panorama: an equirectangular picture made into a 'SPHR' and its
    // tiles (none: 'SPHR' 0, a node shown black).
    std::vector<uint32_t> panorama;   // 0x00RRGGBB, width x width / 2
    int32_t panorama_width = 0;
    int32_t panorama_levels = -1;     // -1: from the width
    int32_t panorama_depth = 100000;
};

struct SetRoadSpec {
    std::string name;
    int32_t from = 0, to = 0;       // node numbers at its start and end
    std::string forward_to, back_to;   // destination scene or node of each movie ("" the end's node)
    std::vector<SetFrameSpec> forward, back;
};

struct SetStarSpec {
    std::string name;
    int32_t x = 0, y = 0, z = 0;
    std::string end;                // with a path: the name of its other end
    std::vector<std::array<int32_t, 3>> path;   // the path's points, first at the star
};

struct SetQuadSpec {
    std::string name;
    int32_t x = 0, y = 0, z = 0;
    double turn_y = 0, turn_x = 0;   // radians
    int32_t width = 0, height = 0;
    std::vector<uint8_t> script;
};

struct SetFileSpec {
    std::string name;
    std::vector<uint8_t> script;
    int16_t left = 0, top = 0, width = 640, height = 480;
    int32_t depth_steps = 256, eye_advance = 0, far_distance = 200000, further = 0;
    std::string scene, view;        // where it opens by default
    std::vector<SetStillSpec> stills;
    std::vector<SetNodeSpec> nodes;
    std::vector<SetRoadSpec> roads;
    std::vector<SetStarSpec> stars;
    std::vector<SetQuadSpec> quads;  // none: the set has no quad list
};

// The resources of the file in order: resource i is element i.
bool title_build_set_file(const SetFileSpec &spec, std::vector<std::vector<uint8_t>> *out, std::string *error);
