// Pod archives: both layouts written by podtool and read by the framework,
// and entries written by the framework listed by podtool.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SOSFile.h"
#include "SPod.h"
#include "host/bytes.h"
#include "qor_test_support.h"

namespace {

// Runs a shell command and returns what it prints to stdout. If the command cannot be started,
// status is left alone, which is why callers set it to -1 beforehand.
std::string RunCommand(const std::string &command, int *status = nullptr) {
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // pclose waits for the command and returns a packed status that has to be taken apart: exit
    // code 1 gives 1, and a kill by signal 9 gives 128 + 9 = 137.
    int rc = pclose(p);
    // A tool killed by a signal must not read as status 0.
    if (status) *status = rc == -1 ? -1 : WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
    return out;
}

// The environment variable chooses the tool; without it the shell looks for podtool on the PATH.
std::string Podtool() {
    const char *p = std::getenv("PODTOOL");
    return p ? p : "podtool";
}

// A missing entry returns a marker text, so it cannot be mistaken for an empty entry, which
// returns "". The entry file ends with the call and so no longer counts as open in the pod.
std::string ReadEntry(SPod &pod, const char *name) {
    SPodFile f(&pod);
    if (!f.Open(SString(name), kVFileRead)) return "<missing>";
    std::string data(static_cast<size_t>(f.GetSize()), '\0');
    f.Read(data.data(), f.GetSize());
    return data;
}

}  // namespace

class PodTest : public QorHostTest {
protected:
    QorTempDir dir;
    // The inputs cover both letter cases, a name of the full 12 characters and an entry without
    // data.
    void MakeInputs() {
        dir.write("in/b", std::string(100, 'b'));
        dir.write("in/A", std::string(50, 'a'));
        dir.write("in/twelvechars", "twelve");
        dir.write("in/c", "");
    }
    std::string Inputs() const {
        // The slash binds tighter than the plus, so each path is complete before the spaces are
        // added. The order given here decides the data offsets in the pod.
        return dir / "in/b" + " " + dir / "in/A" + " " + dir / "in/twelvechars" + " " + dir / "in/c";
    }
};

TEST_F(PodTest, BothLayoutsFromPodtoolReadBack) {
    MakeInputs();
    for (bool old : {true, false}) {
        std::string pod = dir / (old ? "old.pod" : "new.pod");
        int status = -1;
        RunCommand(Podtool() + " create " + (old ? "--old " : "") + pod + " " + Inputs(), &status);
        ASSERT_EQ(status, 0);
        SOSFile file(SString(pod.c_str()), kVFileRead);
        // With 0 as the layout, the pod finds out from the file itself which one it has.
        SPod p(&file, kPodOpenRead, 0);
        EXPECT_EQ(p.GetLayout(), old ? kPodLayoutOld : kPodLayoutPod2);
        ASSERT_EQ(p.GetCount(), 4);
        // Sorted ignoring case: A, b, c, twelvechars.
        const char *order[] = {"A", "b", "c", "twelvechars"};
        for (int i = 0; i < 4; ++i) EXPECT_STREQ(p.GetRecord(i)->name, order[i]);
        if (old) {
            // Data follows the 16 + 4 x 16 header in the order given: b, A, ...
            EXPECT_EQ(p.Find("b")->offset, 80);
            EXPECT_EQ(p.Find("A")->offset, 180);
            EXPECT_EQ(p.Find("twelvechars")->offset, 230);
        } else {
            // This layout has a 24-byte header with the data right behind it, so A starts at 24 +
            // 100 = 124. The directory follows the data and does not move the offsets.
            EXPECT_EQ(p.Find("b")->offset, 24);
            EXPECT_EQ(p.Find("a")->offset, 124);
        }
        EXPECT_EQ(p.Find("B")->size, 100);
        EXPECT_EQ(p.Find("TWELVECHARS")->size, 6);
        // Names must match in full; the first eleven characters of a twelve-character name are not
        // enough.
        EXPECT_EQ(p.Find("twelvechar"), nullptr);
        EXPECT_EQ(p.Find("d"), nullptr);
        EXPECT_EQ(ReadEntry(p, "a"), std::string(50, 'a'));
        EXPECT_EQ(ReadEntry(p, "twelveChars"), "twelve");
        EXPECT_EQ(ReadEntry(p, "c"), "");
        EXPECT_EQ(p.GetOpenCount(), 0);
    }
}

TEST_F(PodTest, OldLayoutOffsetsFollowTheDirectory) {
    dir.write("x", std::string(100, 'x'));
    dir.write("y", std::string(50, 'y'));
    ASSERT_EQ(std::system((Podtool() + " create --old " + dir / "two.pod" + " " + dir / "x" + " " + dir / "y").c_str()), 0);
    SOSFile file(SString((dir / "two.pod").c_str()), kVFileRead);
    SPod p(&file, kPodOpenRead, 0);
    // The header and two records take 16 + 2 x 16 = 48 bytes, and y follows the 100 bytes of x.
    EXPECT_EQ(p.Find("x")->offset, 48);
    EXPECT_EQ(p.Find("y")->offset, 148);
}

TEST_F(PodTest, EntryFileSeeksAndReadsWithinItsEntry) {
    dir.write("ten", "0123456789");
    dir.write("pad", "PPPP");
    ASSERT_EQ(std::system((Podtool() + " create " + dir / "p.pod" + " " + dir / "pad" + " " + dir / "ten").c_str()), 0);
    SOSFile file(SString((dir / "p.pod").c_str()), kVFileRead);
    SPod p(&file, kPodOpenRead, 0);
    SPodFile f(&p);
    EXPECT_EQ(p.GetOpenCount(), 1);  // counted as soon as the file exists
    ASSERT_EQ(f.Open(SString("TEN"), kVFileRead), 1);
    EXPECT_EQ(f.GetName().GetText(), nullptr);
    EXPECT_EQ(f.GetPath(), "VFile");
    // From the end, the distance is counted backwards: 10 - 3 = 7.
    EXPECT_EQ(f.Seek(3, kVFileFromEnd), 7);
    // A seek past the end reports failure but still moves the position to the end, as Tell shows.
    EXPECT_EQ(f.Seek(20, kVFileFromStart), -1);
    EXPECT_EQ(f.Tell(), 10);
    EXPECT_EQ(f.Seek(-1, kVFileFromStart), -1);
    EXPECT_EQ(f.Seek(5, kVFileFromStart), 5);
    char buf[10] = {};
    // Only five bytes are left after position 5. The read stops there and does not run on into the
    // archive bytes behind the entry.
    EXPECT_EQ(f.Read(buf, 10), 5);
    EXPECT_EQ(std::string(buf, 5), "56789");
    EXPECT_EQ(f.Read(buf, 10), 0);
    EXPECT_EQ(f.Open(SString("ten"), kVFileExists), 1);
    EXPECT_EQ(f.Open(SString("eleven"), kVFileExists), 0);
    // An entry is opened either for reading or for writing, not for both.
    EXPECT_EQ(f.Open(SString("ten"), kVFileReadWrite), 0);
    // Opening the same object several times did not raise the count, so one Close brings it back
    // to 0.
    f.Close();
    EXPECT_EQ(p.GetOpenCount(), 0);
}

TEST_F(PodTest, FrameworkWritesAnEntryThatPodtoolLists) {
    // With this size the header, data and directory come to 24 + 976 + 24 = 1024 bytes, so the
    // entry written below starts at 1024.
    dir.write("filler", std::string(976, 'f'));
    ASSERT_EQ(std::system((Podtool() + " create " + dir / "w.pod" + " " + dir / "filler").c_str()), 0);
    SOSFile file;
    ASSERT_EQ(file.Open(SString((dir / "w.pod").c_str()), kVFileReadWrite), 1);
    int32_t sizeBefore = file.GetSize();
    {
        SPod pod(&file, kPodOpenRead, 0);
        // Entry files are declared after their pod, so they are destroyed before it.
        SPodFile writer(&pod);
        ASSERT_EQ(writer.Open(SString("x"), kVFileWrite), 1);
        SPodFile second(&pod);
        EXPECT_EQ(second.Open(SString("y"), kVFileWrite), 0);  // one writer at a time
        EXPECT_EQ(second.Write("zz", 2), 0);                    // and no claim, no writes
        std::string data(30, 'x');
        EXPECT_EQ(writer.Write(data.data(), 20), 20);
        // A second write continues after the first, giving 20 + 10 = 30 bytes.
        EXPECT_EQ(writer.Write(data.data(), 10), 10);
        EXPECT_EQ(writer.GetSize(), 30);
        // Closing ends the claim on writing, so the next refusals come from the names alone.
        writer.Close();
        SPodFile again(&pod);
        EXPECT_EQ(again.Open(SString("X"), kVFileWrite), 0);  // the name exists now
        // Thirteen characters do not fit the 12-byte name field of a record.
        EXPECT_EQ(again.Open(SString("thirteenchars"), kVFileWrite), 0);
        EXPECT_EQ(pod.Find("x")->offset, sizeBefore);
    }  // the pod writes its new directory at the end
    // New data goes behind the old directory, which stays in the file unused, and a complete
    // directory of two records follows: 1024 + 30 + 48 = 1102.
    EXPECT_EQ(file.GetSize(), sizeBefore + 30 + 2 * 24);
    uint8_t header[24];
    file.SeekToStart();
    file.Read(header, 24);
    // The header now has to count two entries and point to the new directory, at 1024 + 30 = 1054.
    EXPECT_EQ(le_load_u32(header + 12), 2u);
    EXPECT_EQ(le_load_u32(header + 16), static_cast<uint32_t>(sizeBefore + 30));
    file.Close();

    int status = -1;
    std::string listing = RunCommand(Podtool() + " list " + dir / "w.pod", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(listing, "filler\t976\t24\nx\t30\t" + std::to_string(sizeBefore) + "\n");
    ASSERT_EQ(std::system((Podtool() + " extract " + dir / "w.pod" + " X " + dir / "out").c_str()), 0);
    EXPECT_EQ(dir.read("out"), std::string(30, 'x'));
    // The error message is thrown away; only the exit status matters here.
    RunCommand(Podtool() + " extract " + dir / "w.pod" + " nothing " + dir / "out2 2>/dev/null", &status);
    EXPECT_EQ(status, 1);
}

TEST_F(PodTest, OldLayoutAcceptsNoWrites) {
    dir.write("e", "data");
    ASSERT_EQ(std::system((Podtool() + " create --old " + dir / "o.pod" + " " + dir / "e").c_str()), 0);
    SOSFile file(SString((dir / "o.pod").c_str()), kVFileReadWrite);
    int32_t size = file.GetSize();
    {
        SPod pod(&file, kPodOpenRead, 0);
        SPodFile f(&pod);
        EXPECT_EQ(f.Open(SString("new"), kVFileWrite), 0);
        EXPECT_EQ(f.Write("abc", 3), 0);
    }
    {
        file.SeekToStart();
        SPod pod(&file, kPodOpenCreateAny, kPodLayoutOld);  // even a type-5 pod of the old layout
        SPodFile f(&pod);
        EXPECT_EQ(f.Open(SString("new"), kVFileWrite), 0);
    }
    // An unchanged size also shows that neither pod added a directory when it was destroyed.
    EXPECT_EQ(file.GetSize(), size);
}

TEST_F(PodTest, DamagedDirectoriesAreCheckedAgainstTheFileSize) {
    // Builds a pod from a 24-byte header, 40 bytes of data and one 24-byte record for each pair,
    // so the real directory is always at 64. Count and directory offset are separate arguments and
    // may contradict that.
    auto pod = [](const char *magic, uint32_t count, uint32_t dirOffset, std::vector<std::pair<uint32_t, uint32_t>> e) {
        std::string out(24, '\0');
        std::memcpy(out.data(), magic, std::strlen(magic));
        le_store_u32(out.data() + 12, count);
        le_store_u32(out.data() + 16, dirOffset);
        out += std::string(40, 'd');  // data area at 24..63
        for (auto [size, offset] : e) {
            // The initializer also zeroes the rest of the record, including the last four bytes,
            // which are not set below.
            char rec[24] = "entry";
            le_store_u32(rec + 12, size);
            le_store_u32(rec + 16, offset);
            out.append(rec, 24);
        }
        return out;
    };
    struct Case {
        const char *what;
        std::string bytes;
        int count;
    } cases[] = {
        {"count larger than the file", pod("Pod2", 1000000, 64, {{4, 24}}), 0},
        {"directory offset past the end", pod("Pod2", 1, 5000, {{4, 24}}), 0},
        {"entry data past the end", pod("Pod2", 2, 64, {{4, 24}, {4, 110}}), 1},
        {"entry size wraps", pod("Pod2", 1, 64, {{0xFFFFFFF0u, 40}}), 0},
        {"not a pod", pod("Zip", 1, 64, {{4, 24}}), 0},
        {"Pod3 is the old layout", std::string("Pod3\0\0\0\0\0\0\0\0\1\0\0\0a\0\0\0\0\0\0\0\0\0\0\0\4\0\0\0data", 36), 1},
        {"old layout count too large", pod("Pod", 7, 0, {}), 0},
        {"short header", std::string("Pod2\0\0", 6), 0},
    };
    // With two records the file has 112 bytes, so an entry of 4 bytes at 110 ends at 114 and is
    // dropped while the first one stays. The size 0xFFFFFFF0 plus offset 40 wraps to 24 in 32 bits
    // and would look valid. Seven old records would need 16 + 7 x 16 = 128 bytes, but the file has
    // 64.
    for (const Case &c : cases) {
        dir.write("bad.pod", c.bytes);
        SOSFile file(SString((dir / "bad.pod").c_str()), kVFileRead);
        SPod p(&file, kPodOpenRead, 0);
        EXPECT_EQ(p.GetCount(), c.count) << c.what;
        // Whatever entries remain must lie inside the file. The sum is made in 64 bits so that
        // this check cannot wrap itself.
        for (int32_t i = 0; i < p.GetCount(); ++i)
            EXPECT_LE(static_cast<int64_t>(p.GetRecord(i)->offset) + p.GetRecord(i)->size, file.GetSize()) << c.what;
    }
}
