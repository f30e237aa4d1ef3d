#pragma once
// Star files of resources for the cache and read-ahead tests.
#include "host/bytes.h"
#include "platform/rsrc.h"
#include "platform/star.h"
#include "platform/virt.h"
#include "storage_fixture.h"

// Resource data: the header {0x50000, tag} and then a pattern of n bytes.

// The cache tests fill 'TILE' records with a pattern rather than a tile
// list, so they take them with the header check alone (the version and
// tag), which is all the cache itself relies on.
inline int16_t tile_header_check(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("TILE")); }
inline std::vector<uint8_t> resource(uint32_t tag, size_t n, uint32_t seed, int32_t version = 0x50000) {
    std::vector<uint8_t> d(8);
    le_store_i32(d.data(), version);
    le_store_u32(d.data() + 4, tag);
    std::vector<uint8_t> p = pattern(n, seed);
    d.insert(d.end(), p.begin(), p.end());
    return d;
}

inline MemHandle handle_of(const std::vector<uint8_t> &d) {
    MemHandle h = mem_new_handle(static_cast<int32_t>(d.size()));
    if (!d.empty()) std::memcpy(mem_lock_handle(h), d.data(), d.size());
    if (!d.empty()) mem_unlock_handle(h);
    return h;
}

inline std::vector<uint8_t> bytes_of(MemHandle h) {
    const uint8_t *p = static_cast<const uint8_t *>(mem_lock_handle(h));
    std::vector<uint8_t> v(p, p + mem_handle_size(h));
    mem_unlock_handle(h);
    return v;
}

class CacheTest : public StorageTest {
  protected:
    void TearDown() override {
        EXPECT_EQ(virt_close_all_files(), 0);
        virt_set_budget(0);
        virt_set_close_hook(nullptr);
        StorageTest::TearDown();
    }

    // A star file of count 'TILE' resources of n bytes each (seed = number).
    void make_file(const std::string &name, int count, size_t n) {
        ASSERT_EQ(star_create(path(name), count, fourcc("TEST"), 0), 0);
        StarFile s{};
        ASSERT_EQ(star_open(path(name), &s), 0);
        for (int i = 0; i < count; ++i) {
            std::vector<uint8_t> d = resource(fourcc("TILE"), n, static_cast<uint32_t>(i));
            int32_t number = -1;
            ASSERT_EQ(star_add_record_bytes(&s, &number, d.data(), static_cast<int32_t>(d.size())), 0);
        }
        ASSERT_EQ(star_close(&s), 0);
    }

    VirtualFile *open(const std::string &name) {
        VirtualFile *f = nullptr;
        EXPECT_EQ(virt_open_file(path(name), &f), 0);
        return f;
    }

    bool cached(VirtualFile *f, ResourceId id) {
        int16_t c = -1;
        EXPECT_EQ(virt_is_cached(f, id, &c), 0);
        return c == 1;
    }

    void get_release(VirtualFile *f, ResourceId id) {
        MemHandle h = nullptr;
        ASSERT_EQ(virt_get_resource(f, id, &h, tile_header_check), 0);
        ASSERT_EQ(virt_release_resource(f, id), 0);
    }
};
