// Checks story_add_test's PER_CASE form from the inside: every case of this
// program is run by CTest on its own, so each sees a fresh process and the
// settings and runtime folders named after it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

int gCasesRun = 0;

std::string Env(const char *name) {
    const char *v = std::getenv(name);
    return v ? v : "";
}

// The CTest name of the running case, as the folders are named.
std::string CaseName() {
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string("story_per_case_test.") + info->test_suite_name() + "." + info->name();
}

void ExpectOwnSetup() {
    EXPECT_EQ(++gCasesRun, 1) << "more than one case ran in this process";
    const std::string binary = Env("STORY_BINARY_DIR");
    ASSERT_FALSE(binary.empty());
    EXPECT_EQ(Env("XDG_CONFIG_HOME"), binary + "/test-config/" + CaseName());
    EXPECT_EQ(Env("XDG_RUNTIME_DIR"), binary + "/test-runtime/" + CaseName());
    EXPECT_EQ(Env("HOST_VIDEO"), "headless");
    EXPECT_EQ(Env("HOST_AUDIO"), "capture");
    EXPECT_EQ(Env("HOST_TEST_MODE"), "1");
    EXPECT_FALSE(Env("STORY_SOURCE_DIR").empty());
    EXPECT_EQ(Env("STORY_PER_CASE_MARK"), "given");
}

}  // namespace

TEST(PerCase, FirstCaseHasItsOwnProcessAndFolders) { ExpectOwnSetup(); }
TEST(PerCase, SecondCaseHasItsOwnProcessAndFolders) { ExpectOwnSetup(); }
TEST(OtherSuite, ACaseOfAnotherSuiteToo) { ExpectOwnSetup(); }
