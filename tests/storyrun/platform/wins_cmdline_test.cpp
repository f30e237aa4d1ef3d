// The command line: switches taken out, the rest joined and turned into the
// engine's first message, the single existing file as open "<path>", and
// refusals with the "Command line error" note.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/box.h"
#include "host/log.h"
#include "platform/wins_cmdline.h"

namespace {

struct Result {
    CommandLine cmd;
    std::string message;
};

Result parse(std::vector<std::string> args) {
    args.insert(args.begin(), "storyrun");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    Result r;
    wins_parse_command_line(static_cast<int>(argv.size()), argv.data(), &r.cmd);
    if (r.cmd.has_message) r.message.assign(reinterpret_cast<const char *>(r.cmd.message + 1), r.cmd.message[0]);
    return r;
}

class CommandLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host_log_clear();
        const char *dir = std::getenv("STORY_BINARY_DIR");
        file = std::string(dir ? dir : "/tmp") + "/cmdline-title.boot";
        FILE *f = std::fopen(file.c_str(), "w");
        std::fputs("boot", f);
        std::fclose(f);
    }
    void TearDown() override { std::remove(file.c_str()); }
    std::string file;
};

TEST_F(CommandLineTest, TheRestBecomesTheFirstMessage) {
    struct Case {
        std::vector<std::string> args;
        const char *message;   // null: nothing posted
    };
    const Case cases[] = {
        {{}, nullptr},
        {{"Titles:Start"}, "open \"Titles:Start\""},
        {{"play", "now"}, "play now"},
        {{"quit"}, "quit"},
        {{"open", "\"/t/a.boot\""}, "open \"/t/a.boot\""},
        {{"/no/such/file.boot"}, "open \"/no/such/file.boot\""},   // meant as a boot file
        {{"a,b:c"}, "a,b:c"},
        {{"--event-log", "/tmp/x.log", "Disc:Start"}, "open \"Disc:Start\""},
        {{"--register"}, nullptr},
        {{"caf\xc3\xa9"}, "caf\x8e"},
    };
    for (const Case &c : cases) {
        Result r = parse(c.args);
        EXPECT_EQ(r.cmd.has_message, c.message != nullptr) << (c.args.empty() ? "" : c.args[0]);
        if (c.message) { EXPECT_EQ(r.message, c.message); }
    }
}

// A file named alone is posted as an open whatever its kind (the engine
// ignores one that is not a boot file); the one that is not is kept so that
// the program can say it will not be opened.
TEST_F(CommandLineTest, AFileThatIsNotABootFileIsNamed) {
    const std::string other = file.substr(0, file.size() - 5) + ".txt";
    FILE *f = std::fopen(other.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    struct Case {
        std::string arg;
        bool named;   // kept in not_boot_file
    };
    const Case cases[] = {
        {other, true},
        {file, false},                    // a boot file
        {"/no/such/file.txt", false},     // not an existing file: the engine says why
        {"quit", false},                  // a message
    };
    for (const Case &c : cases) {
        Result r = parse({c.arg});
        EXPECT_EQ(r.cmd.not_boot_file, c.named ? c.arg : "") << c.arg;
    }
    Result r = parse({other});
    EXPECT_TRUE(r.cmd.has_message);
    EXPECT_EQ(r.message.rfind("open \"", 0), 0u) << r.message;
    std::remove(other.c_str());
}

TEST_F(CommandLineTest, SwitchesAreTakenOut) {
    Result r = parse({"--event-log", "/tmp/events.txt", "--register", "--frobnicate"});
    EXPECT_EQ(r.cmd.event_log, "/tmp/events.txt");
    EXPECT_TRUE(r.cmd.register_types);
    EXPECT_EQ(r.cmd.unknown, "--frobnicate");
    EXPECT_FALSE(r.cmd.has_message);
    EXPECT_EQ(parse({"--event-log=/tmp/e2"}).cmd.event_log, "/tmp/e2");
    EXPECT_FALSE(r.cmd.authoring);
    Result a = parse({"--authoring", "quit"});
    EXPECT_TRUE(a.cmd.authoring);
    EXPECT_TRUE(a.cmd.unknown.empty());
    EXPECT_EQ(a.message, "quit");
    // The address switch takes its value in either form and leaves the
    // rest as the message.
    Result net = parse({"--net-address", "127.0.0.3", "quit"});
    EXPECT_EQ(net.cmd.net_address, "127.0.0.3");
    EXPECT_EQ(net.message, "quit");
    EXPECT_EQ(parse({"--net-address=10.1.2.3"}).cmd.net_address, "10.1.2.3");
    EXPECT_EQ(parse({"--net-address"}).cmd.unknown, "--net-address");  // no value
    EXPECT_EQ(net.cmd.wrong, "");
}

// --net-address takes only a dotted IPv4 address; anything else is a wrong
// command line, named, and not this machine's address.
TEST_F(CommandLineTest, ANetAddressThatIsNoAddressIsWrong) {
    for (const char *good : {"0.0.0.0", "255.255.255.255", "10.1.2.3"})
        EXPECT_EQ(parse({"--net-address", good}).cmd.wrong, "") << good;
    for (const char *bad : {"999.1.1.1", "1.2.3", "1.2.3.4.5", "1.2.3.4x", "a.b.c.d", "1..2.3", "1.2.3.0256", " 1.2.3.4"}) {
        Result r = parse({"--net-address", bad});
        EXPECT_NE(r.cmd.wrong.find(std::string("--net-address ") + bad + ":"), std::string::npos) << bad;
    }
    EXPECT_NE(parse({"--net-address="}).cmd.wrong, "");
}

TEST_F(CommandLineTest, ASingleExistingFileIsOpened) {
    Result r = parse({file});
    ASSERT_TRUE(r.cmd.has_message);
    EXPECT_EQ(r.message, "open \"" + file + "\"");
}

// A single word meant as a boot file is opened even when it is not there
// (the engine then says why it cannot open it); other words stay a message.
TEST_F(CommandLineTest, AMissingBootFileIsStillOpened) {
    const struct {
        const char *word, *message;
    } cases[] = {
        {"/no/such/title.boot", "open \"/no/such/title.boot\""},
        {"./here", "open \"./here\""},
        {"Missing.BOOT", "open \"Missing.BOOT\""},
        {"quit", "quit"},
        {"notes.txt", "notes.txt"},
    };
    for (const auto &c : cases) EXPECT_EQ(parse({c.word}).message, c.message) << c.word;
}

TEST_F(CommandLineTest, TooLongOrUnmappableTextIsRefusedWithANote) {
    const std::string cases[] = {std::string(256, 'x'), "snow\xe2\x98\x83man"};
    for (const std::string &text : cases) {
        host_log_clear();
        host_box_script_push(HOST_ANSWER_OK);
        Result r = parse({text});
        EXPECT_FALSE(r.cmd.has_message);
        EXPECT_TRUE(r.cmd.refused);
        char line[4096];
        ASSERT_TRUE(host_log_entry(0, line, sizeof line));
        EXPECT_NE(std::string(line).find("Command line error:"), std::string::npos);
    }
    // 255 bytes still fit, and a colon-first text that would not fit in its
    // quotes is refused rather than cut.
    EXPECT_TRUE(parse({std::string(255, 'y')}).cmd.has_message);
    host_box_script_push(HOST_ANSWER_OK);
    EXPECT_TRUE(parse({"D:" + std::string(250, 'z')}).cmd.refused);
}

} // namespace
