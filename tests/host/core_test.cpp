// Memory status, string table, character sets and the program's resources.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/charset.h"
#include "host/host.h"
#include "host/memstat.h"
#include "host/resources.h"
#include "host/strtab.h"

namespace {

TEST(HostMemory, InjectedFiguresAreReportedAndLimitTheWorkingSet) {
    host_memory_status st = {64ull << 20, 10ull << 20, 128ull << 20, 100ull << 20};
    // The second argument is the largest working set that will be granted, here 32 MiB.
    host_memory_inject(&st, 32ull << 20);
    host_memory_status got;
    host_memory_status_get(&got);
    EXPECT_EQ(got.total_physical, 64ull << 20);
    EXPECT_EQ(got.total_page_file, 128ull << 20);
    // A maximum of 40 MiB is over the limit and refused; exactly 32 MiB in the next call is still
    // granted.
    EXPECT_FALSE(host_set_working_set(10ull << 20, 40ull << 20));
    EXPECT_TRUE(host_set_working_set(8ull << 20, 32ull << 20));
    EXPECT_FALSE(host_set_working_set(40ull << 20, 32ull << 20));   // min above max
    // Refused requests count as well: three calls, one granted.
    EXPECT_EQ(host_working_set_requests(), 3);

    host_memory_inject(&st, 0);   // cannot be set at all
    EXPECT_FALSE(host_set_working_set(0, 1));
    EXPECT_FALSE(host_set_working_set(1 << 20, 4 << 20));
    // 2 and not 5, since injecting new figures starts the count again.
    EXPECT_EQ(host_working_set_requests(), 2);

    // Goes back to the machine's real figures, so the injected ones do not leak into later tests.
    host_memory_inject_clear();
    host_memory_status_get(&got);
    EXPECT_GT(got.total_physical, 0u);
    EXPECT_NE(got.total_physical, 64ull << 20);
    EXPECT_TRUE(host_set_working_set(1ull << 40, 1ull << 41));   // the host accepts any request
}

TEST(HostStrtab, CaptionReplacesEveryPercentP) {
    static const host_string_entry texts[] = {
        {100, "%p could not start."},
        {101, "%p and %p"},
        {102, "100%% %d %s stays"},
        {103, "ends with %"},
    };
    // Only %p is replaced: %%, %d and %s come out as written, and a percent sign at the very end
    // is kept rather than read together with the terminator.
    host_strtab_register(texts, 4);
    host_strtab_set_caption("Storyloom 5.0");
    char out[64];
    struct Case {
        int32_t n;
        const char *want;
    } cases[] = {
        {100, "Storyloom 5.0 could not start."},
        {101, "Storyloom 5.0 and Storyloom 5.0"},
        {102, "100%% %d %s stays"},
        {103, "ends with %"},
        {999, ""},
    };
    for (const Case &c : cases) {
        // The unregistered number 999 gives length 0 and an empty string here, while
        // host_strtab_raw tells it apart by returning null.
        EXPECT_EQ(host_strtab_load(c.n, out, sizeof out), strlen(c.want));
        EXPECT_STREQ(out, c.want);
    }
    // A caption that itself holds %p is not expanded again.
    host_strtab_set_caption("a%pb");
    host_strtab_load(100, out, sizeof out);
    EXPECT_STREQ(out, "a%pb could not start.");
    // Cut results report their full length.
    host_strtab_set_caption("Storyloom 5.0");
    // The caption has 13 characters, so the full text has 13 + 5 + 13 = 31. The buffer of 8 takes
    // seven of them and the terminator.
    EXPECT_EQ(host_strtab_load(101, out, 8), 31u);
    EXPECT_STREQ(out, "Storylo");
    EXPECT_EQ(host_strtab_raw(999), nullptr);
}

TEST(HostCharset, EightBitSetsRoundTripThroughUtf8) {
    // Byte 0xF0 of Mac Roman becomes EF A3 BF, which is U+F8FF in the private use area, so it too
    // has a way back.
    struct Case {
        host_charset cs;
        const char *bytes;
        const char *utf8;
    } cases[] = {
        {HOST_CHARSET_MAC_ROMAN, "Caf\x8e", "Caf\xc3\xa9"},
        {HOST_CHARSET_MAC_ROMAN, "\xd2\xd3\xc9\xdb", "\xe2\x80\x9c\xe2\x80\x9d\xe2\x80\xa6\xe2\x82\xac"},
        {HOST_CHARSET_MAC_ROMAN, "\xf0", "\xef\xa3\xbf"},
        {HOST_CHARSET_WINDOWS_1252, "Caf\xe9 \x80", "Caf\xc3\xa9 \xe2\x82\xac"},
        {HOST_CHARSET_WINDOWS_1252, "\x93q\x94", "\xe2\x80\x9cq\xe2\x80\x9d"},
    };
    for (const Case &c : cases) {
        char out[64];
        // The returned length leaves out the terminator.
        EXPECT_EQ(host_to_utf8(c.cs, c.bytes, strlen(c.bytes), out, sizeof out), strlen(c.utf8));
        EXPECT_STREQ(out, c.utf8);
        char back[64];
        size_t len = 0;
        EXPECT_TRUE(host_from_utf8(c.cs, c.utf8, strlen(c.utf8), back, sizeof back, &len));
        // Built from len, so the check does not lean on where a terminator stands.
        EXPECT_EQ(std::string(back, len), c.bytes);
    }
    // Every Mac Roman byte maps to a distinct character and back.
    for (int b = 1; b < 256; ++b) {
        // The loop starts at 1 because strlen below would see a zero byte as an empty text.
        char in[2] = {static_cast<char>(b), 0}, u[8], back[4];
        size_t len;
        host_to_utf8(HOST_CHARSET_MAC_ROMAN, in, 1, u, sizeof u);
        ASSERT_TRUE(host_from_utf8(HOST_CHARSET_MAC_ROMAN, u, strlen(u), back, sizeof back, &len)) << b;
        ASSERT_EQ(len, 1u);
        // Getting the same byte back also proves the characters distinct: two bytes sharing one
        // could not both return to themselves.
        EXPECT_EQ(static_cast<uint8_t>(back[0]), b);
    }
}

TEST(HostCharset, UnmappableAndBrokenInputIsReplacedAndReported) {
    char out[16];
    size_t len;
    // U+4E2D has no form in Windows-1252; a lone continuation byte is broken UTF-8.
    EXPECT_FALSE(host_from_utf8(HOST_CHARSET_WINDOWS_1252, "a\xe4\xb8\xad" "b", 5, out, sizeof out, &len));
    // The three bytes of U+4E2D cost one question mark, not three, and the b after them survives.
    EXPECT_STREQ(out, "a?b");
    EXPECT_FALSE(host_from_utf8(HOST_CHARSET_MAC_ROMAN, "\x80z", 2, out, sizeof out, &len));
    // Reading picks up again at the byte right after the broken one.
    EXPECT_STREQ(out, "?z");
    // 0x81 has no character in Windows-1252.
    host_to_utf8(HOST_CHARSET_WINDOWS_1252, "\x81", 1, out, sizeof out);
    // EF BF BD is U+FFFD, the Unicode replacement character; towards UTF-8 it takes the place that
    // the question mark has in the other direction.
    EXPECT_STREQ(out, "\xef\xbf\xbd");
    // A cut result never ends inside a character.
    EXPECT_EQ(host_to_utf8(HOST_CHARSET_MAC_ROMAN, "a\x8e", 2, out, 3), 3u);
    // The whole text needs 3 bytes, a and the two of the accented e. A buffer of 3 has room for
    // two beside the terminator, so half of the e would fit and is dropped.
    EXPECT_STREQ(out, "a");
}

TEST(HostResources, EveryProgramCursorExistsAndIsDrawn) {
    const char *names[] = {"CURS.ARROW", "CURS.FIST", "CURS.GODOWN", "CURS.GOLEFT", "CURS.GORIGHT",
                           "CURS.GOSTRAIGHT", "CURS.GOUP", "CURS.HAND", "CURS.MAGIC", "CURS.MITTROLL",
                           "CURS.MITTSTD", "CURS.SIGHT", "CURS.TOUCH", "CURS.WATCH", "CURS2000",
                           "CURS4000", "CURS5000", "CURS6000", "CURS7000", "CURS8000", "CURS9000"};
    const size_t kGameCursors = 24;  // sumquest's, checked below
    // An exact total, 21 + 24 = 45, so a cursor added to the program must be entered in these
    // tests too.
    EXPECT_EQ(host_cursor_count(), sizeof names / sizeof names[0] + kGameCursors);
    std::set<std::string> pictures;
    for (const char *name : names) {
        const host_cursor_image *c = host_find_cursor(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_STREQ(c->name, name);
        ASSERT_GT(c->width, 0);
        EXPECT_TRUE(c->hot_x >= 0 && c->hot_x < c->width && c->hot_y >= 0 && c->hot_y < c->height) << name;
        int black = 0, white = 0, clear = 0;
        for (int i = 0; i < c->width * c->height; ++i) {
            // Pixels are 32 bits with the opacity in the top byte: opaque black, opaque white or
            // wholly clear.
            uint32_t p = c->pixels[i];
            black += p == 0xFF000000u;
            white += p == 0xFFFFFFFFu;
            clear += p == 0;
        }
        // The three counts fill the picture only if no pixel has a fourth value.
        EXPECT_EQ(black + white + clear, c->width * c->height) << name;
        EXPECT_GT(black, 8) << name;   // an outline...
        EXPECT_GT(clear, 8) << name;   // ...on a clear background
        // The length is passed because the pixels contain zero bytes, which would otherwise end
        // the string early.
        pictures.insert(std::string(reinterpret_cast<const char *>(c->pixels), c->width * c->height * 4));
    }
    // The named cursors all look different (the numbered ones reuse them).
    EXPECT_EQ(pictures.size(), 14u);
    // Compares addresses: a name in another case finds the very same entry, not a copy.
    EXPECT_EQ(host_find_cursor("curs.arrow"), host_find_cursor("CURS.ARROW"));
    EXPECT_EQ(host_find_cursor("CURS3000"), nullptr);
    EXPECT_EQ(host_find_cursor(nullptr), nullptr);
}

// sumquest's cursors by resource id: ids that name the same picture share
// it, different pictures differ, and every one is a 32 x 32 picture whose hot
// spot lies on it.
TEST(HostResources, GameCursorsByIdSharePicturesWhereTheGameSaysSo) {
    // Each inner list holds ids that share one picture, with the first as reference: 24 ids in 16
    // lists, the 24 counted above.
    const std::vector<std::vector<int>> sameness = {
        {101}, {103}, {119}, {102, 105, 113, 116}, {104, 108, 114, 117}, {106}, {107}, {109, 115}, {110},
        {111, 118}, {112}, {121}, {125}, {126}, {127}, {128},
    };
    // A missing cursor gives an empty string, because ASSERT cannot be used in a function that
    // returns a value; the caller asserts on it and names the id.
    auto picture = [](int id) {
        const host_cursor_image *c = host_find_cursor(("CURS" + std::to_string(id)).c_str());
        if (!c) return std::string();
        EXPECT_EQ(c->width, 32);
        EXPECT_EQ(c->height, 32);
        EXPECT_TRUE(c->hot_x >= 0 && c->hot_x < 32 && c->hot_y >= 0 && c->hot_y < 32) << id;
        EXPECT_NE(c->pixels[c->hot_y * 32 + c->hot_x], 0u) << id << ": the hot spot lies on the picture";
        return std::string(reinterpret_cast<const char *>(c->pixels), 32 * 32 * 4);
    };
    std::set<std::string> distinct;
    for (const auto &group : sameness) {
        std::string first = picture(group[0]);
        ASSERT_FALSE(first.empty()) << group[0];
        for (int id : group) EXPECT_EQ(picture(id), first) << id << " and " << group[0];
        distinct.insert(first);
    }
    // The sizes agree only if no two groups have the same picture; one shared picture would leave
    // 15.
    EXPECT_EQ(distinct.size(), sameness.size());
    EXPECT_EQ(host_find_cursor("CURS120"), nullptr);
    EXPECT_EQ(host_find_cursor("CURS100"), nullptr);
}

TEST(HostResources, TurnedArrowsPointTheirWay) {
    // The up arrow's tip is at the top middle; each turn moves it.
    auto opaque = [](const char *name, int x, int y) {
        const host_cursor_image *c = host_find_cursor(name);
        return c->pixels[y * c->width + x] != 0;
    };
    // On a picture 16 pixels a side a half turn takes (x, y) to (15 - x, 15 - y), so the tip at
    // (7, 0) moves to (8, 15). A quarter turn clockwise gives (15, 7), the other way (0, 8).
    EXPECT_TRUE(opaque("CURS.GOUP", 7, 0));
    EXPECT_TRUE(opaque("CURS.GODOWN", 8, 15));
    EXPECT_TRUE(opaque("CURS.GORIGHT", 15, 7));
    EXPECT_TRUE(opaque("CURS.GOLEFT", 0, 8));
    EXPECT_FALSE(opaque("CURS.GOLEFT", 15, 0));
}

TEST(HostResources, RegisteredRawResourcesAreFoundWithoutRegardToCase) {
    static const char data[] = {1, 2, 3};
    static const host_resource list[] = {{"RAW", "TABLE.ONE", data, sizeof data}};
    host_register_resources(list, 1);
    // Both the type and the name are asked for in lower case, though registered in capitals.
    const host_resource *r = host_find_resource("raw", "table.one");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->size, 3u);
    EXPECT_EQ(host_find_resource("RAW", "TABLE.TWO"), nullptr);
}

}  // namespace

#include "host/clipboard.h"

namespace {

TEST(HostClipboard, HoldsNothingUntilSetThenExactlyTheBytesGiven) {
    host_init(nullptr);
    // Both results start with known values, so the failed read below can be shown to leave the
    // text as it was.
    char out[16] = "keep";
    size_t len = 99;
    EXPECT_FALSE(host_clipboard_has_text());
    EXPECT_FALSE(host_clipboard_get_text(out, sizeof out, &len));
    EXPECT_STREQ(out, "keep");
    // After this the clipboard holds a text of length 0, which must read differently from holding
    // none.
    ASSERT_TRUE(host_clipboard_set_text("", 0));   // an empty text is a text
    EXPECT_TRUE(host_clipboard_has_text());
    ASSERT_TRUE(host_clipboard_get_text(out, sizeof out, &len));
    EXPECT_EQ(len, 0u);
    ASSERT_TRUE(host_clipboard_set_text("line\r\nnext one", 14));
    // A buffer of 5 takes "line" and the terminator, yet the length reported is the full 14, with
    // carriage return and line feed counted.
    ASSERT_TRUE(host_clipboard_get_text(out, 5, &len));
    EXPECT_EQ(len, 14u);
    EXPECT_STREQ(out, "line");
}

}  // namespace

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "host/thread.h"

namespace {

int nice_of_thread(int id) {
    errno = 0;
    // On Linux a thread id given here reads the nice value of that one thread, not of the whole
    // process.
    return getpriority(PRIO_PROCESS, static_cast<id_t>(id));
}

// The process's level reaches every thread on top of that thread's own hint;
// a lower level is only taken where the process may come back from it.
TEST(HostPriority, TheProcessLevelReachesEveryThreadOnTopOfItsHint) {
    std::mutex m;
    std::condition_variable cv;
    int other = 0;
    bool done = false;
    std::thread t([&] {
        // The id and the priority are both set under the mutex, so once the test sees an id the
        // hint is in place as well.
        std::unique_lock<std::mutex> lk(m);
        other = host_thread_self_id();
        host_thread_set_priority(nullptr, -1);   // nice 5
        cv.notify_all();
        // Waiting releases the mutex and keeps the thread alive, as its nice value can be read
        // only while it exists.
        cv.wait(lk, [&] { return done; });
    });
    {
        std::unique_lock<std::mutex> lk(m);
        cv.wait(lk, [&] { return other != 0; });
    }
    const int self = host_thread_self_id();
    // The numbers below count from nice 0, so a run started at another level stops here.
    ASSERT_EQ(nice_of_thread(self), 0);
    EXPECT_EQ(nice_of_thread(other), 5);
    struct rlimit r{};
    getrlimit(RLIMIT_NICE, &r);
    // Without root, lowering a nice value is bounded by RLIMIT_NICE: a limit of n allows going
    // down to 20 - n, so 20 is needed to get back to 0.
    const bool can_come_back = geteuid() == 0 || r.rlim_cur >= 20;
    EXPECT_EQ(host_process_set_priority(-2), can_come_back);
    if (can_come_back) {
        // Level -2 is nice 10 for the process; the other thread's own 5 comes on top and makes 15.
        EXPECT_EQ(nice_of_thread(self), 10);
        EXPECT_EQ(nice_of_thread(other), 15);
        EXPECT_TRUE(host_process_set_priority(0));
    } else {
        EXPECT_EQ(host_process_priority(), 0) << "a step back it could not undo is left out";
    }
    EXPECT_EQ(nice_of_thread(self), 0);
    EXPECT_EQ(nice_of_thread(other), 5);
    {
        // Set under the mutex, so the change cannot slip in between the thread's check and its
        // wait. The join must follow before the mutex and the condition go out of scope.
        std::lock_guard<std::mutex> lk(m);
        done = true;
    }
    cv.notify_all();
    t.join();
}

}  // namespace
