// Text files: CR inside the engine, CR LF on disk.
#include "host/fatal.h"
#include "platform/filedialog.h"
#include "platform/txed.h"
#include "storage_fixture.h"

namespace {

class Txed : public StorageTest {
  protected:
    // Puts the given bytes on disk and returns them as txed_read_all converts them. The handle
    // keeps twice the file's size however little text there is, so length alone marks where the
    // text ends: the first case below has 7 bytes on disk, a handle of 14 and a length of 6.
    std::vector<uint8_t> read_converted(const std::vector<uint8_t> &on_disk, int32_t *length) {
        write_file(native("t.txt"), on_disk);
        EXPECT_EQ(txed_open(path("t.txt"), false), 0);
        MemHandle h = nullptr;
        *length = txed_read_all(&h);
        EXPECT_EQ(mem_handle_size(h), 2 * static_cast<int32_t>(on_disk.size()));
        const uint8_t *p = static_cast<const uint8_t *>(mem_lock_handle(h));
        std::vector<uint8_t> v(p, p + *length);
        mem_unlock_handle(h);
        mem_dispose_handle(h);
        txed_close();
        return v;
    }
};

TEST_F(Txed, ReadingTurnsCrLfAndLoneLfIntoCr) {
    const struct {
        std::vector<uint8_t> disk, text;
    } cases[] = {
        {{'A', 13, 10, 'B', 10, 'C', 13}, {'A', 13, 'B', 13, 'C', 13}},
        {{10, 'x'}, {13, 'x'}},
        {{13, 13, 10, 10}, {13, 13, 13}},
        {{}, {}},
        {{'a', 'b'}, {'a', 'b'}},
    };
    for (const auto &c : cases) {
        // Starts at -1 so that the empty file must really report 0.
        int32_t length = -1;
        EXPECT_EQ(read_converted(c.disk, &length), c.text);
        EXPECT_EQ(length, static_cast<int32_t>(c.text.size()));
    }
}

TEST_F(Txed, WritingPutsLfAfterEveryCr) {
    write_file(native("old.txt"), pattern(100, 1));
    ASSERT_EQ(txed_create(path("OLD.TXT")), 0);  // the old file is deleted first
    const uint8_t text[] = {'A', 13, 'B'};
    txed_write_all(text, 3);
    // The second call appends to the first, and each CR gets its own LF even when two stand
    // together: 5 bytes in, 8 on disk.
    const uint8_t more[] = {13, 13};
    txed_write_all(more, 2);
    txed_close();
    EXPECT_FALSE(std::filesystem::exists(native("old.txt")));
    EXPECT_EQ(read_file(native("OLD.TXT")), (std::vector<uint8_t>{'A', 13, 10, 'B', 13, 10, 13, 10}));
}

TEST_F(Txed, DialogsTakeScriptedAnswers) {
    puti_file_dialog_script_push(VP("Test:chosen.txt"));
    VP out, name("proposed");
    // Success leaves the new file open for writing, and name now holds the chosen file's name in
    // place of the proposed one.
    ASSERT_EQ(txed_ask_create(out, name), 0);
    EXPECT_EQ(out.str(), "Test:chosen.txt");
    EXPECT_EQ(name.str(), "chosen.txt");
    const uint8_t text[] = {'h', 'i', 13};
    txed_write_all(text, 3);
    txed_close();
    puti_file_dialog_script_push(VP(""));  // Cancel
    EXPECT_EQ(txed_ask_open(out, name, false), 1);
    puti_file_dialog_script_push(VP("Test:chosen.txt"));
    ASSERT_EQ(txed_ask_open(out, name, false), 0);
    MemHandle h = nullptr;
    // The CR LF on disk folds back into one CR, so the length is 3 again.
    EXPECT_EQ(txed_read_all(&h), 3);
    mem_dispose_handle(h);
    txed_close();
    EXPECT_EQ(txed_open(path("missing.txt"), false), 1);
    EXPECT_EQ(puti_file_dialog_script_left(), 0);
}

TEST_F(Txed, MisuseStopsTheProgram) {
    // Fatal errors throw from here on, so that misuse can be observed. The setting is put back at
    // the end for later tests.
    host_fatal_throw(true);
    MemHandle h = nullptr;
    EXPECT_THROW(txed_read_all(&h), host_fatal_error);
    EXPECT_THROW(txed_close(), host_fatal_error);
    write_file(native("r.txt"), {'a'});
    ASSERT_EQ(txed_open(path("r.txt"), false), 0);
    const uint8_t text[] = {'x'};
    EXPECT_THROW(txed_write_all(text, 1), host_fatal_error);  // open for reading only
    EXPECT_THROW(txed_open(path("r.txt"), false), host_fatal_error);
    txed_close();
    host_fatal_throw(false);
}

}  // namespace
