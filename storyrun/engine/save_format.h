#pragma once
// The saved-game file: a star file of type 'SAVE' whose resources, in
// order, are the header with the open files and volume paths (0), the
// 'RUNT' record (1), the actor, cast, prop, shop and track tables (2-6),
// three sound lists per track, the global variables, the loop, cricket and
// walk tables, one walk path per active walk that owns one, and the table
// of local copies. Every resource starts with 0x00050000 and its tag; all
// integers are little-endian.
//
// The checks here read a saved game whole and judge it before the running
// world is touched: sizes, tags, counts, record sizes, the owners' checks
// of each record, and every cross reference (file keys, walk paths).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

constexpr uint32_t SAVE_VERSION = 0x00050000;
enum : int32_t {
    SAVE_HEADER_SIZE = 2856,
    SAVE_OPEN_FILE_SIZE = 260,
    SAVE_TABLE_HEADER = 32,
    SAVE_RUNT_SIZE = 612,
    SAVE_ACTOR_SIZE = 258,
    SAVE_CONTAINER_SIZE = 28,
    SAVE_PROP_SIZE = 254,
    SAVE_TRACK_SIZE = 564,
    SAVE_SOUND_SIZE = 46,
    SAVE_LOOP_SIZE = 158,
    SAVE_LOOP_COUNT = 64,
    SAVE_CRICKET_SIZE = 84,
    SAVE_CRICKET_COUNT = 16,
    SAVE_WALK_SIZE = 128,
    SAVE_WALK_COUNT = 16,
    SAVE_LOCAL_SIZE = 520,
    SAVE_LOCAL_COUNT = 32,
    // Resources besides the track sound lists and the walk paths: header,
    // 'RUNT', five tables, 'VARS', three slot tables, local copies.
    SAVE_FIXED_RESOURCES = 12,
    SAVE_INDEX_CAPACITY = 1000,
};
// Where the walk slot keeps its active word and its path (an id, 0 none),
// and the loop slot its tick deadline.
enum : int32_t { SAVE_WALK_PATH_OFFSET = 36, SAVE_LOOP_DEADLINE_OFFSET = 6 };

struct SaveOpenFile {
    uint32_t key;
    PStringBuffer path;
};

struct SaveHeader {
    PStringBuffer game;
    PStringBuffer cd;
    PStringBuffer volumes[9];
    uint32_t theme_key;
    uint32_t effect_key;
    int32_t effect_id;
    std::vector<SaveOpenFile> files;
};

std::vector<uint8_t> save_header_to_bytes(const SaveHeader &h);
// False for a size that is not 2856 + 260 x N, another version or tag.
bool save_header_from_bytes(const uint8_t *data, size_t size, SaveHeader *out);
// A table resource: its 32-byte header and count x size bytes of records.
std::vector<uint8_t> save_table_to_bytes(FourCharCode tag, int32_t count, int32_t size, const uint8_t *records);

// A table found in a saved game.
struct SaveTable {
    const uint8_t *records = nullptr;
    int32_t count = 0;
    int32_t size = 0;
};

// A saved game read whole (its resources in order), and the parts the
// checks found in it.
struct SaveImage {
    std::vector<std::vector<uint8_t>> resources;
};
struct SaveContents {
    SaveHeader header{};
    const uint8_t *runt = nullptr;
    SaveTable actors, casts, props, shops, tracks, loops, crickets, walks, locals;
    std::vector<SaveTable> sounds;   // three per track
    const uint8_t *vars = nullptr;
    int32_t vars_size = 0;
    std::vector<SaveTable> paths;    // each walk path whole ('DRIV' resource), in walk slot order
};

// Judges a saved game's resources; true with contents pointing into img,
// else false with the reason in why (for the log; the user sees one
// message).
bool save_check_image(const SaveImage &img, SaveContents *out, std::string *why);

// The key of a file a record names, for the cross checks and the restore.
inline uint32_t save_member_file_key(const uint8_t *image) {
    return uint32_t(image[2]) | uint32_t(image[3]) << 8 | uint32_t(image[4]) << 16 | uint32_t(image[5]) << 24;
}
inline uint32_t save_container_file_key(const uint8_t *image) {
    return uint32_t(image[0]) | uint32_t(image[1]) << 8 | uint32_t(image[2]) << 16 | uint32_t(image[3]) << 24;
}
