// The member sound, warming and locking: what stays got in the resource
// cache, and what is loaded again.
#include "sound_encode.h"
#include "world_fixture.h"

namespace {

class Resources : public World {
protected:
    // One member "A" whose pose "talk" (2 frames, timed) has a sound and two
    // views; pose "mute" has none. Resources: 0 header, 1 cast script, 2
    // member, 3 its script, 4 "talk", 5 its sound, 6 and 7 sprites, 8
    // "mute", 9 its sprite.
    void open_talker(bool shop = false) {
        std::vector<int16_t> samples(4000, 1000);
        ObjectAnimSpec talk = world_anim("talk", 2, 10);
        talk.sound = sound_encode(samples.data(), samples.size(), 22050, WAVE_CODING_DELTA);
        ASSERT_FALSE(talk.sound.empty());
        object_file(shop ? "c.shop" : "c.cast",
                    cast("C", "", {world_member("A", "", {talk, world_anim("mute", 1)})}, shop));
        title(std::string("code open()\n") + (shop ? "openshopfile" : "opencastfile") +
              "(\"c\")\nendcode\n"
              "code s()\nactorsound(\"A\", 200, 128)\nendcode\n"
              "code ps()\npropsound(\"A\", 200, 128)\nendcode\n"
              "code mute()\nactorpose(\"A\", \"mute\")\nactorsound(\"A\", 1, 1)\nendcode\n"
              "code lock()\nactorlock(\"A\", true)\nendcode\ncode unlock()\nactorlock(\"A\", false)\nendcode\n"
              "code warm()\nactorwarm(\"A\")\nactorseek(\"A\")\ncastwarm(\"C\")\nendcode\n"
              "code plock()\nshoplock(\"C\", true)\nendcode\ncode punlock()\nshoplock(\"C\", false)\nendcode\n");
        ASSERT_EQ(send("open()"), 0);
    }
    std::vector<int32_t> locks() {
        ObjectRecord r;
        obj_get(&obj_kinds[0], 0, &r);
        std::vector<int32_t> out;
        for (ResourceId id = 0; id <= 9; id++) out.push_back(virt_lock_count(r.file, id));
        return out;
    }
    std::vector<int32_t> prop_locks() {
        ObjectRecord r;
        obj_get(&obj_kinds[1], 0, &r);
        std::vector<int32_t> out;
        for (ResourceId id = 0; id <= 9; id++) out.push_back(virt_lock_count(r.file, id));
        return out;
    }
};

TEST_F(Resources, ActorSoundTwiceRestartsTheLoadedSoundAndStartsThePose) {
    open_talker();
    ASSERT_EQ(send("s()"), 0);
    ObjState *s = obj_state(&obj_kinds[OBJ_ACTORS]);
    ASSERT_TRUE(s->sound_loaded);
    EXPECT_EQ(s->sound.id, 5);
    EXPECT_EQ(s->sound.volume, 200);
    ActorRecord a;
    ASSERT_EQ(acto_find_by_name(reinterpret_cast<const uint8_t *>("\x01" "A"), &a), 0);
    EXPECT_TRUE(a.anim_flags & OBJ_ANIM_STARTED) << "the pose runs in step with its sound";
    // A mark the sound layer never touches: a second load would clear it.
    s->sound.state = 77;
    ASSERT_EQ(send("s()"), 0);
    EXPECT_EQ(s->sound.state, 77);
    // A pose without sound: 10, and the loaded sound stays.
    EXPECT_EQ(send("mute()"), SERR_NO_OBJECT);
    EXPECT_TRUE(s->sound_loaded);
    EXPECT_EQ(s->sound.state, 77);
}

TEST_F(Resources, LockingHoldsEveryResourceAndUnlockingGivesAllBack) {
    open_talker();
    const std::vector<int32_t> before = locks();
    ASSERT_EQ(send("lock()"), 0);
    const std::vector<int32_t> locked = locks();
    for (ResourceId id : {3, 4, 5, 6, 7, 8, 9}) EXPECT_EQ(locked[id], std::max(before[id], 0) + 1) << id;
    ASSERT_EQ(send("lock()"), 0);  // already locked: nothing more
    EXPECT_EQ(locks(), locked);
    ASSERT_EQ(send("unlock()"), 0);
    const std::vector<int32_t> after = locks();
    for (ResourceId id = 0; id <= 9; id++) EXPECT_EQ(std::max(after[id], 0), std::max(before[id], 0)) << id;
    ASSERT_EQ(send("warm()"), 0);
    const std::vector<int32_t> warmed = locks();
    for (ResourceId id = 0; id <= 9; id++) EXPECT_EQ(std::max(warmed[id], 0), std::max(before[id], 0)) << id;
    // Locked while the title ends: the end of the title gives it all back.
    ASSERT_EQ(send("lock()"), 0);
}

TEST_F(Resources, ShopLockAndPropSound) {
    open_talker(true);
    const std::vector<int32_t> before = prop_locks();
    ASSERT_EQ(send("plock()"), 0);
    EXPECT_EQ(prop_locks()[6], std::max(before[6], 0) + 1);
    ASSERT_EQ(send("punlock()"), 0);
    for (ResourceId id = 0; id <= 9; id++) EXPECT_EQ(std::max(prop_locks()[id], 0), std::max(before[id], 0)) << id;
    ASSERT_EQ(send("ps()"), 0);
    EXPECT_TRUE(obj_state(&obj_kinds[OBJ_PROPS])->sound_loaded);
    EXPECT_FALSE(obj_state(&obj_kinds[OBJ_ACTORS])->sound_loaded);
}

TEST_F(Resources, FrameImagesForPlugIns) {
    open_talker();
    const uint8_t a[] = "\x01" "A";
    MemHandle h = acto_copy_frame_image(a, reinterpret_cast<const uint8_t *>("\x04" "talk"), 0, 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(mem_handle_size(h), 8);  // the placeholder sprite
    mem_dispose_handle(h);
    h = acto_copy_frame_image(a, reinterpret_cast<const uint8_t *>(""), 0, 0);  // the first pose
    ASSERT_NE(h, nullptr);
    mem_dispose_handle(h);
    // Frames outside the table, unknown names: none, and nothing read.
    EXPECT_EQ(acto_copy_frame_image(a, reinterpret_cast<const uint8_t *>("\x04" "talk"), 0, 256), nullptr);
    EXPECT_EQ(acto_copy_frame_image(a, reinterpret_cast<const uint8_t *>("\x04" "talk"), 0, -1), nullptr);
    EXPECT_EQ(acto_copy_frame_image(a, reinterpret_cast<const uint8_t *>("\x04" "none"), 0, 0), nullptr);
    EXPECT_EQ(acto_copy_frame_image(reinterpret_cast<const uint8_t *>("\x01" "B"),
                                    reinterpret_cast<const uint8_t *>("\x04" "talk"), 0, 0),
              nullptr);
    EXPECT_EQ(acto_copy_frame_image(a, reinterpret_cast<const uint8_t *>("\x10" "0123456789abcdef"), 0, 0), nullptr);
    // No prop of that name.
    EXPECT_EQ(prop_copy_frame_image(a, reinterpret_cast<const uint8_t *>(""), 0, 0), nullptr);
}

}  // namespace
