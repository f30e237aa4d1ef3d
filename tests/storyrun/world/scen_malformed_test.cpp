// Set files whose records break their structure: each check rule refuses
// its record (111), and the set module stops through the fatal reporter
// naming itself where a script first reads the record, never reading past
// the data. Run under ASan, a read outside a record would fail the test.
#include "scen_fixture.h"

namespace {

struct Malformed {
    const char *rule;
    const char *tag;      // the record changed (the first of its kind)
    const char *change;   // OFFSET:TYPE=VALUE
    const char *reader;   // the script that reads it after opening the set
};

// The index of the first resource of that kind among the built ones.
int first_of(const std::vector<std::vector<uint8_t>> &res, const char *tag) {
    const uint32_t want = (uint32_t(uint8_t(tag[0])) << 24) | (uint32_t(uint8_t(tag[1])) << 16) |
                          (uint32_t(uint8_t(tag[2])) << 8) | uint8_t(tag[3]);
    for (size_t i = 0; i < res.size(); i++)
        if (res[i].size() >= 8 && le_load_u32(res[i].data() + 4) == want) return static_cast<int>(i);
    return -1;
}

TEST_F(Sets, MalformedRecordsEndInTheModulesFatalStop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Malformed cases[] = {
        {"header under 310 bytes", "MAZE", "0:size=309", ""},
        {"header width below 1", "MAZE", "136:i16=0", ""},
        {"header height below 1", "MAZE", "138:i16=-3", ""},
        {"directory count below 0", "MAPR", "20:i32=-1", ""},
        {"directory shorter than its entries", "MAPR", "24:i32=4", ""},
        {"star list shorter than its stars", "MARK", "24:i32=5", ""},
        {"walk path of one point", "DRIV", "32:i32=1", ""},
        {"walk path shorter than its points", "DRIV", "32:i32=6", ""},
        {"quad list shorter than its quads", "BLI3", "24:i32=3", ""},
        {"scene shorter than its views", "SCEN", "72:i32=5", ""},
        {"node under 52 bytes", "NODE", "0:size=51", "message(countexits(\"Pond\"))"},
        {"painting list shorter than its paintings", "BLIS", "24:i32=3",
         "message(countpaintings(\"Hall\", \"north\"))"},
        {"road movie without a frame", "CMOV", "28:i32=0", "scenewarm(\"Hall\")"},
        {"road movie shorter than its frames", "CMOV", "28:i32=99", "scenewarm(\"Hall\")"},
    };
    for (const Malformed &c : cases) {
        std::vector<std::vector<uint8_t>> res;
        std::string error;
        ASSERT_TRUE(title_build_set_file(scen_garden(), &res, &error)) << error;
        const int at = first_of(res, c.tag);
        ASSERT_GE(at, 0) << c.tag;
        ASSERT_TRUE(title_apply_patch(std::to_string(at) + ":" + c.change, &res, &error)) << error;
        ASSERT_TRUE(title_write_star_file(dir / "bad.sett", fourcc("SETT"), fourcc("S5RT"), res, &error)) << error;
        EXPECT_EXIT(run(std::string("opensetfile(\"bad\")\n") + c.reader), ::testing::ExitedWithCode(1),
                    "Error message:\tBad file type\nSource file:\tScen")
            << c.rule;
        close_title();
    }
}

}  // namespace
