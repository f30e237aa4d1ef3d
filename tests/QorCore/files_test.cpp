// OS files, memory files and chunk files.
#include <cstring>

#include "SChunkReader.h"
#include "SMemoryFile.h"
#include "SOSFile.h"
#include "host/bytes.h"
#include "qor_test_support.h"

// Gives each test a directory of its own, since gtest builds a new fixture object per test.
// Several tests ask for a file in a different letter case from the one it was written in, so
// opening has to match names without regard to case.
class FilesTest : public QorHostTest {
protected:
    QorTempDir dir;
};

TEST_F(FilesTest, WritingNeverTruncatesUntilAsked) {
    dir.write("Save.dat", std::string(100, 'a'));
    SOSFile f(SString((dir / "save.DAT").c_str()), kVFileWrite);
    // Ten bytes overwrite the start of the old hundred and the size stays 100, so a shorter save
    // leaves the old tail until Truncate is called.
    EXPECT_EQ(f.Write("0123456789", 10), 10);
    EXPECT_EQ(f.GetLastWriteCount(), 10);
    EXPECT_EQ(f.GetSize(), 100);
    f.Close();
    EXPECT_EQ(dir.read("Save.dat").size(), 100u);
    // The same object is opened again after Close. The steps below need an open file, so a failure
    // here ends the test.
    ASSERT_EQ(f.Open(SString((dir / "Save.dat").c_str()), kVFileReadWrite), 1);
    EXPECT_EQ(f.Seek(10, kVFileFromStart), 10);
    // Truncate cuts at the current position, so the seek to 10 decides the new size.
    f.Truncate();
    EXPECT_EQ(f.GetSize(), 10);
    f.Close();
    EXPECT_EQ(dir.read("Save.dat"), "0123456789");
}

TEST_F(FilesTest, ExistenceTestsShowNothing) {
    dir.write("Here.txt", "x");
    dir.mkdir("Folder");
    SOSFile f;
    EXPECT_EQ(f.Open(SString((dir / "missing").c_str()), kVFileExists), 0);
    // This mode only answers the question: it returns 1 and leaves the object closed, so there is
    // nothing to close afterwards.
    EXPECT_EQ(f.Open(SString((dir / "here.txt").c_str()), kVFileExists), 1);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(SOSFile::Exists(SString((dir / "HERE.TXT").c_str())), 1);
    // The answer has three values: 0 for nothing there, 1 for a file, 2 for a directory. Code that
    // takes it as a plain yes or no would accept a folder as a file.
    EXPECT_EQ(SOSFile::Exists(SString((dir / "folder").c_str())), 2);
    EXPECT_EQ(SOSFile::Exists(SString((dir / "nope").c_str())), 0);
    EXPECT_EQ(SOSFile::CanOpen(SString((dir / "here.txt").c_str())), 1);
    EXPECT_EQ(SOSFile::CanOpen(SString((dir / "nope").c_str())), 0);
    // The failed lookups above must not raise a message box, unlike a failed open for reading.
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(FilesTest, NamesPathsAndDirectoriesSplitOnEitherSeparator) {
    dir.write("Assets/Rain/Drop.aif", "x");
    // Mixes both separators and changes the case of every part, so opening must resolve the path
    // while GetPath still returns it as it was given.
    SString mixed = ConcatText(SString(dir.path().c_str()), "\\assets/RAIN\\drop.aif");
    SOSFile f(mixed, kVFileRead);
    EXPECT_EQ(f.GetName(), "drop.aif");
    EXPECT_EQ(f.GetPath(), mixed);
    // The directory keeps its closing separator, so directory and name joined give the path again.
    EXPECT_EQ(f.GetDirectory(), ConcatText(SString(dir.path().c_str()), "\\assets/RAIN\\"));
    char c = 0;
    EXPECT_EQ(f.Read(&c, 1), 1);
    EXPECT_EQ(c, 'x');
    // Reading at the end answers 0 rather than an error, and the last count is reset to 0 with it.
    EXPECT_EQ(f.Read(&c, 1), 0);
    EXPECT_EQ(f.GetLastReadCount(), 0);
}

TEST_F(FilesTest, OpenFailureShowsTheReasonThenStops) {
    std::string title, text;
    // The answer to the box must be queued before the open fails, as the box is shown inside the
    // constructor.
    host_box_script_push(HOST_ANSWER_OK);
    EXPECT_FATAL_STOP(SOSFile f(SString((dir / "absent.dat").c_str()), kVFileRead), title, text);
    EXPECT_EQ(title, "Assertion");
    // Finding the text at position 0 with rfind is a prefix test, which leaves the number after it
    // free to change.
    EXPECT_EQ(text.rfind("Assert Failed: m_hFile != INVALID_HANDLE_VALUE\nin SOSFile line ", 0), 0u);
    auto boxes = Boxes();
    // Stops the test before boxes[0] is read if no box was shown.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0][0], "GetLastError");
    EXPECT_EQ(boxes[0][1].rfind("No such file or directory", 0), 0u);
    EXPECT_EQ(boxes[0][2], "ok");
}

TEST_F(FilesTest, MemoryFileStaysInsideItsBlock) {
    PMemHandle *h = PMemory::AllocHandle(10, kPMemZeroFill);
    {
        SMemoryFile f(h);
        EXPECT_EQ(f.GetName(), "SMemoryFile");
        EXPECT_EQ(f.GetPath(), "VFile");
        EXPECT_EQ(f.GetDirectory(), "VFile");
        // Twelve bytes are offered to a block of ten: the write is cut to what fits, and the block
        // does not grow.
        EXPECT_EQ(f.Write("0123456789AB", 12), 10);
        // The steps depend on their order, each starting where the last one ended, the first at 10
        // after the write. The answer is the distance really moved from the chosen base, after
        // clamping to 0..10. From 8, a relative 5 moves only 2 and stops at 10; from 8, a relative
        // -20 moves -8 and stops at 0.
        struct Step {
            int32_t offset, whence, answer, position;
        } steps[] = {
            {8, 0, 8, 8}, {5, 1, 2, 10}, {5, 1, 0, 10}, {-2, 1, -2, 8}, {-20, 1, -8, 0}, {0, 2, 0, 10}, {-3, 2, -3, 7},
            {3, 0, 3, 3},
        };
        for (const Step &s : steps) {
            EXPECT_EQ(f.Seek(s.offset, s.whence), s.answer) << s.offset << "/" << s.whence;
            EXPECT_EQ(f.Tell(), s.position);
        }
        f.Seek(8, kVFileFromStart);
        char buf[8] = {};
        // From position 8 only two bytes remain, so a request for five returns 2.
        EXPECT_EQ(f.Read(buf, 5), 2);
        EXPECT_EQ(std::string(buf, 2), "89");
        EXPECT_EQ(f.Tell(), 10);
        EXPECT_EQ(f.Read(buf, 5), 0);
        // Unlike the OS file, the block keeps its ten bytes here. The position goes back to 0, and
        // the first byte reads as zero where the character '0' was written.
        f.Truncate();
        EXPECT_EQ(f.Tell(), 0);
        EXPECT_EQ(f.Read(buf, 1), 1);
        EXPECT_EQ(buf[0], 0);
    }
    EXPECT_EQ(PMemory::GetSize(h), 10);  // borrowed: still ours
    PMemory::FreeHandle(h);
}

namespace {
// A chunk file: signature, header word, then chunks {tag, length, data}.
std::string ChunkFile(bool bigEndian, const std::vector<std::pair<uint32_t, std::string>> &chunks,
                      uint32_t header = 7) {
    // Every number in the file goes through this, so one flag switches the byte order of
    // signature, header, tags and lengths together.
    auto word = [&](uint32_t v) {
        uint8_t b[4];
        if (bigEndian)
            be_store_u32(b, v);
        else
            le_store_u32(b, v);
        return std::string(reinterpret_cast<char *>(b), 4);
    };
    std::string out = word(0x44494646) + word(header);
    // The length counts the data alone, without the eight bytes of tag and length. Nothing is
    // padded, so after three bytes of data the next tag starts at an odd offset.
    for (auto &[tag, data] : chunks) out += word(tag) + word(static_cast<uint32_t>(data.size())) + data;
    return out;
}

// Copies the bytes into a new memory block. The caller owns the handle and must free it, after the
// SMemoryFile using it is gone.
PMemHandle *Block(const std::string &bytes) {
    PMemHandle *h = PMemory::AllocHandle(static_cast<int32_t>(bytes.size()), 0);
    std::memcpy(PMemory::Lock(h), bytes.data(), bytes.size());
    PMemory::Unlock(h);
    return h;
}
}  // namespace

TEST_F(FilesTest, ChunkFilesInBothByteOrders) {
    for (bool big : {true, false}) {
        std::string bytes = ChunkFile(big, {{fourcc("HEAD"), "abc"}, {fourcc("POLY"), "12345678"}, {fourcc("NAME"), ""}});
        EXPECT_EQ(bytes.substr(0, 4), big ? "DIFF" : "FFID");
        PMemHandle *h = Block(bytes);
        {
            SMemoryFile f(h);
            // An odd starting position shows two things: the reader finds the signature at the
            // file's start regardless, and it restores this position when destroyed.
            f.Seek(5, kVFileFromStart);
            {
                // The inner scope ends the reader before the position is checked, since its
                // destructor is what puts it back.
                SChunkReader r(f);
                EXPECT_EQ(r.IsSwapped(), big ? 1 : 0);
                EXPECT_EQ(r.GetHeaderWord(), 7);
                ASSERT_EQ(r.FindChunk(fourcc("POLY")), 1);
                EXPECT_EQ(r.GetLength(), 8);
                SChunk *c = r.ReadChunkData();
                ASSERT_NE(c, nullptr);
                EXPECT_EQ(std::string(reinterpret_cast<char *>(c->data), 8), "12345678");
                // The file header takes 8, HEAD's tag and length 8, its data 3, and POLY's tag and
                // length 8, giving 27. Because reading returns here, NextChunk can still skip the
                // full length.
                EXPECT_EQ(f.Tell(), 8 + 8 + 3 + 8);  // back at the data's start
                FreeChunk(c);
                ASSERT_EQ(r.NextChunk(), 1);
                EXPECT_EQ(r.GetTag(), static_cast<int32_t>(fourcc("NAME")));
                // A chunk of length zero still gives an SChunk that must be freed, but its data
                // pointer is null, so a null result and null data mean different things.
                SChunk *empty = r.ReadChunkData();
                ASSERT_NE(empty, nullptr);
                EXPECT_EQ(empty->data, nullptr);
                FreeChunk(empty);
                EXPECT_EQ(r.NextChunk(), 0);
            }
            EXPECT_EQ(f.Tell(), 5);  // the reader puts the position back
        }
        PMemory::FreeHandle(h);
    }
}

TEST_F(FilesTest, ChunkWalkStopsAtDamage) {
    // The first case keeps 17 bytes: file header, chunk header and one of two data bytes. The next
    // two append a tag with a length of 255 and one with the top bit set, which is negative as a
    // signed number. Those strings are given their size explicitly, since their zero bytes would
    // otherwise end them.
    struct Case {
        const char *what;
        std::string bytes;
        int chunks;  // chunks the walk yields
    } cases[] = {
        {"length past the end", ChunkFile(false, {{1, "ab"}}).substr(0, 8 + 8 + 1), 0},
        {"second chunk too long",
         ChunkFile(false, {{1, "ab"}}) + std::string("\x02\0\0\0\xFF\0\0\0", 8), 1},
        {"negative length", ChunkFile(false, {{1, "ab"}}) + std::string("\x02\0\0\0\0\0\0\x80", 8), 1},
        {"short header", ChunkFile(false, {{1, "ab"}}) + "\x02\0", 1},
        {"no signature read as little-endian", "XXXX" + ChunkFile(false, {{1, "ab"}}).substr(4), 1},
        {"empty file", "", 0},
    };
    for (const Case &c : cases) {
        // The empty case is run as a block of one zero byte, still too short for the eight-byte
        // file header.
        PMemHandle *h = Block(c.bytes.empty() ? std::string(1, '\0') : c.bytes);
        {
            SMemoryFile f(h);
            SChunkReader r(f);
            int n = 0;
            while (r.NextChunk()) {
                SChunk *chunk = r.ReadChunkData();
                ASSERT_NE(chunk, nullptr) << c.what;
                FreeChunk(chunk);
                ++n;
            }
            EXPECT_EQ(n, c.chunks) << c.what;
        }
        PMemory::FreeHandle(h);
    }
}

TEST_F(FilesTest, ChunkReaderOverAnOSFile) {
    dir.write("hot.dat", ChunkFile(true, {{fourcc("HOTS"), "abcd"}, {fourcc("NEXT"), "xy"}}));
    SOSFile f(SString((dir / "hot.dat").c_str()), kVFileRead);
    // Declared after the file, so it is destroyed first and can still restore the file's position.
    SChunkReader r(f);
    ASSERT_EQ(r.FindChunk(fourcc("HOTS")), 1);
    char buf[4];
    EXPECT_EQ(f.Read(buf, 4), 4);  // the caller reads the data itself...
    r.ResetChunk();                // ...so the next skip does not skip it twice
    // HOTS data runs from 16 to 20, so the caller's read already stands on the next tag. Skipping
    // four more would land at 24, on that chunk's length.
    ASSERT_EQ(r.NextChunk(), 1);
    EXPECT_EQ(r.GetTag(), static_cast<int32_t>(fourcc("NEXT")));
    EXPECT_EQ(r.NextChunk(), 0);
}
