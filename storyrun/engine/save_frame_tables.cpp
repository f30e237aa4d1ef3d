// The walk, loop and cricket tables of a saved game: written and read
// through their owners' byte images (a walk's path as its own resource),
// judged whole before a restore begins.
#include <cstring>

#include "save.h"
#include "save_format.h"
#include "world/idle.h"
#include "world/idle_walks.h"

static_assert(int{SAVE_LOOP_COUNT} == int{IDLE_LOOP_SLOTS} && int{SAVE_LOOP_SIZE} == int{IDLE_LOOP_IMAGE},
              "the loop table as saved");
static_assert(int{SAVE_CRICKET_COUNT} == int{IDLE_CRICKET_SLOTS} && int{SAVE_CRICKET_SIZE} == int{IDLE_CRICKET_IMAGE},
              "the cricket table as saved");
static_assert(int{SAVE_WALK_COUNT} == int{IDLE_WALK_SLOTS} && int{SAVE_WALK_SIZE} == int{IDLE_WALK_IMAGE},
              "the walk table as saved");
static_assert(SAVE_WALK_PATH_OFFSET == 36, "a walk's path field");

namespace {

void store_tables(uint8_t *loops, uint8_t *crickets, uint8_t *walks) {
    idle_loops_save(loops);
    idle_crickets_save(crickets);
    idle_walks_save(walks);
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
    return idle_walks_check(walks, size_t{SAVE_WALK_COUNT} * SAVE_WALK_SIZE);
}

void restore_tables(const uint8_t *loops, const uint8_t *crickets, const uint8_t *walks,
                    const std::vector<std::vector<uint8_t>> &paths) {
    // Judged by check_tables (and each path by the reader) before the world
    // was torn down.
    idle_loops_restore(loops, size_t{SAVE_LOOP_COUNT} * SAVE_LOOP_SIZE);
    idle_crickets_restore(crickets, size_t{SAVE_CRICKET_COUNT} * SAVE_CRICKET_SIZE);
    idle_walks_restore(walks, size_t{SAVE_WALK_COUNT} * SAVE_WALK_SIZE, paths);
}

}  // namespace

SaveWorldOps save_frame_table_ops() {
    SaveWorldOps ops = save_world;
    ops.slot_tables = store_tables;
    ops.walk_path = idle_walk_path_bytes;
    ops.restore_slot_tables = restore_tables;
    ops.check_slot_tables = check_tables;
    return ops;
}
