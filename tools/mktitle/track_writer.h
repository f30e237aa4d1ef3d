#pragma once
// Sound-track files ('TRAK') as the runtime reads them: resource 0 the
// header ('SHED'), 1 the themes and their order ('STHM'), 2 the sound list
// ('SSND'), then one 'SOUN' resource per theme and per sound. Used by
// mktitle and by the engine's tests.
#include <cstdint>
#include <string>
#include <vector>

struct TrackThemeSpec {
    std::string name;            // at most 19 characters (the runtime keeps 15)
    std::vector<uint8_t> sound;  // the 'SOUN' resource's data
};

struct TrackSoundSpec {
    std::string name;            // at most 15 characters
    std::vector<uint8_t> sound;
    bool on_demand = false;      // loaded when first played, unloaded once idle
};

struct TrackFileSpec {
    std::string name;              // the track's name, at most 15 characters
    bool themes_on_demand = false; // only the themes the order uses are loaded
    int32_t loop_back = 0;         // the order entry (from 0) the chain goes on at
    std::vector<int16_t> order;    // theme numbers from 1, at most 256
    std::vector<TrackThemeSpec> themes;
    std::vector<TrackSoundSpec> sounds;
};

// The resources in order; false with the reason (a name too long, an order
// too long or without themes, more sounds than a track holds).
bool title_build_track_file(const TrackFileSpec &spec, std::vector<std::vector<uint8_t>> *out, std::string *error);
