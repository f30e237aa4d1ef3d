#pragma once
// Building cast and shop files: the header, the members ('ACTO' / 'PROP'),
// their animations ('POSE' / 'VIEW') with views, sounds and sprites, and the
// scripts, laid out as the runtime reads them. Used by mktitle and by the
// world objects' tests, which may change the built resources before they
// are written (malformed fixtures).
#include <cstdint>
#include <string>
#include <vector>

struct ObjectViewSpec {
    std::vector<uint8_t> sprite;      // a whole 'SPRI' resource
    int shared_sprite = -1;           // or: use the sprite of this earlier view of the same animation
    int16_t cel = 0, angle = 0;
    int16_t top = 0, left = 0, bottom = 0, right = 0;  // the sprite's rectangle in its own pixels
    int16_t hot_v = 0, hot_h = 0;
    int32_t heading = 0;
};

struct ObjectAnimSpec {
    std::string name;                 // at most 15 characters
    bool play_once = false;
    int16_t frame_time = 0;           // ticks; 0 or less: one frame per update
    std::vector<int16_t> cels;        // per frame, the cel number from 1 (at most 256)
    std::vector<uint8_t> sound;       // a whole 'SOUN' resource, or none
    int shared_views = -1;            // or: the views of this other animation (index) of the member
    std::vector<ObjectViewSpec> views;
};

struct ObjectMemberSpec {
    std::string name, set, star;
    int32_t world_size = 0;
    std::vector<uint8_t> script;      // compiled
    std::vector<ObjectAnimSpec> anims;
};

struct ObjectFileSpec {
    bool shop = false;                // a shop of props, else a cast of actors
    std::string name;                 // the container's name
    std::vector<uint8_t> script;      // compiled
    std::vector<ObjectMemberSpec> members;
};

// The resources of the file in order: resource i is element i.
bool title_build_object_file(const ObjectFileSpec &spec, std::vector<std::vector<uint8_t>> *out,
                             std::string *error);

// Writes resources 0..n-1 as a new star file of that type and creator
// beside native_path, checks it and renames it over native_path.
bool title_write_star_file(const std::string &native_path, uint32_t type, uint32_t creator,
                           const std::vector<std::vector<uint8_t>> &resources, std::string *error);

// A change of built data: RES:OFFSET:TYPE=VALUE with TYPE i8, i16, i32 (a
// little-endian number) or size (the resource cut or grown to VALUE bytes).
bool title_apply_patch(const std::string &patch, std::vector<std::vector<uint8_t>> *resources,
                       std::string *error);

// A minimal 'SPRI' resource: the header and nothing drawable, for fixtures
// that never draw pixels.
std::vector<uint8_t> title_placeholder_sprite();
