/*
 * Looks up program resources by name and by number. A cursor comes back as the host's own object,
 * while raw data is copied into a handle in the current memory zone, so releasing that must free a
 * block. A resource that does not exist gives null.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "fatal_expect.h"
#include "host/bytes.h"
#include "host/resources.h"
#include "platform/puti.h"
#include "pstring.h"

namespace {

TEST(PutiResource, ProgramCursorsAreFoundByNameAndNumber) {
    const char *names[] = {"ARROW", "FIST", "GODOWN", "GOLEFT", "GORIGHT", "GOSTRAIGHT", "GOUP",
                           "HAND",  "MAGIC", "MITTROLL", "MITTSTD", "SIGHT", "TOUCH", "WATCH"};
    for (const char *name : names) {
        PStr n(name);
        ProgramResource r = puti_load_named_resource(fourcc("CURS"), n);
        EXPECT_NE(r, nullptr) << name;
        puti_release_resource(r, fourcc("CURS"));
    }
    PStr lower("arrow");
    // Names match in any case, and the result is the very pointer that the host's table holds.
    EXPECT_EQ(puti_load_named_resource(fourcc("CURS"), lower), host_find_cursor("CURS.ARROW"));
    for (int16_t n : {2000, 4000, 5000, 6000, 7000, 8000, 9000})
        EXPECT_NE(puti_load_numbered_resource(fourcc("CURS"), n), nullptr) << n;
    EXPECT_EQ(puti_load_numbered_resource(fourcc("CURS"), 3000), nullptr);
    PStr missing("NOSUCH");
    EXPECT_EQ(puti_load_named_resource(fourcc("CURS"), missing), nullptr);
}

TEST(PutiResource, RawResourceIsCopiedIntoAHandle) {
    static const char data[] = "raw bytes";
    // A named resource joins type and name with a dot, a numbered one has its number straight
    // after the type. Both entries share the data, but the second is only 3 bytes long.
    static const host_resource list[] = {{"RAW", "TEXT.NOTES", data, 9}, {"RAW", "TEXT12", data, 3}};
    host_register_resources(list, 2);

    MemZone zone;
    // The zone must be current before the load, as the copy is allocated there.
    mem_init_zone(&zone, 100000);
    PStr name("notes");
    MemHandle h = static_cast<MemHandle>(puti_load_named_resource(fourcc("TEXT"), name));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(mem_handle_size(h), 9);
    EXPECT_EQ(std::memcmp(mem_lock_handle(h), "raw bytes", 9), 0);
    mem_unlock_handle(h);
    EXPECT_EQ(zone.block_count, 1);
    puti_release_resource(h, fourcc("TEXT"));
    EXPECT_EQ(zone.block_count, 0);

    MemHandle n = static_cast<MemHandle>(puti_load_numbered_resource(fourcc("text"), 12));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(mem_handle_size(n), 3);
    puti_release_resource(n, fourcc("text"));
    EXPECT_EQ(puti_load_numbered_resource(fourcc("TEXT"), 13), nullptr);
    // The zone is a local variable, so it must stop being the current one before the function
    // returns.
    mem_set_application_zone();
}

} // namespace
