// Sounds loaded through the resource cache: the record filled from the
// 'SOUN' resource, its handle locked while loaded, and a malformed resource
// refused by the check before anything can play it.
#include "fatal_expect.h"
#include "storage_fixture.h"
#include "wave_sounds.h"

#include "host/bytes.h"
#include "platform/err.h"
#include "platform/star.h"
#include "platform/virt.h"

namespace {

class WaveLoad : public StorageTest {};

TEST_F(WaveLoad, LoadFillsTheRecordAndReleaseGivesTheResourceBack) {
    auto good = make_sound(3);
    std::vector<uint8_t> bad = good->data;
    le_store_u32(bad.data() + WAVE_OFF_TABLE, 20);  // a segment offset inside the header
    VP path("Test:sounds.star");
    ASSERT_EQ(star_create(path, 16, fourcc("TEST"), fourcc("TEST")), 0);
    StarFile s{};
    ASSERT_EQ(star_open(path, &s), 0);
    int32_t good_id = -1, bad_id = -1;
    ASSERT_EQ(star_add_record_bytes(&s, &good_id, good->data.data(), int32_t(good->data.size())), 0);
    ASSERT_EQ(star_add_record_bytes(&s, &bad_id, bad.data(), int32_t(bad.size())), 0);
    ASSERT_EQ(star_close(&s), 0);

    VirtualFile *file = nullptr;
    ASSERT_EQ(virt_open_file(path, &file), 0);
    SoundRef ref{};
    ref.state = 7;
    wave_load_sound(file, good_id, VP("hello"), &ref);
    EXPECT_EQ(ref.priority, good_id);
    EXPECT_EQ(ref.volume, 255);
    EXPECT_EQ(ref.pan, 128);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(ref.name + 1), ref.name[0]), "hello");
    EXPECT_EQ(ref.next, nullptr);
    EXPECT_EQ(ref.id, good_id);
    EXPECT_EQ(ref.file, file);
    EXPECT_EQ(ref.state, 7);  // the owner's
    ASSERT_NE(ref.data, nullptr);
    EXPECT_EQ(ref.data_size, int32_t(good->data.size()));
    EXPECT_EQ(std::memcmp(ref.data, good->data.data(), good->data.size()), 0);
    EXPECT_EQ(mem_handle_lock_count(ref.handle), 1);

    wave_release_sound(&ref);
    EXPECT_EQ(mem_handle_lock_count(ref.handle), 0);
    EXPECT_EQ(virt_release_resource(file, good_id), ERR_PACK_USE_COUNT);  // given back once already

    std::string text = fatal_text_of([&] { wave_load_sound(file, bad_id, VP("bad"), &ref); });
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(virt_release_resource(file, bad_id), 0);  // a refused resource stays cached, locked once
    EXPECT_EQ(virt_close_file(file), 0);
}

}  // namespace
