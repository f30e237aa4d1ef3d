// The loop and cricket tables of a saved game: written and read through
// their owners' byte images, judged whole before a restore begins.
#include <cstring>

#include "save.h"
#include "save_format.h"
#include "world/idle.h"

static_assert(int{SAVE_LOOP_COUNT} == int{IDLE_LOOP_SLOTS} && int{SAVE_LOOP_SIZE} == int{IDLE_LOOP_IMAGE},
              "the loop table as saved");
static_assert(int{SAVE_CRICKET_COUNT} == int{IDLE_CRICKET_SLOTS} && int{SAVE_CRICKET_SIZE} == int{IDLE_CRICKET_IMAGE},
              "the cricket table as saved");

namespace {

bool active(const uint8_t *image) { return image[0] != 0 || image[1] != 0; }

void store_tables(uint8_t *loops, uint8_t *crickets, uint8_t *walks) {
    idle_loops_save(loops);
    idle_crickets_save(crickets);
    // No walk exists: every walk slot is stored empty.
    std::memset(walks, 0, size_t{SAVE_WALK_COUNT} * SAVE_WALK_SIZE);
}

bool check_tables(const uint8_t *loops, const uint8_t *crickets, const uint8_t *walks) {
    for (int32_t i = 0; i < SAVE_LOOP_COUNT; i++) {
        LoopSlot slot;
        if (!idle_loop_from_image(loops + i * SAVE_LOOP_SIZE, &slot)) return false;
    }
    for (int32_t i = 0; i < SAVE_CRICKET_COUNT; i++) {
        CricketSlot slot;
        if (!idle_cricket_from_image(crickets + i * SAVE_CRICKET_SIZE, &slot)) return false;
    }
    for (int32_t i = 0; i < SAVE_WALK_COUNT; i++)
        if (active(walks + i * SAVE_WALK_SIZE)) return false;
    return true;
}

void restore_tables(const uint8_t *loops, const uint8_t *crickets, const uint8_t *,
                    const std::vector<std::vector<uint8_t>> &) {
    // Judged by check_tables before the world was torn down.
    idle_loops_restore(loops, size_t{SAVE_LOOP_COUNT} * SAVE_LOOP_SIZE);
    idle_crickets_restore(crickets, size_t{SAVE_CRICKET_COUNT} * SAVE_CRICKET_SIZE);
}

}  // namespace

SaveWorldOps save_frame_table_ops() {
    SaveWorldOps ops = save_world;
    ops.slot_tables = store_tables;
    ops.walk_path = nullptr;
    ops.restore_slot_tables = restore_tables;
    ops.check_slot_tables = check_tables;
    return ops;
}
