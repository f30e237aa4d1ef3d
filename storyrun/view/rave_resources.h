#pragma once
// Reading the set's resources the stage view travels through: still scenes
// ('SCEN'), painting lists ('BLIS') and roads ('CMOV', a header and 112-byte
// frames), each read within the bytes the resource holds.
#include <cstdint>
#include <cstring>

#include "host/bytes.h"
#include "platform/mem.h"
#include "platform/services.h"

struct RaveData {
    const uint8_t *p;
    int32_t size;
    // A field outside the data reads as 0.
    int32_t i32(int32_t at) const { return at >= 0 && at + 4 <= size ? le_load_i32(p + at) : 0; }
    double f64(int32_t at) const {
        if (at < 0 || at + 8 > size) return 0;
        const uint64_t bits = le_load_u32(p + at) | static_cast<uint64_t>(le_load_u32(p + at + 4)) << 32;
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
};

// The data of a held resource, locked until mem_unlock_handle.
RaveData rave_data(MemHandle h);
// The entries of a list (count at count_at, entries of size from first)
// that lie wholly inside the data.
int32_t rave_list_count(const RaveData &d, int32_t count_at, int32_t first, int32_t size);

enum : int32_t {
    RAVE_ROAD_NODE = 20,
    RAVE_ROAD_COUNT = 28,
    RAVE_ROAD_SCENE = 32,
    RAVE_ROAD_FRAMES = 36,
    RAVE_FRAME_SIZE = 112,
    RAVE_FRAME_PICTURE = 96,
    RAVE_FRAME_VIEW = 108,
};

// A road's frame count (the frames inside its data) and frame i's data.
int32_t rave_frame_count(const RaveData &road);
RaveData rave_frame(const RaveData &road, int32_t i);
// The first frame from `from` on that stands at the view, -1 when none.
int32_t rave_frame_at_view(const RaveData &road, int32_t view, int32_t from);

// Shows one road frame: the camera takes its placement; its picture and
// depth mask become the stage's background.
void rave_show_road_frame(const RaveData &frame);
// Appends a node's 'NODE', further resource, 'SPHR' and tiles to a
// read-ahead list of n ids (at most 64) and records the node's tile run.
int32_t rave_add_node_prefetch(const SetEntry *node, ResourceId *ids, int32_t n);
void rave_open_node_view(const SetEntry *node);
