// The compiled-script cache over real star files, the volume slots, the file
// search and the mounted CD.
#include <cstdio>

#include "../platform/fatal_expect.h"
#include "../platform/storage_fixture.h"
#include "platform/star.h"
#include "platform/virt.h"
#include "script_test_support.h"

namespace {

// Runs the function and gives the text of the fatal stop it caused. The tests take an empty result
// to mean that it did not stop.
std::string fatal_of(const std::function<void()> &f) { return unwrapped(fatal_text_of(f)); }

}  // namespace

class Cache : public StorageTest {
protected:
    // The storage fixture comes first because the scripts are read from its files. TearDown goes
    // the other way: the cache stops, then the files close, then the storage goes.
    void SetUp() override {
        StorageTest::SetUp();
        script_init_core();
        script_idle_reset();
        runt_init_cache();
    }
    void TearDown() override {
        // A test may end with copies still in use, for instance after a failed ASSERT, so the
        // counts are cleared before the cache is stopped.
        for (int32_t i = 0; i < runt_cache_count(); i++) const_cast<ScriptCacheEntry *>(runt_cache_entry(i))->use_count = 0;
        runt_stop_cache();
        virt_close_all_files();
        StorageTest::TearDown();
    }
    // A star file whose records are the given compiled scripts (or raw bytes).
    VirtualFile *make_scripts(const std::string &name, const std::vector<std::vector<uint8_t>> &records) {
        // The file is written and closed with the star calls and only then opened as a virtual
        // file, so the cache reads a finished file. The records are numbered from 0 in the order
        // given, and the tests fetch them by that number. The checks are EXPECTs because ASSERT
        // cannot be used in a function that returns a value.
        EXPECT_EQ(star_create(path(name), 0, fourcc("BOOT"), 0), 0);
        StarFile s{};
        EXPECT_EQ(star_open(path(name), &s), 0);
        for (const auto &r : records) {
            int32_t n = -1;
            EXPECT_EQ(star_add_record_bytes(&s, &n, r.data(), static_cast<int32_t>(r.size())), 0);
        }
        EXPECT_EQ(star_close(&s), 0);
        VirtualFile *f = nullptr;
        EXPECT_EQ(virt_open_file(path(name), &f), 0);
        return f;
    }
    static std::vector<uint8_t> script(const std::string &text) { return compile_text(cr(text)); }
};

TEST_F(Cache, FetchesShareOneCopyAndReleasesBalance) {
    VirtualFile *f = make_scripts("s.star", {script("code a()\nendcode\n"), script("code b()\nendcode\n")});
    MemHandle h1 = runt_get_script(f, 0);
    MemHandle h2 = runt_get_script(f, 0);
    EXPECT_EQ(h1, h2);
    ASSERT_EQ(runt_cache_count(), 1);
    EXPECT_EQ(runt_cache_entry(0)->use_count, 2);
    EXPECT_EQ(runt_cache_entry(0)->file_id, f->id);
    EXPECT_EQ(virt_lock_count(f, 0), 0);  // the resource itself is given back
    runt_release_script(h1);
    runt_release_script(h2);
    EXPECT_EQ(runt_cache_entry(0)->use_count, 0);
    // The count is already 0, so one release too many is a fatal stop and does not make the count
    // negative. A handle that the cache never gave out, as below, is treated the same way.
    EXPECT_NE(fatal_of([&] { runt_release_script(h1); }), "");
    MemHandle stranger = mem_new_handle(8);
    EXPECT_NE(fatal_of([&] { runt_release_script(stranger); }), "");
    mem_dispose_handle(stranger);
}

TEST_F(Cache, ClosedFilesAreDroppedAtIdlePasses) {
    VirtualFile *f = make_scripts("c.star", {script("code a()\nendcode\n")});
    // Fetched and given back at once, the script stays cached with a use count of 0, which leaves
    // an entry for the close to mark.
    runt_release_script(runt_get_script(f, 0));
    ASSERT_EQ(virt_dispose_file(f), 0);  // the close hook marks the entry
    ASSERT_EQ(runt_cache_count(), 1);
    EXPECT_EQ(runt_cache_entry(0)->drop, 1);
    VirtualFile *again = nullptr;
    ASSERT_EQ(virt_open_file(path("c.star"), &again), 0);
    MemHandle fresh = runt_get_script(again, 0);
    // The entry marked for dropping is not used again for the reopened file, so the same script is
    // in the cache twice until the next idle pass.
    EXPECT_EQ(runt_cache_count(), 2);
    EXPECT_NE(fatal_of([] { runt_cache_upkeep(); }), "");  // a copy still in use at an idle pass
    runt_release_script(fresh);
    // With no copy in use the pass succeeds: it removes the marked entry and keeps the fresh one,
    // although that is unused as well.
    runt_cache_upkeep();
    ASSERT_EQ(runt_cache_count(), 1);
    EXPECT_EQ(runt_cache_entry(0)->handle, fresh);
}

TEST_F(Cache, IdleUpkeepKeepsAHundred) {
    std::vector<std::vector<uint8_t>> records;
    // One script more than an idle pass keeps, so exactly one has to go. Each has a handler name
    // of its own.
    for (int i = 0; i < 101; i++) records.push_back(script("code s" + std::to_string(i) + "()\nendcode\n"));
    VirtualFile *f = make_scripts("many.star", records);
    for (int i = 0; i < 101; i++) runt_release_script(runt_get_script(f, i));
    ASSERT_EQ(runt_cache_count(), 101);
    runt_cache_upkeep();
    EXPECT_EQ(runt_cache_count(), 100);
    // Script 0 was fetched first and not touched again, so it is the one missing. The second pass
    // finds the cache within its limit and removes nothing.
    for (int32_t i = 0; i < runt_cache_count(); i++) EXPECT_NE(runt_cache_entry(i)->script_id, 0);  // the oldest went
    runt_cache_upkeep();
    EXPECT_EQ(runt_cache_count(), 100);
}

TEST_F(Cache, LeastRecentlyUsedGoesWhenTheZoneIsFull) {
    // Five scripts of about 110 KB each: the zone of 600 KB holds five with
    // room to spare, not six.
    std::string body = "code big()\n";
    for (int i = 0; i < 3400; i++) body += "x = 1\n";
    body += "endcode\n";
    std::vector<std::vector<uint8_t>> records(7, script(body));
    VirtualFile *f = make_scripts("big.star", records);
    MemZone *zone = runt_cache_zone();
    // The free space of the empty zone is the mark against which the cleanup is measured at the
    // end.
    int32_t empty = zone->free_bytes;
    for (int i = 0; i < 5; i++) runt_release_script(runt_get_script(f, i));
    runt_release_script(runt_get_script(f, 0));  // 0 is now the most recent
    MemHandle kept = runt_get_script(f, 1);      // and 1 is in use
    // There is no room for a sixth script, so one must leave. Script 0 was just used again and
    // script 1 is held, which leaves 2 as the oldest ahead of 3 and 4.
    runt_release_script(runt_get_script(f, 5));
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < runt_cache_count(); i++) ids.push_back(runt_cache_entry(i)->script_id);
    // Sorted because the test is about which scripts remain, not about the order of the entries.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, std::vector<int32_t>({0, 1, 3, 4, 5}));  // 2 was the least recently used
    EXPECT_LT(zone->free_bytes, empty - 5 * 35000);
    runt_release_script(kept);
    runt_stop_cache();
    EXPECT_EQ(zone->free_bytes, empty);
    // The cache was stopped above to measure the zone, so it is started again for TearDown, which
    // stops it once more.
    runt_init_cache();
}

TEST_F(Cache, DamagedScriptsStopNamingTheirFile) {
    std::vector<uint8_t> bad = script("code a()\nx = \"t\"\nendcode\n");
    // Tokens are eight bytes each, so this is the one at index 5. Only its value changes, and the
    // rest of the script stays as compiled.
    tok_set_value(reinterpret_cast<ScriptToken *>(bad.data() + 5 * 8), 5000);  // the identifier x
    VirtualFile *f = make_scripts("bad.star", {bad});
    std::string text = fatal_of([&] { runt_get_script(f, 0); });
    EXPECT_NE(text.find("bad.star"), std::string::npos) << text;
    // The failed load must leave nothing behind: no cache entry, and no lock on the resource it
    // was reading.
    EXPECT_EQ(runt_cache_count(), 0);
    EXPECT_EQ(virt_lock_count(f, 0), 0);
    EXPECT_NE(fatal_of([&] { runt_get_script(f, 9); }), "");  // no such resource
}

TEST_F(Cache, MessagesAreCompiledIntoTheCacheZoneAndFreed) {
    MemZone *zone = runt_cache_zone();
    // Both counters are noted first, so that a message that was not freed, or only in part, would
    // show as a difference.
    int32_t blocks = zone->block_count, free_bytes = zone->free_bytes;
    MemHandle m = nullptr;
    int32_t offset = 0;
    ASSERT_EQ(runt_compile_message(reinterpret_cast<const uint8_t *>("idle()"), 6, &m, &offset), 0);
    EXPECT_EQ(zone->block_count, blocks + 1);
    EXPECT_EQ(mem_handle_zone(m), zone);
    runt_free_message(m);
    EXPECT_EQ(zone->block_count, blocks);
    EXPECT_EQ(zone->free_bytes, free_bytes);
    EXPECT_EQ(runt_compile_message(reinterpret_cast<const uint8_t *>("f(\"x)"), 5, &m, &offset), SERR_TOKENIZATION);
    // The quote that is never closed stands at index 2 of the text. The failed compile reports
    // offset 3 and leaves no block in the zone.
    EXPECT_EQ(offset, 3);
    EXPECT_EQ(zone->block_count, blocks);

    VirtualFile *f = make_scripts("m.star", {script("code hello(a)\nendcode\n")});
    MemHandle h = runt_get_script(f, 0);
    int32_t with_script = zone->block_count;
    ScriptContext rec{};
    rec.first = rec.last = 1;
    // The handle stays locked while the context points at its tokens, and is unlocked and released
    // only after the send has returned.
    rec.tokens = static_cast<ScriptToken *>(mem_lock_handle(h));
    EXPECT_EQ(exec_send_text(&rec, reinterpret_cast<const uint8_t *>("hello(1)"), 8, "Boot Message: ", nullptr), 0);
    mem_unlock_handle(h);
    runt_release_script(h);
    EXPECT_EQ(zone->block_count, with_script);  // the message is gone again
    // The first byte is the length: 0x0c is 12, the size of "mousedown(12". The handler's name
    // ends at the bracket.
    uint8_t message[32] = "\x0cmousedown(12", name[16];
    runt_message_handler_name(message, name);
    EXPECT_EQ(pstr(name), "mousedown");
    // The literal is split because \x would otherwise take the letter a as another hex digit. Of
    // the 20 characters 15 are kept, which with the length byte fill the 16 bytes of name.
    uint8_t longer[32] = "\x14" "abcdefghijklmnopqrst";
    runt_message_handler_name(longer, name);
    EXPECT_EQ(pstr(name), "abcdefghijklmno");
}

class Volumes : public Cache {
protected:
    void mkdirs(const std::string &sub) { std::filesystem::create_directories(native(sub)); }
    void touch(const std::string &name) { write_file(native(name), {1, 2, 3}); }
    ScriptError find(std::string name, FourCharCode type, std::string *out) {
        // The search rewrites the name in place, so after a success the caller's string holds the
        // full path of the file found.
        VP p(name);
        ScriptError err = runt_find_file(p, type);
        *out = p.str();
        return err;
    }
};

TEST_F(Volumes, SlotsAreSearchedInOrder) {
    EXPECT_NE(fatal_of([] {
                  uint8_t out[256];
                  runt_get_volume_path(1, out);
              }),
              "");  // before a boot file filled them
    runt_fill_volume_slots(path("title:boot.boot"));
    uint8_t out[256];
    runt_get_volume_path(0, out);
    // Slot 0 becomes the folder of the boot file, with the colon at its end, so that a file name
    // can be put straight after it.
    EXPECT_EQ(pstr(out), "Test:title:");
    EXPECT_NE(fatal_of([&] { runt_get_volume_path(9, out); }), "");
    for (int i = 1; i <= 4; i++) mkdirs("d" + std::to_string(i));
    for (int16_t i = 1; i <= 4; i++) runt_set_volume_path(i, path("d" + std::to_string(i) + ":"));
    // The same name lies in two folders, and the one in the lower slot must win.
    touch("d2/forest.cast");
    touch("d3/forest.cast");
    touch("d4/sky.abc");
    touch("d4/sky.ab.cast");
    // The endings .abc and .abcd count as extensions, so those names are tried as they stand and
    // the files are found with the wrong type. Two letters are too few, which is why "sky.ab" gets
    // ".cast" added.
    touch("d1/sea.abcd");
    std::string found;
    EXPECT_EQ(find("forest", fourcc("CAST"), &found), 0);
    EXPECT_EQ(found, "Test:d2:forest.cast");
    EXPECT_EQ(find("sea.abcd", fourcc("CAST"), &found), SERR_WRONG_FILE_TYPE);  // no extension appended
    EXPECT_EQ(find("sky.abc", fourcc("CAST"), &found), SERR_WRONG_FILE_TYPE);
    EXPECT_EQ(find("sky.ab", fourcc("CAST"), &found), 0);  // ".ab" gets ".cast"
    EXPECT_EQ(found, "Test:d4:sky.ab.cast");
    EXPECT_EQ(find("nowhere", fourcc("CAST"), &found), SERR_FILE_NOT_FOUND);
    // With ".cast" the 248 characters become 253, which still fits in 255, but no slot's path fits
    // in front: even "Test:d1:" adds 8. The 253 characters below fail earlier, as the ending alone
    // makes 258.
    EXPECT_EQ(find(std::string(248, 'n'), fourcc("CAST"), &found), SERR_FILE_NOT_FOUND);  // too long with a slot
    EXPECT_EQ(find(std::string(253, 'n'), fourcc("CAST"), &found), SERR_FILE_NOT_FOUND);  // too long with ".cast"
}

TEST_F(Volumes, MountedCdRules) {
    runt_fill_volume_slots(path("boot.boot"));
    // The hooks are lambdas without captures, so what they share with the test has to be static,
    // and it is emptied here before use.
    static std::vector<std::string> notes;
    notes.clear();
    auto old_note = runt_note_hook;
    runt_note_hook = [](const uint8_t *text) { notes.push_back(pstr(text)); };
    static bool cast_open;
    cast_open = false;
    // Stands in for an open cast file. It reports one only while cast_open is set and the file's
    // path lies on the mounted CD. The copy takes 16 bytes, the length byte 0x0f and its 15
    // characters.
    runt_set_cd_file_query(RUNT_CD_CAST, [](uint8_t *out) {
        if (!cast_open || !runt_file_on_mounted_cd_path(reinterpret_cast<const uint8_t *>("\x0f" "DISC1:forest.ca")))
            return false;
        std::memcpy(out, "\x0f" "DISC1:forest.ca", 16);
        return true;
    });
    struct Row {
        std::string body;
        ScriptError err;
    } rows[] = {
        {"mountedcd(\"DISC 2\", 2)", SERR_BAD_VOLUME_NAME},
        {"mountedcd(\"DISC2ABCDEFGH\", 2)", SERR_BAD_VOLUME_NAME},
        {"mountedcd(\"DISC1\", 3)", SERR_NO_OBJECT},
        {"mountedcd(2, \"DISC1\")", SERR_BAD_ARGUMENT_TYPE},
        {"mountedcd(\"DISC1\")", SERR_EXPECTED_COMMA},
    };
    // Each body is compiled into a handler of its own and run with a new table of globals. The
    // tokens live in the local vector, so the interpreter must forget the script before the vector
    // is freed on return.
    auto run = [&](const std::string &body) {
        std::vector<uint8_t> c = compile_text(cr("code t()\n" + body + "\nendcode\n"));
        ScriptContext rec{};
        rec.first = rec.last = 1;
        rec.tokens = reinterpret_cast<ScriptToken *>(c.data());
        vars_new_table(&vars_globals);
        ScriptError err = exec_send_text(&rec, reinterpret_cast<const uint8_t *>("t()"), 3, "Boot Message: ", nullptr);
        vars_free_table(vars_globals);
        vars_globals = nullptr;
        exec_forget_script(rec.tokens);
        runt_clear_pending_error();
        script_idle_reset();
        return err;
    };
    for (const Row &r : rows) EXPECT_EQ(run(r.body), r.err) << r.body;
    EXPECT_EQ(run("mountedcd(\"DISC1\", 2)"), 0);
    EXPECT_EQ(pstr(runt_mounted_cd()), "DISC1");
    cast_open = true;
    // The switch is refused while a file on the old CD is open, and the note names that file.
    // Naming the same CD in small letters is accepted even then.
    EXPECT_EQ(run("mountedcd(\"DISC2\", 2)"), SERR_FILE_OPEN);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "You cannot switch the mounted CD because the file 'DISC1:forest.ca' has not been closed.");
    EXPECT_EQ(run("mountedcd(\"disc1\", 2)"), 0);  // the same CD again is no switch
    cast_open = false;
    EXPECT_EQ(run("mountedcd(\"DISC2\", 2)"), 0);
    EXPECT_EQ(pstr(runt_mounted_cd()), "DISC2");
    // Asking for a disc that is not there, and cancelling, ends the engine.
    host_box_script_push(HOST_ANSWER_CANCEL);
    // Cleared first, so that the 1 checked below must come from this run.
    runt_quit_flag = 0;
    EXPECT_EQ(run("mountedcd(\"NODISC\", 1)"), 0);
    EXPECT_EQ(runt_quit_flag, 1);
    EXPECT_EQ(pstr(runt_mounted_cd()), "");
    // The query, the note hook and the quit flag outlive the test, so they are put back for the
    // tests that follow.
    runt_set_cd_file_query(RUNT_CD_CAST, nullptr);
    runt_note_hook = old_note;
    runt_quit_flag = 0;
}
