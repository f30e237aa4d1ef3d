/*
 * Saves objects through the persistence base class and loads them back, checking both the exact
 * bytes and the values. A test object's Serialize method lists its fields once, and that list
 * serves Save as well as Load, so the order of its calls is the layout of the file. SetFile has to
 * come before either of them. Files are saved into a temporary folder, and most loads run over a
 * memory copy, where bytes can first be swapped, cut off or overwritten.
 */
#include <cstring>

#include "MPersistent.h"
#include "SMemoryFile.h"
#include "SOSFile.h"
#include "host/bytes.h"
#include "qor_test_support.h"

namespace {

// Used both as a single member and as an array element. Its int and its string go straight into
// the parent's data, with no header of their own.
class Child : public MPersistent {
public:
    int32_t value = 0;
    SString label;
    void Serialize() override {
        SerializeInt(value);
        SerializeString(label);
    }
};

// The 23-byte example: an int and a string.
class IntAndString : public MPersistent {
public:
    int32_t n = 0;
    SString s;
    void Serialize() override {
        SerializeInt(n);
        SerializeString(s);
    }
};

class Everything : public MPersistent {
public:
    int32_t swapped = 0, unswapped = 0;
    SString text, empty;
    int32_t ints[3] = {};
    int32_t words[2] = {};
    // Serialized with a count of 0, so the 42 must survive a load.
    int32_t none[1] = {42};
    Child kids[2];
    Child single;
    void Serialize() override {
        SerializeInt(swapped);
        SerializeIntUnswapped(unswapped);
        SerializeString(text);
        SerializeString(empty);
        SerializeIntArray(ints, 3);
        SerializeWordBlock(words, 2);
        SerializeIntArray(none, 0);
        SerializeWordBlock(none, 0);
        SerializeObject(single);
        // The element size goes along with the first address and has to be that of Child itself,
        // or the second kid would not be found.
        SerializeObjectArray(&kids[0], sizeof(Child), 2);
    }
};

// A memory file over bytes.
struct MemFile {
    // Both pointers are owned here, so a MemFile must not be copied.
    PMemHandle *handle;
    SMemoryFile *file;
    explicit MemFile(const std::string &bytes) {
        handle = PMemory::AllocHandle(static_cast<int32_t>(bytes.size()), 0);
        std::memcpy(PMemory::Lock(handle), bytes.data(), bytes.size());
        PMemory::Unlock(handle);
        file = new SMemoryFile(handle);
    }
    // The file works on the handle's memory, so it goes before the handle does.
    ~MemFile() {
        delete file;
        PMemory::FreeHandle(handle);
    }
};

// Reverses the four bytes from at, so 05 00 00 00 becomes 00 00 00 05. The string is passed by
// value and the caller's copy stays as it was; at + 3 must lie inside it.
std::string Swap32(std::string bytes, size_t at) {
    std::swap(bytes[at], bytes[at + 3]);
    std::swap(bytes[at + 1], bytes[at + 2]);
    return bytes;
}

}  // namespace

class PersistenceTest : public QorHostTest {
protected:
    QorTempDir dir;
    // Closes the file before reading it back, so that the bytes returned are the complete save.
    // The file ends with this call, and the object needs a new SetFile before it is saved or
    // loaded again.
    std::string SaveToFile(MPersistent &o, const std::string &name) {
        SOSFile f(SString((dir / name).c_str()), kVFileWrite);
        o.SetFile(f);
        EXPECT_EQ(o.Save(), 1);
        f.Close();
        return dir.read(name);
    }
};

TEST_F(PersistenceTest, TheTwentyThreeByteFile) {
    IntAndString o;
    o.n = 5;
    o.s = "abc";
    std::string bytes = SaveToFile(o, "a.sav");
    // The header takes 12 bytes, and its second word counts what follows: 4 for the int, 4 for the
    // length and 3 for the text make 11, or 0x0B. The size 23 is given because the zero bytes
    // would otherwise end the string early.
    const std::string expected("k\x68\x63\x2A" "\x0B\0\0\0" "EVAS" "\x05\0\0\0" "\x03\0\0\0" "abc", 23);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(o.GetByteCount(), 11);
    EXPECT_EQ(SaveToFile(o, "b.sav"), expected);  // the same count the second time

    IntAndString back;
    MemFile m(bytes);
    back.SetFile(*m.file);
    EXPECT_EQ(back.Load(), 1);
    EXPECT_EQ(back.n, 5);
    EXPECT_EQ(back.s, "abc");
    EXPECT_EQ(back.GetMode(), 0);

    // Every header word, the int and the length byte-swapped: the same values.
    std::string twin = bytes;
    for (size_t at : {0, 4, 8, 12, 16}) twin = Swap32(twin, at);
    IntAndString fromTwin;
    MemFile t(twin + "trailing bytes are ignored");
    fromTwin.SetFile(*t.file);
    EXPECT_EQ(fromTwin.Load(), 1);
    EXPECT_EQ(fromTwin.IsSwapped(), 1);
    EXPECT_EQ(fromTwin.n, 5);
    EXPECT_EQ(fromTwin.s, "abc");
}

TEST_F(PersistenceTest, SwappedFilesKeepArraysAsStored) {
    Everything o;
    // The four bytes differ from each other, so a wrong byte order cannot pass unnoticed.
    o.swapped = 0x01020304;
    o.unswapped = 0x0A0B0C0D;
    o.text = "hello";
    o.ints[0] = 1;
    o.ints[1] = -2;
    o.ints[2] = 0x11223344;
    o.words[0] = 0x55667788;
    o.words[1] = 9;
    o.single.value = 77;
    o.single.label = "solo";
    o.kids[0].value = 10;
    o.kids[1].label = "second";
    std::string bytes = SaveToFile(o, "e.sav");
    // The count in the header leaves out the 12 bytes of the header itself.
    EXPECT_EQ(le_load_u32(bytes.data() + 4), bytes.size() - 12);

    Everything same;
    MemFile m(bytes);
    same.SetFile(*m.file);
    ASSERT_EQ(same.Load(), 1);
    EXPECT_EQ(same.swapped, o.swapped);
    EXPECT_EQ(same.text, "hello");
    ASSERT_NE(same.empty.GetText(), nullptr);  // an empty string reads back as ""
    EXPECT_EQ(same.empty.GetLength(), 0);
    EXPECT_EQ(same.ints[2], 0x11223344);
    EXPECT_EQ(same.none[0], 42);  // 0 elements: nothing moved
    EXPECT_EQ(same.single.label, "solo");
    EXPECT_EQ(same.kids[1].label, "second");
    EXPECT_EQ(same.kids[0].value, 10);

    // The twin, as a big-endian machine writes it: every word in the other
    // byte order, text bytes as they are.
    std::string twin = bytes;
    size_t at = 0;
    auto swapWord = [&]() {
        twin = Swap32(twin, at);
        at += 4;
    };
    // The length comes from the untouched bytes, since the twin's copy is about to be reversed.
    // For "hello" the position moves on by 4 + 5 = 9.
    auto swapString = [&]() {
        uint32_t len = le_load_u32(bytes.data() + at);
        swapWord();
        at += len;
    };
    for (int i = 0; i < 3; ++i) swapWord();  // header
    swapWord();                              // swapped int
    swapWord();                              // unswapped int
    swapString();                            // text
    swapString();                            // empty
    // Three ints and two words. The two calls with a count of 0 left nothing in the file, not even
    // a length.
    for (int i = 0; i < 5; ++i) swapWord();  // int array and word block
    // The single child comes first, then the two kids, in the order of the Serialize calls.
    for (int child = 0; child < 3; ++child) {
        swapWord();
        swapString();
    }
    // Shows that the walk met every field: 33 bytes up to the empty string, 20 for the arrays and
    // 12 + 8 + 14 for the children make 87.
    ASSERT_EQ(at, bytes.size());
    Everything other;
    MemFile t(twin);
    other.SetFile(*t.file);
    ASSERT_EQ(other.Load(), 1);
    EXPECT_EQ(other.IsSwapped(), 1);
    // Ints, strings and lengths read the same...
    EXPECT_EQ(other.swapped, o.swapped);
    EXPECT_EQ(other.text, "hello");
    EXPECT_EQ(other.empty.GetLength(), 0);
    EXPECT_EQ(other.single.value, 77);
    EXPECT_EQ(other.single.label, "solo");
    EXPECT_EQ(other.kids[0].value, 10);
    EXPECT_EQ(other.kids[1].label, "second");
    // ...while unswapped ints, int arrays and word blocks come back as stored.
    EXPECT_EQ(other.unswapped, 0x0D0C0B0A);
    EXPECT_EQ(other.ints[0], 0x01000000);
    // -2 is stored as FE FF FF FF; the twin holds FF FF FF FE, which reads as 0xFEFFFFFF when
    // nothing swaps it back.
    EXPECT_EQ(other.ints[1], static_cast<int32_t>(0xFEFFFFFF));
    EXPECT_EQ(other.ints[2], 0x44332211);
    EXPECT_EQ(other.words[0], static_cast<int32_t>(0x88776655));
    EXPECT_EQ(other.words[1], 0x09000000);
    EXPECT_EQ(other.none[0], 42);
}

TEST_F(PersistenceTest, DamagedFilesAreRefused) {
    IntAndString o;
    o.n = 5;
    o.s = "abc";
    std::string good = SaveToFile(o, "g.sav");
    std::string badLength = good;
    // The text length is at offset 16, after the 12-byte header and the 4-byte int.
    le_store_u32(badLength.data() + 16, 0xFFFFFFFF);  // -1
    std::string longLength = good;
    le_store_u32(longLength.data() + 16, 4);  // one byte past the end
    std::string huge = good;
    // Added to the 20 bytes before the text, this goes beyond the largest signed 32-bit number, so
    // a check that simply sums the two could wrap and let it through.
    le_store_u32(huge.data() + 16, 0x7FFFFFF0);
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"truncated header", good.substr(0, 10)},
        {"truncated int", good.substr(0, 14)},
        {"truncated text", good.substr(0, 22)},
        {"wrong header", std::string("k\x68\x63\x2A\x0B\0\0\0SAVX", 12) + good.substr(12)},
        {"negative length", badLength},
        {"length past the end", longLength},
        {"huge length", huge},
        {"empty file", std::string(1, '\0')},
    };
    // A refused load must also put the mode back to 0, just as a successful one does.
    for (const Case &c : cases) {
        IntAndString back;
        MemFile m(c.bytes);
        back.SetFile(*m.file);
        EXPECT_EQ(back.Load(), 0) << c.what;
        EXPECT_EQ(back.GetMode(), 0) << c.what;
    }
}

TEST_F(PersistenceTest, FailedWritesAreReported) {
    IntAndString o;
    o.s = "abcdefghij";
    // Header, int and length fill the 20 bytes exactly, so it is the text that finds no room.
    PMemHandle *h = PMemory::AllocHandle(20, kPMemZeroFill);  // too small for 12 + 4 + 4 + 10
    {
        SMemoryFile f(h);
        o.SetFile(f);
        EXPECT_EQ(o.Save(), 0);
        EXPECT_EQ(o.GetMode(), 0);
    }
    PMemory::FreeHandle(h);
}

TEST_F(PersistenceTest, SaveAtomicallyReplacesOnlyWhenComplete) {
    IntAndString o;
    o.n = 1;
    o.s = "first";
    dir.write("Player1.sav", "old contents that are longer than the new file");
    dir.write("player1.sav.tmp", std::string(200, 'z'));  // left by an interrupted save
    SString path((dir / "Player1.sav").c_str());
    ASSERT_EQ(SaveAtomically(o, path), 1);
    // The new file is shorter than both the old save and the leftover, so a tail of either would
    // show in the size.
    EXPECT_EQ(dir.read("Player1.sav").size(), 12u + 4 + 4 + 5);
    EXPECT_FALSE(std::filesystem::exists(dir / "Player1.sav.tmp"));
    IntAndString back;
    SOSFile f(path, kVFileRead);
    back.SetFile(f);
    EXPECT_EQ(back.Load(), 1);
    EXPECT_EQ(back.s, "first");
    f.Close();

    // A folder that does not exist: nothing is written, nothing is lost.
    EXPECT_EQ(SaveAtomically(o, SString((dir / "nowhere/Player1.sav").c_str())), 0);
    // Still the 25 bytes of the first save.
    EXPECT_EQ(dir.read("Player1.sav").size(), 25u);
}
