// The plug-in host without a running engine: loading a title's plug-in
// folder, the script words and what they pass, and the service dispatch
// with its slot checks. The plug-ins are the variants of plugins/testplug.cpp.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../support/temp_dir.h"
#include "../platform/fatal_expect.h"
#include "../script/script_test_support.h"
#include "host/fileio.h"
#include "main_engine.h"
#include "mess.h"
#include "plug.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/volume.h"

namespace {

// The build folder comes from the environment, with the current folder as the fallback: without
// STORY_BINARY_DIR, "echo" gives ./lib/testplug_echo.so.
std::string plugin_library(const std::string &variant) {
    const char *bin = std::getenv("STORY_BINARY_DIR");
    return std::string(bin ? bin : ".") + "/lib/testplug_" + variant + ".so";
}

// SetUp loads no plug-ins: a test first fills the plugins folder through install() and then calls
// plug_load_all itself, since the files found there decide what is registered. TearDown unloads
// what is left.
class PlugHost : public ScriptTest {
protected:
    TempDir dir;
    void SetUp() override {
        start_memory_zones();
        ScriptTest::SetUp();
        main_install_subsystems();
        wins_set_volume("Title", dir.path().c_str());
        // A PString carries its length in the first byte: 0x0F is 15, the length of
        // Title:demo.boot. Its volume is the one just mapped to the temporary directory.
        runt_fill_volume_slots(reinterpret_cast<const uint8_t *>("\x0F" "Title:demo.boot"));
    }
    void TearDown() override {
        // Plug-ins go first, while the script runtime and their volume are still set up. The
        // free-space hook and the volume lie outside the fixture object, so left alone they would
        // carry over into the next test.
        plug_unload_all();
        host_fio_set_free_space_hook(nullptr);
        wins_set_volume("Title", "");
        ScriptTest::TearDown();
    }
    // Puts a variant into the title's plug-in folder under a file name.
    void install(const std::string &variant, const std::string &file) {
        dir.mkdir("plugins");
        std::filesystem::copy_file(plugin_library(variant), dir / ("plugins/" + file),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Names come in the order of the host's table, so comparing the result checks the load order
    // as well as the choice of plug-ins.
    static std::vector<std::string> registered() {
        std::vector<std::string> names;
        for (int32_t i = 0; i < plug_count(); i++) names.push_back(pstr(plug_entry(i)->name));
        return names;
    }
    // Runs a line as the console does: its outcome and its error.
    std::string line(const std::string &text, ScriptError *err = nullptr) {
        // mess_run_line reads the line from this buffer and writes the outcome over it. The
        // pending error and script state are then cleared so that a failing line does not affect
        // the next one; the outcome stays in the local buffer.
        PStr255 l;
        set_pstring(l, text);
        ScriptError e = mess_run_line(l);
        if (err) *err = e;
        runt_clear_pending_error();
        script_idle_reset();
        return pstr(l);
    }
    ScriptError error_of(const std::string &text) {
        ScriptError e = 0;
        line(text, &e);
        return e;
    }
};

// A name of 15 characters is taken while the name16 variant is not, and an extension in capitals
// still counts as a library. Variants that fail to open or lack the entry are skipped like the
// text file, the broken library and the folder with a library's name, without stopping the load.
TEST_F(PlugHost, TheFolderGivesThePlugInsThatAnswerAName) {
    install("echo", "echo.so");
    install("name15", "n15.so");
    install("name16", "n16.so");
    install("open_fails", "openfails.so");
    install("no_entry", "noentry.so");
    install("upper", "X.SO");
    dir.write("plugins/readme.txt", "not a library\n");
    dir.write("plugins/broken.so", "not a library either\n");
    dir.mkdir("plugins/folder.so");
    plug_load_all();
    // In byte order of the file names: "X.SO" before the lower-case names.
    EXPECT_EQ(registered(), (std::vector<std::string>{"upper", "echo", "fifteen_chars15"}));
    // The ones left out are unloaded again.
    for (const char *left_out : {"n16.so", "openfails.so", "noentry.so"}) {
        const std::string path = dir / (std::string("plugins/") + left_out);
        // RTLD_NOLOAD loads nothing and gives a handle only if the library is already in the
        // process, so null shows that the host closed it.
        EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << left_out;
    }
    plug_unload_all();
    EXPECT_EQ(plug_count(), 0);
    EXPECT_EQ(dlopen((dir / "plugins/echo.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST_F(PlugHost, OfTwoEqualNamesTheFirstFileByNameWins) {
    // "aa.so" answers "second" and sorts first, whatever order the folder
    // lists them in.
    install("echo", "zz.so");
    install("echo_second", "aa.so");
    plug_load_all();
    // Both stay registered under the same name; it is the lookup that takes the first.
    EXPECT_EQ(registered(), (std::vector<std::string>{"echo", "echo"}));
    // The command "who" answers the variant's tag, which tells apart two plug-ins of one name. The
    // quotes belong to the outcome, which shows a text value quoted.
    EXPECT_EQ(line("pluginfx(\"echo\", \"who\")"), "\"second\"");
}

TEST_F(PlugHost, NoFolderNoPlugIns) {
    // The plugins folder was not even created here: loading has to accept that and leave an empty
    // table, against which pluginexists answers False instead of an error.
    plug_load_all();
    EXPECT_EQ(plug_count(), 0);
    EXPECT_EQ(line("pluginexists(\"echo\")"), "False");
}

TEST_F(PlugHost, ScriptWordsPassTheirArgumentsAndAnswers) {
    install("echo", "echo.so");
    plug_load_all();
    // With no command word the plug-in lists its five slots as type or type:value. The arguments
    // 1, "abc" give 1001:1 and 1002:'abc', then 1000 for the two unused arguments and for slot 5,
    // which is still empty when the plug-in is called. A failing line has the text of its error as
    // outcome.
    struct Case {
        std::string text;
        std::string outcome;
        ScriptError err;
    } cases[] = {
        {"pluginfx(\"echo\", 1, \"abc\")", "\"1001:1 1002:'abc' 1000 1000 1000\"", 0},
        {"pluginfx(\"ECHO\", -7, \"\", 2, \"de\")", "\"1001:-7 1002:'' 1001:2 1002:'de' 1000\"", 0},
        {"pluginfx(\"echo\")", "\"1000 1000 1000 1000 1000\"", 0},
        {"pluginfx(\"echo\", \"int\", 3)", "3", 0},
        {"plugin(\"echo\", \"none\")", "OK", 0},
        {"pluginfx(\"echo\", \"none\")", runt_error_text(SERR_COMMAND_RETURNS_VALUE), SERR_COMMAND_RETURNS_VALUE},
        {"plugin(\"echo\", \"int\", 3)", runt_error_text(SERR_FUNCTION_NEEDS_VALUE), SERR_FUNCTION_NEEDS_VALUE},
        {"pluginfx(\"nosuch\", 1)", runt_error_text(SERR_NO_OBJECT), SERR_NO_OBJECT},
        {"pluginfx(\"echo\", 1 = 1)", runt_error_text(SERR_BAD_ARGUMENT_TYPE), SERR_BAD_ARGUMENT_TYPE},
        {"pluginfx(5)", runt_error_text(SERR_BAD_ARGUMENT_TYPE), SERR_BAD_ARGUMENT_TYPE},
        // The plug-in's own error comes back as the script error.
        {"pluginfx(\"echo\", \"fail\", 47)", runt_error_text(SERR_USER_ERROR), SERR_USER_ERROR},
        {"plugin(\"echo\", \"fail\", 51)", runt_error_text(SERR_PLUGIN_ERROR), SERR_PLUGIN_ERROR},
        // A result that is no script error is the plug-in's failure: never
        // silent (below 1) nor a box without a text (past the last).
        {"pluginfx(\"echo\", \"fail\", -1)", runt_error_text(SERR_PLUGIN_ERROR), SERR_PLUGIN_ERROR},
        {"plugin(\"echo\", \"fail\", -32768)", runt_error_text(SERR_PLUGIN_ERROR), SERR_PLUGIN_ERROR},
        {"pluginfx(\"echo\", \"fail\", 66)", runt_error_text(SERR_PLUGIN_ERROR), SERR_PLUGIN_ERROR},
        {"plugin(\"echo\", \"fail\", 30000)", runt_error_text(SERR_PLUGIN_ERROR), SERR_PLUGIN_ERROR},
        // A text answer is copied before the plug-in's next call reuses its
        // buffer.
        {"\"<\" @ pluginfx(\"echo\", \"text\", \"A\") @ pluginfx(\"echo\", \"text\", \"B\")", "\"<AB\"", 0},
        {"pluginexists(\"ECHO\")", "True", 0},
        {"pluginexists(\"ech\")", "False", 0},
        {"pluginexists(3)", runt_error_text(SERR_BAD_ARGUMENT_TYPE), SERR_BAD_ARGUMENT_TYPE},
    };
    for (const Case &c : cases) {
        // Starts at a value no case expects, so an error that was not written back cannot pass for
        // success.
        ScriptError err = -1;
        EXPECT_EQ(line(c.text, &err), c.outcome) << c.text;
        EXPECT_EQ(err, c.err) << c.text;
        // Checked after failing lines too: a text argument or answer must give its slot back even
        // when the call ends in an error.
        EXPECT_EQ(exec_busy_text_slots(), 0) << c.text;
    }
}

TEST_F(PlugHost, AFifthArgumentIsLeftOver) {
    install("echo", "echo.so");
    plug_load_all();
    // Slots 1 to 4 take the arguments and slot 5 is kept for the answer, so a fifth argument has
    // nowhere to go. The test asks for some error, not for a particular number.
    ScriptError err = 0;
    line("pluginfx(\"echo\", 1, 2, 3, 4, 5)", &err);
    EXPECT_NE(err, 0);
    // Four are fine.
    EXPECT_EQ(line("pluginfx(\"echo\", 1, 2, 3, 4)"), "\"1001:1 1001:2 1001:3 1001:4 1000\"");
}

// A block straight into the host callback, every slot none.
PlugParamBlock block_of(int16_t selector) {
    PlugParamBlock b;
    plug_clear_block(&b, selector);
    return b;
}

TEST_F(PlugHost, SelectorsOutsideTheServicesAnswer109) {
    for (int16_t selector : {int16_t{499}, int16_t{564}, int16_t{0}, int16_t{-1}}) {
        PlugParamBlock b = block_of(selector);
        // A number is put into slot 5 beforehand, so finding none there afterwards shows that the
        // host cleared it rather than left it alone.
        plug_set_int(b.slots[4], 5);
        EXPECT_EQ(plug_host_callback(&b), ERR_VELX) << selector;
        EXPECT_EQ(b.slots[4].type, PLUG_TYPE_NONE) << selector;
    }
    // The same from inside a plug-in, whose slot 5 the host clears.
    install("echo", "echo.so");
    plug_load_all();
    EXPECT_EQ(line("pluginfx(\"echo\", \"service\", 564)"), "\"109 1000\"");
    // The plug-in answers the status and then the type of slot 5: here success and a number. Its
    // block has no arguments, so this service must accept four empty slots.
    EXPECT_EQ(line("pluginfx(\"echo\", \"service\", 532)"), "\"0 1001\"");
}

TEST_F(PlugHost, TheTableCoversEveryServiceInOrder) {
    // Row i must carry the code PLUG_SVC_FIRST + i, which rules out gaps, duplicates and swapped
    // rows, and must have a function to call. A new service therefore has to go into the table at
    // the place of its code.
    for (int i = 0; i < PLUG_SVC_COUNT; i++) {
        EXPECT_EQ(plug_services[i].code, PLUG_SVC_FIRST + i);
        EXPECT_NE(plug_services[i].serve, nullptr);
    }
}

// Every service, every argument slot: a type other than the one the
// service takes stops the engine with the message of that slot, before the
// service runs.
TEST_F(PlugHost, EveryWrongSlotTypeIsAFatalStopNamingTheSlot) {
    // Eleven different values, one of which fits a given slot, so ten wrong ones remain to be
    // tried.
    const int16_t types[] = {PLUG_TYPE_NONE,   PLUG_TYPE_INTEGER, PLUG_TYPE_STRING, PLUG_TYPE_HANDLE,
                             PLUG_TYPE_FILE,   PLUG_TYPE_BITMAP,  PLUG_TYPE_PORT,   PLUG_TYPE_RECT,
                             PLUG_TYPE_POINTER, PLUG_TYPE_POINT,  1009};
    int cases = 0;
    for (const PlugServiceRow &row : plug_services) {
        for (int slot = 0; slot < 4; slot++) {
            for (int16_t wrong : types) {
                if (wrong == row.args[slot]) continue;
                PlugParamBlock b = block_of(row.code);
                // The four slots first get the types the service wants and then one is spoiled, so
                // the stop can only be about that slot.
                for (int i = 0; i < 4; i++) b.slots[i].type = row.args[i];
                b.slots[slot].type = wrong;
                const std::string text = fatal_text_of([&] { plug_host_callback(&b); });
                EXPECT_NE(text.find("Error message:"), std::string::npos) << row.code;
                // Slots count from 0 here while the messages start at slot 1: for slot = 2 the
                // expected message is PLUG_FATAL_SLOT_1 + 2, that of the third slot.
                EXPECT_EQ(err_last_fatal_message(), PLUG_FATAL_SLOT_1 + slot)
                    << "service " << row.code << " slot " << slot + 1 << " type " << wrong;
                cases++;
            }
        }
    }
    // Guards the loops themselves. If a service took a type missing from the list, its slot would
    // count eleven cases instead of ten and the total would be off.
    EXPECT_EQ(cases, PLUG_SVC_COUNT * 4 * 10);
}

TEST_F(PlugHost, TheFatalServiceStops) {
    // The block has four empty slots and must pass the slot check, so that the message is the one
    // for a requested stop and not one about a slot.
    PlugParamBlock b = block_of(PLUG_SVC_FATAL);
    fatal_text_of([&] { plug_host_callback(&b); });
    EXPECT_EQ(err_last_fatal_message(), PLUG_FATAL_ASKED);
}

// Runs a service with the given argument slots; answers its status.
int16_t serve(PlugParamBlock &b, std::initializer_list<PlugSlot> args) {
    // Fills the slots from the first on, so args may hold at most four: a fifth would land in the
    // answer slot. Slots not given keep what the block had, which is why tests take a new block_of
    // for each service. The answer is read from slot 5 of the caller's block.
    int i = 0;
    for (const PlugSlot &s : args) b.slots[i++] = s;
    return plug_host_callback(&b);
}
PlugSlot int_slot(int32_t v) {
    PlugSlot s;
    plug_set_int(s, v);
    return s;
}
// The slot holds the address and not a copy, so the buffer must live through the call. Despite the
// const parameter, services write through it, as the text tests below rely on.
PlugSlot ptr_slot(int16_t type, const void *p) {
    PlugSlot s;
    plug_set_pointer(s, type, p);
    return s;
}

TEST_F(PlugHost, MemoryServices) {
    PlugParamBlock b = block_of(PLUG_SVC_NEW_HANDLE);
    ASSERT_EQ(serve(b, {int_slot(100)}), 0);
    ASSERT_EQ(b.slots[4].type, PLUG_TYPE_HANDLE);
    // The answer is kept before b is replaced. It already has the handle type, so it can be passed
    // on unchanged as an argument.
    PlugSlot handle = b.slots[4];
    b = block_of(PLUG_SVC_HANDLE_SIZE);
    ASSERT_EQ(serve(b, {handle}), 0);
    EXPECT_EQ(b.slots[4].type, PLUG_TYPE_INTEGER);
    EXPECT_EQ(plug_slot_int(b.slots[4]), 100);
    // Locking answers the data: the 32-byte block header lies in front.
    b = block_of(PLUG_SVC_LOCK_HANDLE);
    ASSERT_EQ(serve(b, {handle}), 0);
    EXPECT_EQ(b.slots[4].type, PLUG_TYPE_POINTER);
    auto *data = plug_slot_pointer<uint8_t>(b.slots[4]);
    auto *header = reinterpret_cast<MemBlockHeader *>(data - MEM_HEADER_SIZE);
    // The header records the 100 bytes asked for, without the header itself or any rounding.
    EXPECT_EQ(header->data_size, 100);
    EXPECT_EQ(header->zone, mem_get_current_zone());
    // A known pattern, so that the copy made next can be compared byte by byte.
    std::memset(data, 0x5A, 100);
    // A copy holds the same bytes.
    b = block_of(PLUG_SVC_COPY_HANDLE);
    ASSERT_EQ(serve(b, {handle}), 0);
    PlugSlot copy = b.slots[4];
    EXPECT_NE(copy.value, handle.value);
    auto *copied = static_cast<uint8_t *>(mem_lock_handle(plug_slot_pointer<MemHandleRecord>(copy)));
    // The original is still locked at this point, which keeps data valid for the comparison; it is
    // unlocked only afterwards, before the resize.
    EXPECT_EQ(std::memcmp(copied, data, 100), 0);
    mem_unlock_handle(plug_slot_pointer<MemHandleRecord>(copy));
    b = block_of(PLUG_SVC_UNLOCK_HANDLE);
    EXPECT_EQ(serve(b, {handle}), 0);
    b = block_of(PLUG_SVC_RESIZE_HANDLE);
    ASSERT_EQ(serve(b, {handle, int_slot(7)}), 0);
    // Resizing answers the same handle, so the one kept from the start stays good for the dispose
    // below.
    EXPECT_EQ(b.slots[4].value, handle.value);
    EXPECT_EQ(mem_handle_size(plug_slot_pointer<MemHandleRecord>(handle)), 7);
    // The copy is a block of its own and has to be disposed of separately.
    for (const PlugSlot &h : {handle, copy}) {
        b = block_of(PLUG_SVC_DISPOSE_HANDLE);
        EXPECT_EQ(serve(b, {h}), 0);
    }
}

TEST_F(PlugHost, TextAndNumberServices) {
    uint8_t a[256], c[256];
    set_pstring(a, "abc");
    set_pstring(c, "12");
    PlugParamBlock b = block_of(PLUG_SVC_APPEND_STRING);
    // The source comes first and the destination second: "abc" is added to the end of "12", and
    // the result is in c.
    serve(b, {ptr_slot(PLUG_TYPE_STRING, a), ptr_slot(PLUG_TYPE_STRING, c)});
    EXPECT_EQ(pstr(c), "12abc");
    b = block_of(PLUG_SVC_COPY_STRING);
    serve(b, {ptr_slot(PLUG_TYPE_STRING, a), ptr_slot(PLUG_TYPE_STRING, c)});
    EXPECT_EQ(pstr(c), "abc");
    b = block_of(PLUG_SVC_NUMBER_TO_STRING);
    // The smallest 32-bit number is written as a subtraction because 2147483648 does not fit an
    // int, so the plain literal would have a wider type.
    serve(b, {int_slot(-2147483647 - 1), ptr_slot(PLUG_TYPE_STRING, c)});
    EXPECT_EQ(pstr(c), "-2147483648");
    b = block_of(PLUG_SVC_STRING_TO_NUMBER);
    set_pstring(c, "-305");
    serve(b, {ptr_slot(PLUG_TYPE_STRING, c)});
    EXPECT_EQ(plug_slot_int(b.slots[4]), -305);
    // Overlapping copies are allowed.
    char bytes[] = "0123456789";
    b = block_of(PLUG_SVC_COPY_BYTES);
    // Five bytes move from offset 0 to offset 2: "01", then "01234", then the untouched "789".
    // Copying byte by byte from the front would overwrite its own source and give 0101010789.
    serve(b, {ptr_slot(PLUG_TYPE_STRING, bytes), ptr_slot(PLUG_TYPE_STRING, bytes + 2), int_slot(5)});
    EXPECT_STREQ(bytes, "0101234789");
    b = block_of(PLUG_SVC_ZERO_MEMORY);
    serve(b, {ptr_slot(PLUG_TYPE_POINTER, bytes + 1), int_slot(3)});
    // The length is passed because the text contains zero bytes. The literal is split so that the
    // last \0 does not join the following 2 into one octal escape.
    EXPECT_EQ(std::string(bytes, 10), std::string("0\0\0\0" "234789", 10));
    // A bound of zero or below has no number to pick from and gives 0. With a bound of 1 the
    // result must be 1, which can be checked without knowing the random sequence.
    for (int32_t n : {0, -3}) {
        b = block_of(PLUG_SVC_RANDOM);
        serve(b, {int_slot(n)});
        EXPECT_EQ(plug_slot_int(b.slots[4]), 0) << n;
    }
    b = block_of(PLUG_SVC_RANDOM);
    serve(b, {int_slot(1)});
    EXPECT_EQ(plug_slot_int(b.slots[4]), 1);
}

TEST_F(PlugHost, TheLineServiceReplacesTheLineByItsOutcome) {
    // The service's status is 0 in these cases even where the line fails; the failure shows only
    // in the text written over the line.
    const std::pair<std::string, std::string> cases[] = {
        {"1 + 2", "3"},
        {"global g", "OK"},
        {"nosuchvariable", runt_error_text(SERR_NO_VARIABLE)},
        {"\"open", "tokenization error"},
    };
    for (const auto &c : cases) {
        // A full 256 bytes, as the outcome is written in place and an error text can be longer
        // than the line was.
        uint8_t text[256];
        set_pstring(text, c.first);
        PlugParamBlock b = block_of(PLUG_SVC_RUN_SCRIPT_LINE);
        EXPECT_EQ(serve(b, {ptr_slot(PLUG_TYPE_STRING, text)}), 0);
        EXPECT_EQ(pstr(text), c.second) << c.first;
        EXPECT_EQ(b.slots[4].type, PLUG_TYPE_NONE);
        // These cases bypass the fixture's line(), so the error a failing line leaves pending has
        // to be cleared here before the next one runs.
        runt_clear_pending_error();
        script_idle_reset();
    }
}

// The hook below captures nothing and reads this instead, which lets the loop change the free
// space between calls.
int64_t g_free;

TEST_F(PlugHost, DiskSpaceIsCappedAndStatusTellsReadOnly) {
    host_fio_set_free_space_hook([](const char *, int64_t *bytes) {
        *bytes = g_free;
        return 0;
    });
    // The answer is a signed 32-bit number, so larger amounts become 2147483647. Two GiB is
    // 2147483648, one too many, and would turn negative if merely cut to 32 bits; five GiB would
    // come out as 1073741824.
    const std::pair<int64_t, int32_t> spaces[] = {
        {int64_t{5} << 30, 2147483647}, {int64_t{2} << 30, 2147483647}, {2147483647, 2147483647}, {4096, 4096}};
    uint8_t volume[256];
    set_pstring(volume, "Title:");
    for (const auto &[free, want] : spaces) {
        g_free = free;
        PlugParamBlock b = block_of(PLUG_SVC_DISK_SPACE);
        EXPECT_EQ(serve(b, {ptr_slot(PLUG_TYPE_STRING, volume)}), 0);
        EXPECT_EQ(plug_slot_int(b.slots[4]), want) << free;
    }
    dir.write("plain.dat", "x");
    dir.write("locked.dat", "x");
    ASSERT_EQ(chmod((dir / "locked.dat").c_str(), 0444), 0);
    // Path, expected status and expected bits: a file without write permission gives 2, a writable
    // one 0. A missing file fails with ERR_FILE.
    const std::tuple<std::string, int16_t, int32_t> files[] = {
        {"Title:plain.dat", 0, 0}, {"Title:locked.dat", 0, 2}, {"Title:missing.dat", ERR_FILE, 0}};
    for (const auto &[path, status, bits] : files) {
        uint8_t p[256];
        set_pstring(p, path);
        PlugParamBlock b = block_of(PLUG_SVC_FILE_STATUS);
        EXPECT_EQ(serve(b, {ptr_slot(PLUG_TYPE_STRING, p)}), status) << path;
        // Slot 5 holds a number even when the service fails, but its value is compared only on
        // success.
        EXPECT_EQ(b.slots[4].type, PLUG_TYPE_INTEGER) << path;
        if (status == 0) {
            EXPECT_EQ(plug_slot_int(b.slots[4]), bits) << path;
        }
    }
}

TEST_F(PlugHost, PathsTravelBothWaysInTheEnginesCharacterSet) {
    // On disk the name is UTF-8, where the accented letter takes two bytes; the engine's text has
    // the single byte 0x8E for it.
    dir.mkdir("Caf\xc3\xa9");
    uint8_t volume[256], native[256], back[256];
    set_pstring(volume, "Title:Caf\x8e:m.smk");   // Mac OS Roman e acute
    PlugParamBlock b = block_of(PLUG_SVC_VOLUME_TO_NATIVE);
    serve(b, {ptr_slot(PLUG_TYPE_STRING, volume), ptr_slot(PLUG_TYPE_STRING, native)});
    // The volume becomes its folder and the colons become slashes, while the letter stays the
    // engine's byte 0x8E and is not turned into UTF-8.
    EXPECT_EQ(pstr(native), dir.path() + "/Caf\x8e/m.smk");
    b = block_of(PLUG_SVC_NATIVE_TO_VOLUME);
    // The native path just produced goes back in, so the two services must undo each other
    // exactly.
    serve(b, {ptr_slot(PLUG_TYPE_STRING, native), ptr_slot(PLUG_TYPE_STRING, back)});
    EXPECT_EQ(pstr(back), "Title:Caf\x8e:m.smk");
}

// A plug-in that will not close leaves the engine unable to unload it:
// a fatal stop (each case in a child, where it ends the process).
TEST(PlugHostClose, APlugInThatFailsToCloseIsAFatalStop) {
    // In this style the child starts the test program afresh instead of continuing from a fork, so
    // it sets up zones, volume and plug-in by itself.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The two ways to refuse: a result other than 0, and a value put into slot 5 at the close
    // message.
    for (const char *variant : {"close_fails", "close_answers"}) {
        EXPECT_EXIT(
            {
                mem_init_zones();
                TempDir title;
                title.mkdir("plugins");
                std::filesystem::copy_file(plugin_library(variant), title / "plugins/p.so");
                wins_set_volume("Title", title.path().c_str());
                runt_fill_volume_slots(reinterpret_cast<const uint8_t *>("\x0F" "Title:demo.boot"));
                plug_load_all();
                if (plug_count() != 1) _exit(2);
                host_fatal_throw(true);
                try {
                    // Fatal stops were switched to throw just before, so the message can be
                    // examined here instead of the process ending at once.
                    plug_unload_all();
                } catch (const host_fatal_error &) {
                    // The exit code tells the outcomes apart: 7 is the close message, 3 another
                    // fatal message, 2 a plug-in that did not load and 4 an unload that returned
                    // normally.
                    _exit(err_last_fatal_message() == PLUG_FATAL_CLOSE ? 7 : 3);
                }
                _exit(4);
            },
            ::testing::ExitedWithCode(7), "")
            << variant;
    }
}

}  // namespace
