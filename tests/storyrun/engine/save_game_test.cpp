// Saved games on a title opened in place: the file's layout, a round trip
// of casts, actors, shops, props, sound tracks and globals, a moved title folder, saving
// twice, the refusals (each leaving the world as it was), write faults at
// every transfer (the old save intact), and the statements' own checks.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "../world/scen_fixture.h"
#include "../world/stage_fixture.h"
#include "host/box.h"
#include "host/fileio.h"
#include "save.h"
#include "save_format.h"
#include "savetool_ops.h"
#include "slsp.h"
#include "world/idle_walks.h"
#include "world/pupp.h"
#include "puppet_writer.h"
#include "world/soun.h"
#include "sound_encode.h"
#include "track_writer.h"

namespace {

// Filled by the hook that SetUp installs. A refused save or load still returns 0 to the script, so
// the notes collected here are how the tests tell a refusal from a success; clear them before a
// step whose notes are counted.
std::vector<std::string> g_notes;

// The closing handler leaves a message and the opening one leaves none, so a "closeactor Alice" in
// the messages shows that an actor was closed, and an empty message list after a refused load
// shows that the old world was not torn down.
const char k_actor_script[] =
    "code openactor()\nendcode\ncode closeactor()\nmessage(\"closeactor \" @ me)\nendcode\n";

// The fixture puts global hooks and fault settings into a known state around each test, and
// supplies the small world, the save and load calls and the digest that the tests compare. Tests
// that want loops or walks in the file set save_world themselves after SetUp.
class SaveGames : public Sets {
protected:
    // The base fixture comes first and is undone last. The old note hook is kept before it is
    // replaced, since TearDown puts it back.
    void SetUp() override {
        Sets::SetUp();
        g_notes.clear();
        saved_note = runt_note_hook;
        // The note arrives as a length byte followed by its characters, so the length is passed on
        // rather than relying on an ending zero. The hook is a plain function pointer, so the
        // lambda can capture nothing and g_notes has to be a global.
        runt_note_hook = [](const uint8_t *text) { g_notes.emplace_back(reinterpret_cast<const char *>(text + 1), text[0]); };
        slsp_init_disk_cache();
        save_world = SaveWorldOps{};
    }
    // This runs even when an ASSERT has left the test body early. It therefore clears what a
    // half-finished test may have left behind, such as an armed write fault or unused box answers,
    // before the next test can meet them.
    void TearDown() override {
        runt_note_hook = saved_note;
        save_world = SaveWorldOps{};
        // Arming a fault for zero transfers disarms whatever is still pending, for reads and
        // writes alike. It has to happen before the later clean-up touches files.
        host_fio_fail_next(0, HOST_FIO_FAULT_EIO, HOST_FIO_BOTH);
        host_box_script_clear();
        slsp_purge_disk_cache();
        Sets::TearDown();
    }
    // Holds the hook that was in place before SetUp, for TearDown to restore.
    void (*saved_note)(const uint8_t *) = nullptr;

    // A title with a cast of two actors and a shop of one prop.
    void world_title(const std::string &handlers = "") {
        // Both actors carry the closing message, while the lamp has no script. The file is called
        // "crew" and the cast inside it "Crew": scripts open by the first and close by the second.
        object_file("crew.cast", cast("Crew", "", {world_member("Alice", k_actor_script), world_member("Bob", k_actor_script)}));
        object_file("goods.shop", cast("Goods", "", {world_member("Lamp")}, true));
        // The setup handler gives Bob's place, Alice's scale and two globals, one number and one
        // text, values that a restore can be checked against. The save and load handlers are what
        // the helpers below send; extra handlers are appended after them, so they must not define
        // these names again.
        title("code setup()\nopencastfile(\"crew\")\nopenshopfile(\"goods\")\nglobal score\nscore = 7\n"
              "global name\nname = \"Ann\"\nactorxyz(\"Bob\", 10, 20, 30)\nactorscale(\"Alice\", 1500)\n"
              "endcode\n"
              "code save(f)\nsavegame(\"Quest\", f)\nendcode\n"
              "code load(n, f)\nopengame(n, f)\nendcode\n" +
              handlers);
        // An ASSERT in a helper leaves the helper alone, not the test that called it, so a failed
        // setup is reported here while the caller runs on.
        ASSERT_EQ(send("setup()"), 0);
    }
    // Turns a name in the title's folder into the path form that scripts use. The conversion fills
    // a length-prefixed buffer, so p[0] is the length and the text starts at p + 1.
    std::string save_path(const std::string &name) {
        PStringBuffer p;
        wins_native_to_volume((dir / name).c_str(), p);
        return std::string(reinterpret_cast<const char *>(p + 1), p[0]);
    }
    // The result says whether the statement ran, not whether a file was written: a save refused
    // because of an open puppet also gives 0. Check g_notes as well.
    ScriptError save(const std::string &file) { return send("save(\"" + save_path(file) + "\")"); }
    // Sends the game's name first and the path second, as the load handler expects. As with save,
    // a refused file still gives 0 and shows itself through a note.
    ScriptError load(const std::string &file, const std::string &game = "Quest") {
        return send("load(\"" + game + "\", \"" + save_path(file) + "\")");
    }
    // Reads the saved file back through the tool's reader, not through the game's own loading.
    // EXPECT is used because ASSERT cannot stand in a function that returns a value; after a
    // failure the caller gets whatever was read, so check the size before indexing.
    SaveResources read(const std::string &file) {
        SaveResources res;
        std::string why;
        uint32_t type = 0;
        EXPECT_TRUE(savetool_read(dir / file, &res, &type, &why)) << why;
        return res;
    }
    // The world as a digest: the 'RUNT' record, the five tables and the
    // globals.
    static std::string digest() {
        // Two equal digests taken around a load mean that the load left these parts of the world
        // alone. A successful restore may renew file keys and identities, so the digest suits
        // refusals and not round trips, for which shown() is used.
        std::string d;
        uint8_t runt[612];
        runt_state_to_bytes(&runt_state, runt);
        d.append(reinterpret_cast<const char *>(runt), sizeof runt);
        const int32_t counts[5] = {runt_state.actors.count, runt_state.casts.count, runt_state.props.count,
                                   runt_state.shops.count, runt_state.tracks.count};
        // The slot number pairs a table with its count, so the counts above must stay in the order
        // that runt_table_handle uses.
        for (int slot = 0; slot < 5; slot++) {
            MemHandle h = runt_table_handle(slot);
            // Takes the smaller of the handle's size and 258 bytes per record: two actors give at
            // most 516 bytes. Spare room after them would otherwise enter the digest, and an empty
            // table adds nothing.
            const int32_t n = std::min(mem_handle_size(h), counts[slot] * 258);
            if (n > 0) {
                // The bytes are copied while the handle is locked; the pointer must not be kept
                // past the unlock on the next line.
                d.append(static_cast<const char *>(mem_lock_handle(h)), static_cast<size_t>(n));
                mem_unlock_handle(h);
            }
        }
        // The globals are written into a temporary handle that starts empty, so its size is asked
        // after the write. The handle belongs to this function and is disposed of before
        // returning.
        MemHandle v = mem_new_handle(0);
        vars_write_to_handle(vars_globals, v);
        d.append(static_cast<const char *>(mem_lock_handle(v)), static_cast<size_t>(mem_handle_size(v)));
        mem_unlock_handle(v);
        mem_dispose_handle(v);
        return d;
    }
    // Runs the title's show() handler and returns its messages joined by bars. Earlier messages
    // are cleared first, so the text holds this call's alone. The title must define show(), either
    // through k_show or with a handler of its own.
    std::string shown() {
        g_world_messages.clear();
        EXPECT_EQ(send("show()"), 0);
        return messages();
    }
};

// The messages come in a fixed order: actors, props, Bob's three coordinates, Alice's scale, score
// and name. After setup() that reads 2|1|10|20|30|1500|7|Ann. The bump() handler changes the score
// and Bob's place, so that a later save or restore has a difference to show.
const char k_show[] =
    "code show()\nmessage(countactors())\nmessage(countprops())\nmessage(actorxyz(\"Bob\", 1))\nmessage(actorxyz(\"Bob\", 2))\nmessage(actorxyz(\"Bob\", 3))\n"
    "message(actorscale(\"Alice\"))\nmessage(score)\nmessage(name)\nendcode\n"
    "code bump()\nscore = score + 1\nactorxyz(\"Bob\", 5, 5, 5)\nendcode\n";

// Pins the layout byte by byte, so a change to the writer that its own reader would accept is
// still noticed here. Other tests patch the resources by these same numbers and offsets.
TEST_F(SaveGames, TheFileHoldsItsResourcesInTheirOrder) {
    world_title();
    ASSERT_EQ(save("one.sav"), 0);
    EXPECT_TRUE(g_notes.empty()) << (g_notes.empty() ? "" : g_notes.front());
    const SaveResources res = read("one.sav");
    // Twelve is the smallest set: this world has no tracks and no walk on a path. A track adds
    // three resources and such a walk adds one, which moves the numbers of those that follow.
    ASSERT_EQ(res.size(), 12u);
    const char *tags[] = {"SAVE", "RUNT", "ACT*", "CAS*", "PRO*", "SHP*", "TRA*", "VARS", "LOO*", "BAL*", "WAL*", "LOC*"};
    for (size_t i = 0; i < res.size(); i++) {
        char tag[5];
        // A resource starts with its version at byte 0 and its tag at byte 4, both stored low byte
        // first.
        fourcc_to_text(le_load_u32(res[i].data() + 4), tag);
        EXPECT_STREQ(tag, tags[i]) << i;
        EXPECT_EQ(le_load_u32(res[i].data()), 0x50000u) << i;
    }
    // The header: 2856 bytes and 260 per open file (the boot file, the cast, the shop).
    const int32_t files = le_load_i32(res[0].data() + 2852);
    EXPECT_EQ(files, 3);
    // With three files this is 2856 + 3 x 260 = 3636 bytes. The count at 2852 is the last field
    // before the file entries.
    EXPECT_EQ(res[0].size(), 2856u + 260u * files);
    EXPECT_EQ(res[1].size(), 612u);
    // Written out as raw bytes so that the byte order itself is checked: 0x00050000 is stored as
    // 00 00 05 00, and the tag "ACT*" lies reversed as 2A 54 43 41.
    const uint8_t head[8] = {0x00, 0x00, 0x05, 0x00, 0x2A, 0x54, 0x43, 0x41};
    ASSERT_GE(res[2].size(), 32u);
    EXPECT_EQ(std::memcmp(res[2].data(), head, 8), 0);
    // Bytes 8 to 23 of a table's head are zero; the count follows at 24 and the record size at 28,
    // which makes a head of 32 bytes.
    EXPECT_EQ(std::count(res[2].begin() + 8, res[2].begin() + 24, 0), 16);
    EXPECT_EQ(le_load_i32(res[2].data() + 24), 2) << "two actors";
    // The record size 258 is 0x0102, stored low byte first.
    const uint8_t size[4] = {0x02, 0x01, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(res[2].data() + 28, size, 4), 0);
    EXPECT_EQ(res[2].size(), 32u + 2 * 258);
    const struct {
        size_t id;
        int32_t count, size;
    } tables[] = {{3, 1, 28}, {4, 1, 254}, {5, 1, 28}, {6, 0, 564}, {8, 64, 158}, {9, 16, 84}, {10, 16, 128}, {11, 32, 520}};
    // An empty track table still states its record size of 564 and is just its 32-byte head. The
    // last four tables keep their full slot counts although nothing runs: the loops take 32 + 64 x
    // 158 = 10144 bytes.
    for (const auto &t : tables) {
        EXPECT_EQ(le_load_i32(res[t.id].data() + 24), t.count) << t.id;
        EXPECT_EQ(le_load_i32(res[t.id].data() + 28), t.size) << t.id;
        EXPECT_EQ(res[t.id].size(), 32u + size_t(t.count) * t.size) << t.id;
    }
}

TEST_F(SaveGames, AWalkThatOwnsAPathAddsItsPathBeforeTheLocalCopies) {
    // The walks' owner reports one active walk on a path.
    save_world.slot_tables = [](uint8_t *loops, uint8_t *, uint8_t *walks) {
        // A loop waiting for a time (a delay of -600 ticks) and one
        // counting frame updates.
        le_store_i16(loops + 5 * SAVE_LOOP_SIZE, 1);
        le_store_i16(loops + 5 * SAVE_LOOP_SIZE + 4, 1);
        // A deadline other than 0 is stored on purpose, so that the check in the restore hook sees
        // it being cleared and not merely left at 0.
        le_store_i32(loops + 5 * SAVE_LOOP_SIZE + SAVE_LOOP_DEADLINE_OFFSET, 123456);
        le_store_i16(loops + 6 * SAVE_LOOP_SIZE, 1);
        le_store_i16(loops + 6 * SAVE_LOOP_SIZE + 4, 2);
        // This counter of the frame loop must survive the restore, unlike the deadline above.
        le_store_i32(loops + 6 * SAVE_LOOP_SIZE + 10, 3);
        // Slot 2 is active, of kind 3, and has a path value other than 0. That value makes the
        // save ask walk_path for the slot's path and add it as a resource.
        le_store_i16(walks + 2 * SAVE_WALK_SIZE, 1);
        le_store_i16(walks + 2 * SAVE_WALK_SIZE + 4, 3);
        le_store_u32(walks + 2 * SAVE_WALK_SIZE + SAVE_WALK_PATH_OFFSET, 1);
    };
    // Builds a path of a 52-byte head and two 16-byte points, 84 bytes in all, with the count at
    // 32. The slot number goes into the first point, so the saved bytes tell which slot was asked
    // for.
    save_world.walk_path = [](int32_t slot) {
        std::vector<uint8_t> p(52 + 2 * 16, 0);
        le_store_u32(p.data(), 0x50000);
        le_store_u32(p.data() + 4, fourcc("DRIV"));
        le_store_i32(p.data() + 32, 2);
        le_store_i32(p.data() + 52, slot);
        return p;
    };
    world_title();
    ASSERT_EQ(save("walk.sav"), 0);
    const SaveResources res = read("walk.sav");
    // The twelve usual resources and one path. The path takes number 11 and moves the local copies
    // to 12.
    ASSERT_EQ(res.size(), 13u);
    EXPECT_EQ(le_load_u32(res[11].data() + 4), fourcc("DRIV"));
    EXPECT_EQ(le_load_i32(res[11].data() + 52), 2) << "the path of slot 2";
    EXPECT_EQ(le_load_u32(res[12].data() + 4), fourcc("LOC*"));
    // Restored by the owner, with the path in slot order.
    static std::vector<std::vector<uint8_t>> g_paths;
    // The vector is static so that a lambda without captures can reach it. A static keeps its
    // contents if the test is run again in the same process, hence the clearing.
    g_paths.clear();
    // The expectations in this hook count for nothing if it is not called. Copying the paths out
    // at its end guards against that: the size check after the load fails when the hook has not
    // run.
    save_world.restore_slot_tables = [](const uint8_t *loops, const uint8_t *, const uint8_t *walks,
                                        const std::vector<std::vector<uint8_t>> &paths) {
        EXPECT_EQ(le_load_i16(walks + 2 * SAVE_WALK_SIZE), 1);
        // Every loop's tick deadline is 0: the one that waited for a time
        // fires at the next frame update; the rest of each slot as saved.
        for (int i = 0; i < SAVE_LOOP_COUNT; i++)
            EXPECT_EQ(le_load_i32(loops + i * SAVE_LOOP_SIZE + SAVE_LOOP_DEADLINE_OFFSET), 0) << i;
        EXPECT_EQ(le_load_i16(loops + 5 * SAVE_LOOP_SIZE), 1);
        EXPECT_EQ(le_load_i16(loops + 5 * SAVE_LOOP_SIZE + 4), 1);
        EXPECT_EQ(le_load_i32(loops + 6 * SAVE_LOOP_SIZE + 10), 3);
        g_paths = paths;
    };
    ASSERT_EQ(load("walk.sav"), 0);
    EXPECT_TRUE(g_notes.empty()) << (g_notes.empty() ? "" : g_notes.front());
    ASSERT_EQ(g_paths.size(), 1u);
    // The path is handed back byte for byte, head included, as it lay in the file.
    EXPECT_EQ(g_paths[0], res[11]);
}

// Changes the world in several ways after saving, restores it, and compares it twice: through what
// scripts can see, and through the tables of a second save.
TEST_F(SaveGames, ARestoreBringsBackTheSavedWorld) {
    world_title(std::string(k_show) +
                "code change()\nclosecastfile(\"Crew\")\ncloseshopfile(\"Goods\")\nopencastfile(\"crew\")\n"
                "score = 99\nname = \"Zed\"\nactorxyz(\"Bob\", 1, 1, 1)\nactordelete(\"Alice\")\nendcode\n");
    // Taken before the save and compared again after the restore. The literal below makes sure
    // that the handlers ran as meant, since two equal but wrong texts would otherwise pass.
    const std::string before = shown();
    EXPECT_EQ(before, "2|1|10|20|30|1500|7|Ann");
    ASSERT_EQ(save("round.sav"), 0);
    const SaveResources first = read("round.sav");
    // The cast is closed and opened again, the shop is closed and Alice is deleted, so the restore
    // has to rebuild both containers and cannot merely set a few fields back.
    ASSERT_EQ(send("change()"), 0);
    EXPECT_EQ(send("show()"), SERR_NO_OBJECT) << "Alice is gone";
    ASSERT_EQ(load("round.sav"), 0);
    EXPECT_TRUE(g_notes.empty()) << (g_notes.empty() ? "" : g_notes.front());
    EXPECT_EQ(shown(), before);
    // Saved again, the tables are the same but for the file keys, the
    // identities, the colour nodes and the animation start.
    ASSERT_EQ(save("again.sav"), 0);
    const SaveResources second = read("again.sav");
    ASSERT_EQ(second.size(), first.size());
    // Resource 2 holds the actors and 4 the props. They are compared record by record because a
    // few fields are made anew by a restore.
    for (size_t id : {2u, 4u}) {
        ASSERT_EQ(first[id].size(), second[id].size());
        const int32_t size = le_load_i32(first[id].data() + 28);
        // The offset of the name in a record: 178 for an actor and 174 for a prop. The light group
        // lies 4 bytes before it and the colour node 8 bytes before it.
        const int32_t names = id == 2 ? 178 : 174;
        // The loop ends when a record would start at the end of the resource. With two actors of
        // 258 bytes the starts are 32 and 290, and 548 equals the length.
        for (size_t r = 0; r * size + 32 < first[id].size(); r++) {
            std::vector<uint8_t> a(first[id].begin() + 32 + r * size, first[id].begin() + 32 + (r + 1) * size);
            std::vector<uint8_t> b(second[id].begin() + 32 + r * size, second[id].begin() + 32 + (r + 1) * size);
            // The file key at 2; the animation start and, 20 bytes on, the
            // identity; the colour node before the light group.
            const int start = id == 2 ? 64 : 60;
            // Blanks the renewed fields on both sides. For an actor these are bytes 2 to 5, 64 to
            // 67, 84 to 87 and 170 to 173; for a prop the last three groups lie 4 bytes lower. A
            // new field renewed by the restore has to be added here.
            for (auto *v : {&a, &b}) {
                std::fill(v->begin() + 2, v->begin() + 6, 0);
                std::fill(v->begin() + start, v->begin() + start + 4, 0);
                std::fill(v->begin() + start + 20, v->begin() + start + 24, 0);
                std::fill(v->begin() + names - 8, v->begin() + names - 4, 0);
            }
            // Collects the offset of each differing byte, so a failure names the fields at once
            // instead of dumping two records.
            std::string differ;
            for (size_t k = 0; k < a.size(); k++)
                if (a[k] != b[k]) differ.append(" ").append(std::to_string(k));
            EXPECT_TRUE(differ.empty()) << "table " << id << " record " << r << " differs at" << differ;
        }
    }
    // For these tables the lengths alone are compared here, since records such as those of casts
    // and shops begin with a file key that changes. The globals hold no such key and are compared
    // whole below.
    for (size_t id : {3u, 5u, 7u, 8u, 9u, 10u, 11u})
        EXPECT_EQ(first[id].size(), second[id].size()) << id;
    EXPECT_EQ(first[7], second[7]) << "the globals";
    // Closing the restored world works as for any world.
    close_title();
    // The message shows that the restored actor still has its script and can run it.
    EXPECT_NE(messages().find("closeactor Alice"), std::string::npos);
}

// Loops go into the saved game and come back with it; a time loop fires at
// the first frame update after the restore. A saved walk slot that no walk
// can be (a turn waiting for its set) refuses the game before the world
// changes.
TEST_F(SaveGames, LoopsComeBackAndAWalkSlotNoWalkCanBeIsRefused) {
    // Installs the real owners of the slot tables; with the empty hooks from SetUp the running
    // loops would not reach the file. It must be done before the save.
    save_world = save_frame_table_ops();
    // Bob's loop uses a positive count and the lamp's a negative one, so both forms of loop pass
    // through the file.
    world_title("code loops()\nmakeloop(\"actor\", \"Bob\", \"ping\", 5)\nmakeloop(\"prop\", \"Lamp\", \"ping\", -600)\nendcode\n"
                "code count()\nmessage(countloops(\"actor\"))\nmessage(countloops(\"prop\"))\nendcode\n"
                "code clear()\nstoploop(\"actor\", \"all\")\nstoploop(\"prop\", \"all\")\nendcode\n");
    ASSERT_EQ(send("loops()"), 0);
    g_world_messages.clear();
    ASSERT_EQ(send("count()"), 0);
    ASSERT_EQ(messages(), "1|1");
    ASSERT_EQ(save("loops.sav"), 0);
    // The loops are stopped and counted as gone before loading, so the later "1|1" can come from
    // the file alone.
    ASSERT_EQ(send("clear()"), 0);
    g_world_messages.clear();
    ASSERT_EQ(send("count()"), 0);
    ASSERT_EQ(messages(), "0|0");
    ASSERT_EQ(load("loops.sav"), 0);
    EXPECT_TRUE(g_notes.empty()) << (g_notes.empty() ? "" : g_notes.front());
    g_world_messages.clear();
    ASSERT_EQ(send("count()"), 0);
    EXPECT_EQ(messages(), "1|1") << "both loops restored";

    // The same file with walk slot 0 an active turn waiting for its set:
    // refused, the world as it was.
    SaveResources res;
    // The file's type is read here and handed back to savetool_write below, so that the patched
    // copy differs in its walk slot and not in its type.
    uint32_t type = 0;
    std::string why;
    ASSERT_TRUE(savetool_read(dir / "loops.sav", &res, &type, &why)) << why;
    // Resource 10 is the walk table and 32 is where slot 0 starts. Bytes 32 and 33 make it active;
    // the patch at 38 sets its waiting field. The kind at 36 is left as saved.
    ASSERT_TRUE(savetool_patch(&res, 10, 32, {1, 0}, &why)) << why;
    ASSERT_TRUE(savetool_patch(&res, 10, 38, {1, 0}, &why)) << why;
    ASSERT_TRUE(savetool_write(dir / "walked.sav", res, &why, type)) << why;
    // The file still holds two loops, so clearing them first makes a partly applied restore
    // visible: the count would read 1|1 instead of 0|0.
    ASSERT_EQ(send("clear()"), 0);
    const std::string cleared = digest();
    g_notes.clear();
    ASSERT_EQ(load("walked.sav"), 0);
    ASSERT_EQ(g_notes.size(), 1u);
    EXPECT_EQ(g_notes[0], "This is not a valid saved game file.");
    EXPECT_EQ(digest(), cleared) << "the world stays as it was";
    g_world_messages.clear();
    ASSERT_EQ(send("count()"), 0);
    EXPECT_EQ(messages(), "0|0");
}

// An actor walking along a path is saved mid-way and keeps walking from
// there after the restore; its path comes back as the slot's own, and the
// game saved again holds the same walk and path.
TEST_F(SaveGames, AWalkAlongAPathGoesOnAfterARestore) {
    save_world = save_frame_table_ops();
    set_file("garden.sett", scen_garden());
    // Bob is placed in the set and turned before he walks, so the walk has a turn to make first.
    // An empty endwalk() is there to be called without leaving a message.
    world_title("code walk()\nopensetfile(\"garden\")\nactorset(\"Bob\", \"Garden\")\nactorturn(\"Bob\", 16777216)\n"
                "actorspeed(\"Bob\", 30)\nwalkonpath(\"Bob\", \"Door\", \"Stair\")\nendcode\n"
                "code u()\nforceupdate()\nendcode\n"
                "code endwalk()\nendcode\n"
                "code where()\nmessage(actorxyz(\"Bob\", 1))\nmessage(actorxyz(\"Bob\", 2))\nmessage(actorxyz(\"Bob\", 3))\n"
                "message(walkdest(\"Bob\"))\nendcode\n");
    ASSERT_EQ(send("walk()"), 0);
    ASSERT_EQ(send("u()"), 0);  // the turn
    ASSERT_EQ(send("u()"), 0);  // 30 along
    g_world_messages.clear();
    ASSERT_EQ(send("where()"), 0);
    // Place 18, 24 is 30 away from the origin, as 18 x 18 + 24 x 24 = 900, which matches one
    // update at speed 30.
    ASSERT_EQ(messages(), "18|24|0|Stair");
    ASSERT_EQ(save("walk.sav"), 0);
    EXPECT_TRUE(g_notes.empty()) << (g_notes.empty() ? "" : g_notes.front());
    const SaveResources first = read("walk.sav");
    ASSERT_EQ(first.size(), 13u) << "one walk path";
    EXPECT_EQ(le_load_u32(first[11].data() + 4), fourcc("DRIV"));
    EXPECT_EQ(le_load_i32(first[11].data() + 32), 5) << "the path's five points";
    // These updates carry Bob on from the saved point, so finding him at 18, 24 again is the work
    // of the restore.
    for (int i = 0; i < 5; i++) ASSERT_EQ(send("u()"), 0);
    ASSERT_EQ(load("walk.sav"), 0);
    EXPECT_TRUE(g_notes.empty()) << (g_notes.empty() ? "" : g_notes.front());
    g_world_messages.clear();
    ASSERT_EQ(send("where()"), 0);
    EXPECT_EQ(messages(), "18|24|0|Stair") << "where it was saved";
    ASSERT_EQ(idle_count_walks(), 1);
    // Saved again at once: the same walk, the same path.
    ASSERT_EQ(save("again.sav"), 0);
    const SaveResources second = read("again.sav");
    ASSERT_EQ(second.size(), 13u);
    EXPECT_EQ(second[11], first[11]);
    std::vector<uint8_t> a = first[10], b = second[10];
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(a, b) << "the walk table";
    ASSERT_EQ(send("u()"), 0);
    g_world_messages.clear();
    ASSERT_EQ(send("where()"), 0);
    EXPECT_EQ(messages(), "30|40|10|Stair") << "walking on from 30 to 60";
    // The limit of 12 keeps a walk that does not end from hanging the test; the check of the final
    // place fails instead. Running to the end also leaves no walk for the refusals below, which
    // expect a count of 0.
    for (int i = 0; i < 12 && idle_count_walks() > 0; i++) ASSERT_EQ(send("u()"), 0);
    g_world_messages.clear();
    ASSERT_EQ(send("where()"), 0);
    EXPECT_EQ(messages(), "60|80|0|None");

    // A path that cannot be walked, or a walk no walk can be, refuses the
    // game before the world changes.
    struct Bad {
        // One damage: the resource, the byte offset in it and the value written there. Resource 11
        // is the path and 10 the walk table, whose first record starts at 32.
        size_t resource;
        int32_t offset, value;
        const char *what;
    } bad[] = {
        {11, 24, 341, "lengths short of the path's total"},
        {11, 32, 1, "a path of one point"},
        {11, 32, 6, "a point past the path's data"},
        {10, 32 + 4, 7, "a walk of no known kind"},
        {10, 32 + 6, 1, "a running path walk marked waiting"},
    };
    for (const Bad &b : bad) {
        SaveResources broken = first;
        std::string why;
        // The value is split low byte first: 341 becomes 55 01 00 00 in hex.
        const uint8_t v[4] = {uint8_t(b.value), uint8_t(b.value >> 8), uint8_t(b.value >> 16), uint8_t(b.value >> 24)};
        // Fields in the walk table are two bytes wide here and those of the path four. Writing
        // four bytes at the walk's kind would also overwrite the waiting field right after it and
        // so test two things at once.
        ASSERT_TRUE(savetool_patch(&broken, b.resource, b.offset, std::vector<uint8_t>(v, v + (b.resource == 10 ? 2 : 4)), &why)) << why;
        ASSERT_TRUE(savetool_write(dir / "broken.sav", broken, &why)) << why;
        g_notes.clear();
        // Taken anew for each damage, right before the load, so a change is blamed on the case
        // that made it.
        const std::string world = digest();
        ASSERT_EQ(load("broken.sav"), 0) << b.what;
        ASSERT_EQ(g_notes.size(), 1u) << b.what;
        EXPECT_EQ(g_notes[0], "This is not a valid saved game file.") << b.what;
        EXPECT_EQ(digest(), world) << b.what;
        EXPECT_EQ(idle_count_walks(), 0) << b.what;
    }
}

// The second save goes over an existing file. The world is changed in between, so that the new
// bytes must differ from the old ones.
TEST_F(SaveGames, SavingTwiceReplacesTheFile) {
    world_title(k_show);
    ASSERT_EQ(save("twice.sav"), 0);
    const std::string first = dir.read("twice.sav");
    ASSERT_EQ(send("bump()"), 0);
    ASSERT_EQ(save("twice.sav"), 0);
    EXPECT_NE(dir.read("twice.sav"), first);
    EXPECT_TRUE(g_notes.empty());
    EXPECT_EQ(read("twice.sav").size(), 12u);
    struct stat st;
    // stat has to fail: the "~new" file beside the save must not remain once the save has
    // succeeded.
    EXPECT_NE(::stat((dir / "twice.sav~new").c_str(), &st), 0) << "no sibling left";
}

// The states are set directly in the records, with no real puppet or road, as the refusals depend
// on these fields. The two refusals return 0 and leave a note.
TEST_F(SaveGames, APuppetOrRoadTravelRefusesTheSave) {
    world_title();
    le_store_i16(runt_state.puppet, 1);
    ASSERT_EQ(save("p.sav"), 0);
    // The puppet mark is taken back before the road case, so that the second refusal has a single
    // cause.
    le_store_i16(runt_state.puppet, 0);
    // The road case is set up with a set marked open as well as with the road state.
    le_store_i16(runt_state.set, 1);
    rec.road_state = 1;
    ASSERT_EQ(save("p.sav"), 0);
    // Both fields are put back before the test ends, so that closing the world does not act on a
    // set that was not opened.
    rec.road_state = RAVE_ROAD_STILL_VIEW;
    le_store_i16(runt_state.set, 0);
    ASSERT_EQ(g_notes.size(), 2u);
    EXPECT_EQ(g_notes[0], "Can't save game with puppet open.");
    EXPECT_EQ(g_notes[1], "Can't save game while travelling on road.");
    struct stat st;
    // A refused save must not leave a file under the chosen name.
    EXPECT_NE(::stat((dir / "p.sav").c_str(), &st), 0);
}

// The puppet parameters travel in the 'RUNT' record; a puppet open when a
// game is opened closes with the world it belonged to.
TEST_F(SaveGames, PuppetParametersAreKeptAndAnOpenPuppetCloses) {
    // The smallest puppet that this test needs: one page with a placeholder picture and one pose
    // with a sound and a single frame. Its script reports when the puppet is closed.
    PuppetFileSpec kim;
    kim.name = "Kim";
    kim.width = 640;
    kim.height = 360;
    kim.scripts = {{"talk", world_compile("code closepuppet()\nmessage(\"closepuppet\")\nendcode\n")}};
    kim.pages[0].layers[0] = {title_placeholder_sprite()};
    PuppetPoseSpec rest;
    rest.name = "rest";
    rest.sound = {1, 2, 3};
    rest.frames.resize(1);
    kim.poses.push_back(rest);
    std::vector<std::vector<uint8_t>> resources;
    std::string error;
    ASSERT_TRUE(title_build_puppet_file(kim, &resources, &error)) << error;
    ASSERT_TRUE(title_write_star_file(dir / "kim.pupp", fourcc("PUPP"), fourcc("S5RT"), resources, &error)) << error;
    // This title has its own show() handler, so it must not be combined with k_show, which defines
    // the same name.
    world_title("code params(size, base)\npuppetparam(6, size)\npuppetbase(base)\nendcode\n"
                "code open()\nopenpuppetfile(\"kim\")\nendcode\n"
                "code show()\nmessage(puppetparam(6))\nmessage(puppetbase())\nmessage(currentpuppet())\nendcode\n");
    ASSERT_EQ(send("params(14, \"rest\")"), 0);
    ASSERT_EQ(save("p.sav"), 0);
    // Both parameters are changed and the puppet opened after the first save, so the restore has
    // to bring back the values and close the puppet.
    ASSERT_EQ(send("params(9, \"wave\")"), 0);
    ASSERT_EQ(send("open()"), 0);
    // The refusal leaves one note in the list. The load afterwards is checked by the count still
    // being 1, since the list is not cleared.
    ASSERT_EQ(save("q.sav"), 0);
    ASSERT_EQ(g_notes.size(), 1u);
    EXPECT_EQ(g_notes[0], "Can't save game with puppet open.");
    g_world_messages.clear();
    ASSERT_EQ(load("p.sav"), 0);
    EXPECT_EQ(g_notes.size(), 1u) << g_notes.back();
    EXPECT_EQ(pupp_open_file(), nullptr);
    // The text ends with a bar because currentpuppet() gives an empty text once no puppet is open.
    EXPECT_EQ(shown(), "14|rest|");
}

// A wrong argument type is a script error given back to the caller, unlike a refused file, which
// gives 0 and a note. One handler passes a number as the game's name and the other a number as the
// path.
TEST_F(SaveGames, ArgumentsMustBeTexts) {
    world_title("code bad1()\nsavegame(1, \"x\")\nendcode\ncode bad2()\nopengame(\"Quest\", 2)\nendcode\n");
    EXPECT_EQ(send("bad1()"), SERR_BAD_ARGUMENT_TYPE);
    EXPECT_EQ(send("bad2()"), SERR_BAD_ARGUMENT_TYPE);
}

// Rewrites the header as if the title had stood in another folder, loads it, then changes one path
// so that it no longer lies under that folder. The first load must find its files and the second
// must be refused by name.
TEST_F(SaveGames, AMovedTitleFolderIsRebased) {
    world_title(k_show);
    const std::string before = shown();
    ASSERT_EQ(save("moved.sav"), 0);
    // As if saved where the title stood before: slot 0 and every path under
    // it in another folder; a path under a folder that only begins like it
    // is left alone.
    SaveResources res = read("moved.sav");
    SaveHeader h{};
    ASSERT_TRUE(save_header_from_bytes(res[0].data(), res[0].size(), &h));
    // Slot 0 of the volumes holds the title's folder, and the load exchanges this prefix for the
    // present folder.
    const std::string base(reinterpret_cast<const char *>(h.volumes[0] + 1), h.volumes[0][0]);
    const std::string old_base = "Root:nowhere:Quest:";
    // Exchanges the prefix in place and writes the new length byte. A text shorter than the prefix
    // does not compare equal and stays as it is. The result must fit the buffer and its one-byte
    // length.
    auto moved = [&](uint8_t *p) {
        std::string s(reinterpret_cast<const char *>(p + 1), p[0]);
        if (s.compare(0, base.size(), base) == 0) s = old_base + s.substr(base.size());
        p[0] = static_cast<uint8_t>(s.size());
        std::memcpy(p + 1, s.data(), s.size());
    };
    // Volumes and file paths are changed together, as the file paths have to begin with the folder
    // in slot 0 for the load to move them.
    for (auto &v : h.volumes) moved(v);
    for (auto &f : h.files) moved(f.path);
    res[0] = save_header_to_bytes(h);
    std::string why;
    ASSERT_TRUE(savetool_write(dir / "moved.sav", res, &why)) << why;
    ASSERT_EQ(send("bump()"), 0);   // the world changes meanwhile
    ASSERT_EQ(load("moved.sav"), 0);
    EXPECT_TRUE(g_notes.empty()) << (g_notes.empty() ? "" : g_notes.front());
    EXPECT_EQ(shown(), before);
    // "Quest2:" does not begin with "Quest:": the cast's path stays under it
    // and is missing.
    for (auto &f : h.files) {
        // The header in memory already carries the moved paths, so the cast is found by its file
        // name and given a whole new path.
        std::string s(reinterpret_cast<const char *>(f.path + 1), f.path[0]);
        if (s.find("crew.cast") != std::string::npos) {
            s = "Root:nowhere:Quest2:crew.cast";
            f.path[0] = static_cast<uint8_t>(s.size());
            std::memcpy(f.path + 1, s.data(), s.size());
        }
    }
    res[0] = save_header_to_bytes(h);
    ASSERT_TRUE(savetool_write(dir / "moved.sav", res, &why)) << why;
    // The note quotes the path as saved, which shows that it was not moved to the present folder,
    // and the equal digest shows that the missing file was noticed before the world was touched.
    const std::string world = digest();
    ASSERT_EQ(load("moved.sav"), 0);
    ASSERT_EQ(g_notes.size(), 1u);
    EXPECT_EQ(g_notes[0], "This saved game is invalid because the file 'Root:nowhere:Quest2:crew.cast' cannot be found.");
    EXPECT_EQ(digest(), world);
}

// Makes one damage at a time to a good save and expects one note and an unchanged world. Most of
// the damage aims at a single check; where a count changes, the length is often changed to suit
// it, so that a plain length test cannot hide the check that is meant.
TEST_F(SaveGames, DamagedForeignOrStaleSavesAreRefusedAndTheWorldStays) {
    world_title();
    ASSERT_EQ(save("good.sav"), 0);
    const SaveResources good = read("good.sav");
    const std::string not_valid = "This is not a valid saved game file.";
    // Gives the four bytes of a value, low byte first, so -1 becomes four bytes of FF.
    auto le32 = [](int32_t v) {
        return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    };
    // The change edits a copy of the good resources, and the note is the exact text that the load
    // must then give.
    struct Case {
        const char *what;
        std::function<void(SaveResources *)> change;
        std::string note;
    };
    // For the three open files this is (3636 - 2856) / 260 = 3. The case below writes 4 while the
    // length stays that of three.
    const size_t header_files = (good[0].size() - 2856) / 260;
    const std::vector<Case> cases = {
        {"header length", [&](SaveResources *r) { (*r)[0].resize((*r)[0].size() - 1); }, not_valid},
        {"header count", [&](SaveResources *r) { savetool_patch(r, 0, 2852, le32(int32_t(header_files + 1)), nullptr); }, not_valid},
        {"header tag", [&](SaveResources *r) { (*r)[0][4] = 'X'; }, not_valid},
        {"runt length", [&](SaveResources *r) { (*r)[1].push_back(0); }, not_valid},
        {"runt tag", [&](SaveResources *r) { (*r)[1][5] = 'X'; }, not_valid},
        {"table tag", [&](SaveResources *r) { (*r)[3][4] = 'X'; }, not_valid},
        {"table version", [&](SaveResources *r) { (*r)[4][2] = 6; }, not_valid},
        {"record size", [&](SaveResources *r) { savetool_patch(r, 2, 28, le32(257), nullptr); }, not_valid},
        {"count against length", [&](SaveResources *r) { savetool_patch(r, 2, 24, le32(3), nullptr); }, not_valid},
        {"negative count", [&](SaveResources *r) { savetool_patch(r, 2, 24, le32(-1), nullptr); }, not_valid},
        {"fixed loop count", [&](SaveResources *r) {
             // The count drops to 63 and one record of 158 bytes is cut off, so count and length
             // still agree and the fixed number of slots is what refuses the file.
             savetool_patch(r, 8, 24, le32(63), nullptr);
             (*r)[8].resize((*r)[8].size() - 158);
         }, not_valid},
        {"fixed walk count", [&](SaveResources *r) { savetool_patch(r, 10, 24, le32(17), nullptr); (*r)[10].resize((*r)[10].size() + 128); }, not_valid},
        {"local copies count", [&](SaveResources *r) { savetool_patch(r, 11, 24, le32(31), nullptr); (*r)[11].resize((*r)[11].size() - 520); }, not_valid},
        {"variables", [&](SaveResources *r) { savetool_patch(r, 7, 24, le32(0x7FFF), nullptr); }, not_valid},
        {"a resource too many", [&](SaveResources *r) { r->push_back(r->back()); }, not_valid},
        {"a resource too few", [&](SaveResources *r) { r->pop_back(); }, not_valid},
        {"a walk on a path without its path", [&](SaveResources *r) {
             // Slot 0 becomes active and of kind 3, a walk on a path. The next patch marks it as
             // owning one, but no path resource is added to match.
             savetool_patch(r, 10, 32, {1, 0, 0, 0, 3, 0}, nullptr);
             savetool_patch(r, 10, 32 + 36, le32(9), nullptr);
         }, not_valid},
        {"an active loop with no owner", [&](SaveResources *r) { savetool_patch(r, 8, 32, {1, 0}, nullptr); }, not_valid},
        {"a loop of an unknown kind", [&](SaveResources *r) { savetool_patch(r, 8, 32, {1, 0, 0, 0, 9, 0}, nullptr); }, not_valid},
        {"an actor of no saved cast", [&](SaveResources *r) { savetool_patch(r, 2, 32 + 2, le32(999), nullptr); }, not_valid},
        {"a cast file not in the header", [&](SaveResources *r) { savetool_patch(r, 3, 32, le32(998), nullptr); }, not_valid},
        {"an actor name too long", [&](SaveResources *r) { (*r)[2][32 + 178] = 16; }, not_valid},
        {"an unknown light group", [&](SaveResources *r) { savetool_patch(r, 2, 32 + 174, {9, 0}, nullptr); }, not_valid},
        {"a theme of no saved track", [&](SaveResources *r) { savetool_patch(r, 0, 2840, le32(1), nullptr); }, not_valid},
        {"a saved track", [&](SaveResources *r) {
             // The length agrees with the new count, 32 + 564 = 596, but the record is zeros and
             // no sound lists follow the table.
             savetool_patch(r, 6, 24, le32(1), nullptr);
             (*r)[6].resize((*r)[6].size() + 564);
         }, not_valid},
        {"an open stage of no saved file", [&](SaveResources *r) { savetool_patch(r, 1, 132, {1, 0}, nullptr); }, not_valid},
        {"an open set of no saved file", [&](SaveResources *r) {
             // The set record starts at 208 of the 'RUNT' resource. It is marked open and its file
             // key, 16 bytes on, names no file in the header.
             savetool_patch(r, 1, 208, {1, 0}, nullptr);
             savetool_patch(r, 1, 224, le32(997), nullptr);
         }, not_valid},
        {"an actor whose 'ACTO' its cast lacks", [&](SaveResources *r) { savetool_patch(r, 2, 32 + 10, le32(4000), nullptr); }, not_valid},
        // Fields the restore and the first messages rely on, judged against
        // the files they name: scripts the files lack, a member resource of
        // another kind, a file of another kind.
        {"a cast's script its file lacks", [&](SaveResources *r) { savetool_patch(r, 3, 32 + 8, le32(0x400001), nullptr); }, not_valid},
        {"an actor's script its cast lacks", [&](SaveResources *r) { savetool_patch(r, 2, 32 + 14, le32(4000), nullptr); }, not_valid},
        {"a shop's script its file lacks", [&](SaveResources *r) { savetool_patch(r, 5, 32 + 8, le32(-5), nullptr); }, not_valid},
        {"a prop whose 'PROP' is the shop's header", [&](SaveResources *r) { savetool_patch(r, 4, 32 + 10, le32(0), nullptr); }, not_valid},
        {"the shop's key naming the cast's file", [&](SaveResources *r) {
             SaveHeader h{};
             save_header_from_bytes((*r)[0].data(), (*r)[0].size(), &h);
             // The file key is the first field of a cast or shop record, so it stands right after
             // the 32-byte head.
             const uint32_t cast = le_load_u32((*r)[3].data() + 32), shop = le_load_u32((*r)[5].data() + 32);
             PStringBuffer cast_path{};
             for (const SaveOpenFile &f : h.files)
                 if (f.key == cast) std::memcpy(cast_path, f.path, sizeof cast_path);
             // The shop's key stays in place and still finds an entry, but that entry now leads to
             // the cast's file. The file exists, so its kind has to be judged.
             for (SaveOpenFile &f : h.files)
                 if (f.key == shop) std::memcpy(f.path, cast_path, sizeof cast_path);
             (*r)[0] = save_header_to_bytes(h);
         }, not_valid},
        {"a rebased path too long", [&](SaveResources *r) {
             SaveHeader h{};
             save_header_from_bytes((*r)[0].data(), (*r)[0].size(), &h);
             std::string s(reinterpret_cast<const char *>(h.volumes[0] + 1), h.volumes[0][0]);
             std::string old = "R:";
             // Slot 1 becomes a path of 250 characters that begins with "R:", and slot 0 becomes
             // "R:" itself. Exchanging the two characters for the title's real folder leaves 248
             // and adds the folder's length, which passes the 255 that a length byte can hold once
             // the folder is longer than 7.
             std::string longer = old + std::string(250 - old.size(), 'x');
             h.volumes[0][0] = 2;
             std::memcpy(h.volumes[0] + 1, "R:", 2);
             h.volumes[1][0] = static_cast<uint8_t>(longer.size());
             std::memcpy(h.volumes[1] + 1, longer.data(), longer.size());
             (*r)[0] = save_header_to_bytes(h);
         }, not_valid},
        {"another game name", [&](SaveResources *r) { (*r)[0][25] = 'X'; }, "This saved game is from a different version of this title."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that damages do not pile up.
        SaveResources bad = good;
        c.change(&bad);
        std::string why;
        ASSERT_TRUE(savetool_write(dir / "bad.sav", bad, &why)) << why;
        g_notes.clear();
        // Cleared so that a close message from the actors would be noticed below: a refusal must
        // come before the old world starts to close.
        g_world_messages.clear();
        const std::string world = digest();
        ASSERT_EQ(load("bad.sav"), 0);
        // The count is asserted before the first note is read, because reading it from an empty
        // list would be undefined.
        ASSERT_EQ(g_notes.size(), 1u);
        EXPECT_EQ(g_notes[0], c.note);
        EXPECT_EQ(digest(), world);
        EXPECT_TRUE(g_world_messages.empty()) << "no close message was sent";
    }
}

// Takes files that are wrong as a whole, not damaged inside: plain text, a missing file and files
// of another type. After that a file that the saved world needs is moved away.
TEST_F(SaveGames, FilesThatAreNoSaveOrMissingAreRefused) {
    world_title();
    ASSERT_EQ(save("good.sav"), 0);
    dir.write("text.sav", "just some text, not a star file");
    std::string why;
    // The resources are those of the good save and the file's type alone differs, so the type is
    // what refuses it.
    ASSERT_TRUE(savetool_write(dir / "boot.sav", read("good.sav"), &why, fourcc("BOOT")));
    // Taken once for the whole list. This works because the one case that is accepted, and so
    // replaces the world, stands last; keep it there.
    const std::string world = digest();
    struct Case {
        const char *file, *game;
        std::string note;
    } cases[] = {
        {"text.sav", "Quest", "This is not a valid saved game file."},
        {"nothing.sav", "Quest", "This is not a valid saved game file."},
        {"t.boot", "Quest", "This is not a valid saved game file."},
        {"boot.sav", "Quest", "This is not a valid saved game file."},
        {"good.sav", "quest", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        g_notes.clear();
        ASSERT_EQ(load(c.file, c.game), 0);
        // An empty note marks the case that must be accepted. The digest is not compared for it,
        // since a restore makes keys anew.
        if (c.note.empty()) {
            EXPECT_TRUE(g_notes.empty()) << "the game name is compared without regard to case";
            continue;
        }
        ASSERT_EQ(g_notes.size(), 1u);
        EXPECT_EQ(g_notes[0], c.note);
        EXPECT_EQ(digest(), world);
    }
    // A file the saved world needs is gone.
    ASSERT_EQ(save("good.sav"), 0);
    const std::string now = digest();
    // The file is renamed and not deleted, so that it can be put back at the end.
    ASSERT_EQ(::rename((dir / "goods.shop").c_str(), (dir / "elsewhere").c_str()), 0);
    g_notes.clear();
    ASSERT_EQ(load("good.sav"), 0);
    ASSERT_EQ(g_notes.size(), 1u);
    // The note is checked in two pieces because the folder between them is a temporary one and
    // differs from run to run.
    EXPECT_NE(g_notes[0].find("This saved game is invalid because the file '"), std::string::npos);
    EXPECT_NE(g_notes[0].find("goods.shop' cannot be found."), std::string::npos);
    EXPECT_EQ(digest(), now);
    ASSERT_EQ(::rename((dir / "elsewhere").c_str(), (dir / "goods.shop").c_str()), 0);
}

// The header is made to name a disc that is not there. The load then asks for it, and the answer
// Cancel must drop the load without ending the title.
TEST_F(SaveGames, ACancelledDiscPromptKeepsTheWorld) {
    world_title();
    ASSERT_EQ(save("cd.sav"), 0);
    SaveResources res = read("cd.sav");
    SaveHeader h{};
    ASSERT_TRUE(save_header_from_bytes(res[0].data(), res[0].size(), &h));
    // Nine bytes are copied: the length 8 and the eight letters of the name.
    std::memcpy(h.cd, "\x08NOSUCHCD", 9);
    res[0] = save_header_to_bytes(h);
    std::string why;
    ASSERT_TRUE(savetool_write(dir / "cd.sav", res, &why)) << why;
    const std::string world = digest();
    // The answer is queued before the load. That none is left afterwards proves that the box was
    // shown.
    host_box_script_push(HOST_ANSWER_CANCEL);
    ASSERT_EQ(load("cd.sav"), 0);
    EXPECT_EQ(host_box_script_left(), 0u) << "the disc was asked for";
    EXPECT_EQ(digest(), world);
    EXPECT_EQ(runt_quit_flag, 0);
}

// Lets a growing number of writes pass and fails the next one, until a save needs fewer writes
// than that. So each write of a save is failed once, for two kinds of error, and the earlier file
// must come through unchanged.
TEST_F(SaveGames, AFailedWriteKeepsTheOldSave) {
    world_title(k_show);
    ASSERT_EQ(save("keep.sav"), 0);
    std::string old = dir.read("keep.sav");
    ASSERT_EQ(send("bump()"), 0);
    int faults = 0;
    for (HostFioFault fault : {HOST_FIO_FAULT_NOSPACE, HOST_FIO_FAULT_EIO}) {
        // The limit of 400 merely bounds the loop; it normally ends at the break.
        for (int skip = 0; skip < 400; skip++) {
            g_notes.clear();
            host_box_script_clear();
            // Several answers are queued because a failure may show more than one box, and what is
            // not used is cleared after the save.
            for (int i = 0; i < 4; i++) host_box_script_push(HOST_ANSWER_ABORT);
            host_fio_fail_after(skip, 1, fault, HOST_FIO_WRITES);
            ASSERT_EQ(save("keep.sav"), 0);
            // The armed fault is used up if a write met it. If it is still left, the save ended
            // before reaching that write.
            const bool hit = host_fio_faults_left() == 0;
            // Disarmed before the file is looked at or another save is made, or an unused fault
            // would strike a later write.
            host_fio_fail_next(0, fault, HOST_FIO_BOTH);
            host_box_script_clear();
            if (!hit) {
                // The save needed fewer writes: all were tried, and this one
                // went through whole.
                EXPECT_TRUE(g_notes.empty());
                // Compared as a plain truth value, so that a failure does not print two binary
                // files. The bytes differ from the old save because bump() ran since then.
                EXPECT_FALSE(dir.read("keep.sav") == old);
                // This file becomes the old one for the next kind of error, and the bump that
                // follows makes the next whole save differ from it again.
                old = dir.read("keep.sav");
                ASSERT_EQ(send("bump()"), 0);
                break;
            }
            faults++;
            SCOPED_TRACE(skip);
            ASSERT_EQ(g_notes.size(), 1u);
            EXPECT_EQ(g_notes[0], "Error writing to save game file.  Be sure the disk has enough free space.");
            EXPECT_TRUE(dir.read("keep.sav") == old) << "the old save changed";
            struct stat st;
            EXPECT_NE(::stat((dir / "keep.sav~new").c_str(), &st), 0) << "no sibling left";
        }
    }
    // Guards against a test that passes without trying anything: if the faults were not reaching
    // the writes, the loop would end at once with a count of 0.
    EXPECT_GT(faults, 10);
}


// Restores a set after it was closed, compares the renderer's calls and the messages, then closes
// it and checks that its file is let go. At the end the set's file is moved away and the same save
// must be refused.
TEST_F(SaveGames, AnOpenSetComesBackWithItsSceneAndView) {
    set_file("garden.sett", scen_garden());
    title("code open()\nopensetfile(\"garden\")\nendcode\n"
          "code porch()\nsetscene(\"Porch\")\nendcode\n"
          "code shut()\nclosesetfile()\nendcode\n"
          "code save(f)\nsavegame(\"Quest\", f)\nendcode\n"
          "code load(n, f)\nopengame(n, f)\nendcode\n");
    ASSERT_EQ(send("open()"), 0);
    ASSERT_EQ(send("porch()"), 0);
    ASSERT_EQ(save("set.sav"), 0);
    ASSERT_TRUE(g_notes.empty()) << (g_notes.empty() ? "" : g_notes.front());
    // The set is closed first, so that an open set after the load is the restored one.
    ASSERT_EQ(send("shut()"), 0);
    ASSERT_FALSE(scen_is_open());
    clear();
    ASSERT_EQ(load("set.sav"), 0);
    EXPECT_TRUE(g_notes.empty()) << (g_notes.empty() ? "" : g_notes.front());
    ASSERT_TRUE(scen_is_open());
    EXPECT_EQ(name_of(set().scene), "Porch");
    EXPECT_EQ(name_of(set().view), "north");
    // The view is opened before the scene is entered, and one call of each kind is expected. A
    // restore that went through the scripts' way of opening would leave messages as well.
    EXPECT_EQ(calls({"rave_open_set_view", "rave_enter_scene"}), "rave_open_set_view(); rave_enter_scene(Porch,north)");
    EXPECT_EQ(messages(), "") << "the set and scene are not opened again by their scripts";
    // The restored set is a set like any other: it closes with its messages
    // and gives back what it held.
    const uint32_t id = scen_file_id();
    // The file's number is noted while the set is open, since it is needed after the close to look
    // for the file.
    clear();
    ASSERT_EQ(send("shut()"), 0);
    EXPECT_EQ(messages(), "closescene Porch|closeset Garden");
    VirtualFile *f = nullptr;
    // The file must no longer be found, which shows that the restore did not keep an extra hold on
    // it.
    EXPECT_FALSE(virt_find_file(static_cast<int32_t>(id), &f));
    // A saved set whose file is gone is refused, the world kept.
    ASSERT_EQ(send("open()"), 0);
    ASSERT_EQ(send("porch()"), 0);
    ASSERT_EQ(save("set.sav"), 0);
    ASSERT_EQ(send("shut()"), 0);
    ASSERT_EQ(::rename((dir / "garden.sett").c_str(), (dir / "gone.sett").c_str()), 0);
    const std::string world = digest();
    g_notes.clear();
    ASSERT_EQ(load("set.sav"), 0);
    ASSERT_EQ(g_notes.size(), 1u);
    EXPECT_NE(g_notes[0].find("garden.sett' cannot be found."), std::string::npos) << g_notes[0];
    EXPECT_EQ(digest(), world);
    EXPECT_FALSE(scen_is_open());
}

// A saved set record is judged against its file: a scene or view it does
// not have, a place that is not the set's, a script, directory or quad list
// of another resource refuse the game, the world kept.
TEST_F(SaveGames, ADamagedSetRecordIsRefused) {
    set_file("garden.sett", scen_garden());
    title("code open()\nopensetfile(\"garden\")\nsetscene(\"Porch\")\nendcode\n"
          "code save(f)\nsavegame(\"Quest\", f)\nendcode\n"
          "code load(n, f)\nopengame(n, f)\nendcode\n");
    ASSERT_EQ(send("open()"), 0);
    ASSERT_EQ(save("set.sav"), 0);
    const SaveResources good = read("set.sav");
    // Gives the lowest n bytes of a value, low byte first: 600 in two bytes is 58 02 in hex.
    auto le = [](int32_t v, int n) {
        std::vector<uint8_t> b;
        for (int i = 0; i < n; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return b;
    };
    // Where the set record starts in the 'RUNT' resource. The offsets in the list are counted from
    // here except the last, which is counted from the start of the resource.
    const int rec = 208;
    // Names are written with their length byte first, as 7 and then "Nowhere". The numbers replace
    // fields in place, so the resource keeps its length and the values themselves are what is
    // refused.
    const struct {
        const char *what;
        long long offset;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a scene the set lacks", rec + 56, {7, 'N', 'o', 'w', 'h', 'e', 'r', 'e'}},
        {"a view the scene lacks", rec + 72, {4, 'u', 'p', 'u', 'p'}},
        {"a place taller than the stage", rec + 34, le(600, 2)},
        {"a place moved", rec + 36, le(100, 2)},
        {"a script that is the set's header", rec + 24, le(0, 4)},
        {"a directory that is the set's header", rec + 96, le(0, 4)},
        {"a quad list the set lacks", 352, le(0x7FFF, 4)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SaveResources bad = good;
        ASSERT_TRUE(savetool_patch(&bad, 1, c.offset, c.bytes, nullptr));
        std::string why;
        ASSERT_TRUE(savetool_write(dir / "bad.sav", bad, &why)) << why;
        g_notes.clear();
        const std::string world = digest();
        ASSERT_EQ(load("bad.sav"), 0);
        ASSERT_EQ(g_notes.size(), 1u);
        EXPECT_EQ(g_notes[0], "This is not a valid saved game file.");
        EXPECT_EQ(digest(), world);
    }
    g_notes.clear();
    // The undamaged file is loaded last. Its success shows that the refusals came from the
    // patches, and that the world can still take a restore after them.
    ASSERT_EQ(load("set.sav"), 0);
    EXPECT_TRUE(g_notes.empty()) << (g_notes.empty() ? "" : g_notes.front());
    EXPECT_EQ(name_of(set().scene), "Porch");
}

// A restore starts the pool of colour nodes anew once the old world has
// given its nodes back: the light groups' nodes are made again in a fresh
// pool, the root first, then the actors' and props' under them, and the
// transforms are the saved ones.
TEST_F(SaveGames, ARestoreStartsTheColourNodesAnew) {
    // The change() handler gives back the nodes of the lamp and of Alice and opens the shop again,
    // which takes a node anew.
    world_title(std::string(k_show) + "code change()\ncloseshopfile(\"Goods\")\nactordelete(\"Alice\")\nopenshopfile(\"goods\")\nendcode\n");
    // The gain is set both in the record, which is saved, and in the node, which the pool holds.
    runt_state.stage_light.gain_red = 200;
    const ColorTransform reddened{200, 128, 128, 0, 0, 0};
    glut_set_transform(runt_state.stage_node, &reddened);
    ASSERT_EQ(save("pool.sav"), 0);
    // Nodes given back and taken meanwhile leave the pool in another order.
    ASSERT_EQ(send("change()"), 0);
    // The record is set back to 128 after the save, so the 200 found later must come from the
    // file.
    runt_state.stage_light.gain_red = 128;
    ASSERT_EQ(load("pool.sav"), 0);
    EXPECT_TRUE(g_notes.empty()) << (g_notes.empty() ? "" : g_notes.front());
    // The record is packed: its fields are read by value.
    const std::vector<int32_t> nodes = {runt_state.screen_node, runt_state.movie_node, runt_state.stage_node,
                                        runt_state.set_node, runt_state.puppet_node};
    EXPECT_EQ(nodes, (std::vector<int32_t>{1, 2, 3, 4, 5}));
    // The root node, the five groups' and the two actors' and the prop's.
    EXPECT_EQ(glut_free_count(), GLUT_POOL_SIZE - 1 - 5 - 3);
    // Copied into a local first because EXPECT_EQ takes its arguments by reference, and a field of
    // a packed record cannot be bound to one.
    const int16_t gain = runt_state.stage_light.gain_red;
    EXPECT_EQ(gain, 200);
    EXPECT_EQ(shown(), "2|1|10|20|30|1500|7|Ann");
}

// An open stage comes back on the flat it showed, composed again, without
// the stage's or the flat's open messages; a saved stage whose flat the
// file no longer has, or whose file lacks its script, is refused first.
TEST_F(SaveGames, AnOpenStageComesBackOnItsFlat) {
    // The stage is drawn for real here, so the fixture's picture decoding is put in place before
    // anything is opened.
    sphr_services.step_check_resource = step_check_resource;
    sphr_services.step_decode = step_decode;
    // The screen gets the size of the stage below, 40 by 30. The bounds are given with the height
    // before the width.
    runt_state.width = 40;
    runt_state.height = 30;
    runt_state.bounds = Rect{0, 0, 30, 40};
    const std::string flat_script = "code openflat()\nmessage(\"openflat \" @ me)\nendcode\n"
                                    "code closeflat()\nmessage(\"closeflat \" @ me)\nendcode\n";
    {
        StageFileSpec spec;
        spec.name = "House";
        spec.width = 40;
        spec.height = 30;
        spec.script = world_compile("code openstage()\nmessage(\"openstage\")\nendcode\n"
                                    "code closestage()\nmessage(\"closestage\")\nendcode\n");
        const char *names[] = {"Hall", "Yard", "Roof"};
        // Each flat gets its own numbers for the picture, so the colour that show() reads tells
        // the flats apart and proves that the right one was drawn.
        for (int i = 0; i < 3; i++)
            spec.flats.push_back(stage_flat(names[i], true, stage_encode(stage_image(40, 30, i + 1, {}, 100u + i)),
                                            flat_script));
        std::vector<std::vector<uint8_t>> resources;
        std::string error;
        ASSERT_TRUE(title_build_stage_file(spec, &resources, &error)) << error;
        ASSERT_TRUE(title_write_star_file(dir / "house.stag", fourcc("STAG"), fourcc("S5RT"), resources, &error))
            << error;
    }
    // Scripts count flats from 1, so stageflat(3) is Roof and stageflat(1) is Hall.
    title("code open()\nopenstagefile(\"house\")\nstageflat(3)\nendcode\n"
          "code hall()\nstageflat(1)\nendcode\n"
          "code shut()\nclosestagefile()\nendcode\n"
          "code show()\nmessage(stageflat())\nmessage(stagecolor(makepoint(5, 5)))\nendcode\n"
          "code save(f)\nsavegame(\"Quest\", f)\nendcode\n"
          "code load(n, f)\nopengame(n, f)\nendcode\n");
    ASSERT_EQ(send("open()"), 0);
    g_world_messages.clear();
    ASSERT_EQ(send("show()"), 0);
    const std::string roof = messages();
    // Searching backwards from position 0 tests whether the text begins with "Roof|". The colour
    // after the bar is not spelled out, only compared later.
    ASSERT_EQ(roof.rfind("Roof|", 0), 0u) << roof;
    ASSERT_EQ(save("stage.sav"), 0);
    ASSERT_TRUE(g_notes.empty()) << g_notes.front();
    // Another flat shown, then the game opened again: the saved flat is
    // back, composed, and nothing was told to open.
    ASSERT_EQ(send("hall()"), 0);
    g_world_messages.clear();
    ASSERT_EQ(send("show()"), 0);
    // Hall must give a different text, otherwise the comparison after the load could not show that
    // Roof came back.
    ASSERT_NE(messages(), roof);
    g_world_messages.clear();
    ASSERT_EQ(load("stage.sav"), 0);
    EXPECT_TRUE(g_notes.empty()) << g_notes.front();
    EXPECT_EQ(messages(), "closeflat Hall|closestage") << "the stage that was open closes; nothing opens";
    g_world_messages.clear();
    ASSERT_EQ(send("show()"), 0);
    EXPECT_EQ(messages(), roof);
    // The restored stage closes like any other.
    g_world_messages.clear();
    ASSERT_EQ(send("shut()"), 0);
    EXPECT_EQ(messages(), "closeflat Roof|closestage");
    // A saved flat the stage file does not have, or a stage script it
    // lacks: the game is refused before anything changes.
    const SaveResources good = read("stage.sav");
    // The saved flat at 144 counts from 0, so with three flats 0 to 2 exist and both 3 and -1 are
    // refused. At 156 lies the stage's script number, and the file has no 999.
    for (const auto &[offset, value] : {std::pair{144, 3}, {144, -1}, {156, 999}}) {
        SCOPED_TRACE(offset);
        SaveResources bad = good;
        savetool_patch(&bad, 1, offset, {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)},
                       nullptr);
        std::string why;
        ASSERT_TRUE(savetool_write(dir / "bad.sav", bad, &why)) << why;
        const std::string world = digest();
        g_notes.clear();
        g_world_messages.clear();
        ASSERT_EQ(load("bad.sav"), 0);
        ASSERT_EQ(g_notes.size(), 1u);
        EXPECT_EQ(g_notes[0], "This is not a valid saved game file.");
        EXPECT_EQ(digest(), world);
        EXPECT_EQ(messages(), "");
    }
}

// Local copies of disc files: a saved game whose cast was a local copy
// makes the copy again when it is gone, and uses the disc's file when the
// copy cannot be made.
TEST_F(SaveGames, LocalCopiesAreMadeAgainOrTheDiscsFileIsUsed) {
    // A second temporary folder plays the disc, under the volume name GAMECD.
    TempDir disc;
    wins_set_volume("GAMECD", disc.path().c_str());
    object_file("crew.cast", cast("Crew", "", {world_member("Alice", k_actor_script), world_member("Bob", k_actor_script)}));
    // The cast is built in the title's folder and then moved to the disc, so the title's folder
    // has none until the copy is made.
    ASSERT_EQ(::rename((dir / "crew.cast").c_str(), (disc.path() + "/crew.cast").c_str()), 0);
    // The world is made by hand instead of with world_title, which would write the cast into the
    // title's folder. It has no shop, so show() reports 0 props.
    title(std::string(k_show) + "code setup()\nopencastfile(\"crew\")\nglobal score\nscore = 7\nglobal name\nname = \"Ann\"\n"
          "actorxyz(\"Bob\", 10, 20, 30)\nactorscale(\"Alice\", 1500)\nendcode\n"
          "code save(f)\nsavegame(\"Quest\", f)\nendcode\ncode load(n, f)\nopengame(n, f)\nendcode\n"
          "code shut()\nclosecastfile(\"Crew\")\nendcode\n");
    // The title mounts its disc and copies the cast to its own folder.
    runt_mount_cd(reinterpret_cast<const uint8_t *>("\x06GAMECD"), 1);
    const std::string local = save_path("crew.cast");
    PStringBuffer local_path;
    // Builds the length-prefixed form of the path by hand for the copy call.
    local_path[0] = static_cast<uint8_t>(local.size());
    std::memcpy(local_path + 1, local.data(), local.size());
    // The source's length byte 0x10 is 16: six for GAMECD, one for the colon and nine for
    // crew.cast. The copy must be there before setup() opens the cast, so that the save records a
    // local copy.
    ASSERT_EQ(slsp_copy_to_local(reinterpret_cast<const uint8_t *>("\x10GAMECD:crew.cast"), local_path, false, true), 1);
    ASSERT_EQ(send("setup()"), 0);
    ASSERT_EQ(save("local.sav"), 0);
    ASSERT_TRUE(g_notes.empty()) << (g_notes.empty() ? "" : g_notes.front());
    // The copy is gone: made again from the disc, the cast opened from it.
    ASSERT_EQ(send("shut()"), 0);
    ASSERT_EQ(::unlink((dir / "crew.cast").c_str()), 0);
    ASSERT_EQ(load("local.sav"), 0);
    EXPECT_TRUE(g_notes.empty()) << (g_notes.empty() ? "" : g_notes.front());
    struct stat st;
    EXPECT_EQ(::stat((dir / "crew.cast").c_str(), &st), 0) << "copied again";
    EXPECT_EQ(shown(), "2|0|10|20|30|1500|7|Ann");
    // The copy cannot be made (no room on the local volume): the cast is
    // opened from the disc instead.
    ASSERT_EQ(send("shut()"), 0);
    ASSERT_EQ(::unlink((dir / "crew.cast").c_str()), 0);
    // Reports 1000 bytes free whatever the path, too little for the copy. The hook is global and
    // is taken out again right after the load.
    host_fio_set_free_space_hook([](const char *, int64_t *bytes) {
        *bytes = 1000;
        return 0;
    });
    ASSERT_EQ(load("local.sav"), 0);
    host_fio_set_free_space_hook(nullptr);
    EXPECT_TRUE(g_notes.empty()) << (g_notes.empty() ? "" : g_notes.front());
    EXPECT_NE(::stat((dir / "crew.cast").c_str(), &st), 0) << "no copy";
    ContainerRecord c{};
    ASSERT_EQ(runt_state.casts.count, 1);
    // Reads the record of the first cast to see which file it was opened from. The path with the
    // disc's name tells the disc's file from a copy, which show() could not.
    obj_get_container(&obj_kinds[OBJ_ACTORS], 0, &c);
    ASSERT_NE(c.file, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(c.file->star.path + 1), c.file->star.path[0]), "GAMECD:crew.cast");
    // Neither the copy nor the disc's file: refused, the world kept.
    ASSERT_EQ(::rename((disc.path() + "/crew.cast").c_str(), (disc.path() + "/gone").c_str()), 0);
    // The digest is taken after the disc's file is gone and before the load, so it holds the world
    // that the refusal has to keep.
    const std::string world = digest();
    g_notes.clear();
    ASSERT_EQ(load("local.sav"), 0);
    ASSERT_EQ(g_notes.size(), 1u);
    EXPECT_NE(g_notes[0].find("crew.cast' cannot be found."), std::string::npos) << g_notes[0];
    EXPECT_EQ(digest(), world);
    runt_mount_cd(reinterpret_cast<const uint8_t *>(""), 1);
}

// ---- sound tracks ----

// 'SOUN' data of one channel segment of a constant value.
std::vector<uint8_t> tone(int16_t value) {
    // One full segment of a single value, encoded as 44100 samples a second. The callers pass
    // different values, so the sounds do not share the same data.
    std::vector<int16_t> samples(WAVE_SEGMENT_SAMPLES, value);
    return sound_encode(samples.data(), samples.size(), 44100, WAVE_CODING_DELTA);
}

// The tracks() handler sets values that differ between sounds, so that a restore which mixed them
// up would show. The hear() handler reports them in a fixed order: track count, second track,
// hum's loop and volume, click's pan, theme volume, the order and its going-on place, and the two
// playing names.
const char k_tracks[] =
    "code tracks()\nopentrackfile(\"music\")\nopentrackfile(\"fx\")\nthemeorder(\"Music\", \"2,1\", 1, 0)\n"
    "soundloop(\"hum\", true)\nsoundvol(\"hum\", 77)\nsoundpan(\"click\", 9)\nthemevol(\"Music\", 200)\n"
    "playtheme(\"Music\")\nsinglesound(\"bell\")\nendcode\n"
    "code hear()\nmessage(counttracks())\nmessage(indextotrack(2))\nmessage(soundloop(\"hum\"))\n"
    "message(soundvol(\"hum\"))\nmessage(soundpan(\"click\"))\nmessage(themevol(\"Music\"))\n"
    "message(themeorder(\"Music\", 1))\nmessage(themeorder(\"Music\", 2))\nmessage(currenttheme(2))\n"
    "message(currentsound(3))\nendcode\n"
    "code change()\nclosetrackfile(\"Music\")\nhaltsound(3)\nsoundloop(\"bell\", true)\nendcode\n";

// Adds two sound tracks to the same small world, so the tests below share one layout of resources.
class SavedTracks : public SaveGames {
protected:
    // The world title with two tracks: Music (two themes played in the
    // order 2,1 going on at 1, a click and a looping hum) and FX (a bell
    // loaded on demand, playing).
    void track_title(const std::string &handlers = "") {
        TrackFileSpec music;
        music.name = "Music";
        // The file's own order is 1, 2, while the script sets 2,1. The order found after a restore
        // can therefore not have come from the track file.
        music.order = {1, 2};
        music.themes = {{"calm", tone(1024)}, {"storm", tone(2048)}};
        music.sounds = {{"click", tone(512), false}, {"hum", tone(-512), false}};
        TrackFileSpec fx;
        fx.name = "FX";
        fx.sounds = {{"bell", tone(3072), true}};
        // Writes each description as a track file in the title's folder. It must be done before
        // tracks() opens them by name.
        for (const auto &[file, spec] : {std::pair{"music.trak", music}, std::pair{"fx.trak", fx}}) {
            std::vector<std::vector<uint8_t>> res;
            std::string error;
            ASSERT_TRUE(title_build_track_file(spec, &res, &error)) << error;
            ASSERT_TRUE(title_write_star_file(dir / file, fourcc("TRAK"), fourcc("S5RT"), res, &error)) << error;
        }
        world_title(std::string(k_tracks) + handlers);
        ASSERT_EQ(send("tracks()"), 0);
    }
    // The counterpart of shown() for sounds: clears the messages, runs hear() and returns the
    // joined text.
    std::string heard() {
        g_world_messages.clear();
        EXPECT_EQ(send("hear()"), 0);
        return messages();
    }
};

// Each track brings a list of sounds, one of themes and one of the playing order, written even
// when empty. The lists of the first track come before those of the second.
TEST_F(SavedTracks, EachTrackAddsItsThreeSoundListsAfterTheTrackTable) {
    track_title();
    ASSERT_EQ(save("tracks.sav"), 0);
    EXPECT_TRUE(g_notes.empty()) << (g_notes.empty() ? "" : g_notes.front());
    const SaveResources res = read("tracks.sav");
    // The twelve usual resources and two tracks with three lists each: 12 + 6 = 18. The globals
    // move from 7 to 13.
    ASSERT_EQ(res.size(), 18u);
    const char *tags[] = {"SAVE", "RUNT", "ACT*", "CAS*", "PRO*", "SHP*", "TRA*", "SOU*", "SOU*",
                          "SOU*", "SOU*", "SOU*", "SOU*", "VARS", "LOO*", "BAL*", "WAL*", "LOC*"};
    for (size_t i = 0; i < res.size(); i++) {
        char tag[5];
        fourcc_to_text(le_load_u32(res[i].data() + 4), tag);
        EXPECT_STREQ(tag, tags[i]) << i;
    }
    EXPECT_EQ(le_load_i32(res[6].data() + 24), 2);
    EXPECT_EQ(le_load_i32(res[6].data() + 28), 564);
    // Music: 2 sounds, 2 themes, 2 chain entries; FX: a sound.
    const int32_t counts[6] = {2, 2, 2, 1, 0, 0};
    // Resources 7 to 9 belong to Music and 10 to 12 to FX. Music's two sounds take 32 + 2 x 46 =
    // 124 bytes, and an empty list is its 32-byte head.
    for (int k = 0; k < 6; k++) {
        EXPECT_EQ(le_load_i32(res[7 + k].data() + 24), counts[k]) << k;
        EXPECT_EQ(le_load_i32(res[7 + k].data() + 28), 46) << k;
        EXPECT_EQ(res[7 + k].size(), 32u + 46u * size_t(counts[k])) << k;
    }
    // The theme channel's file is Music's, the effect's FX's with the
    // bell's resource number.
    const uint8_t *music = res[6].data() + 32, *fx = music + 564;
    // The header names the playing theme and effect by their track's file key, at 2840 and 2844,
    // and the effect's sound by its resource number at 2848.
    EXPECT_EQ(le_load_u32(res[0].data() + 2840), le_load_u32(music));
    EXPECT_EQ(le_load_u32(res[0].data() + 2844), le_load_u32(fx));
    EXPECT_EQ(le_load_i32(res[0].data() + 2848), le_load_i32(res[10].data() + 32 + 36));
    // The hum loops (its next is itself, the second of its list); the
    // chain's last entry goes on at the loop-back entry, itself.
    EXPECT_EQ(le_load_u32(res[7].data() + 32 + 46 + 24), 2u);
    // A link to the next sound is saved as a place in the list counted from 1, with 0 for none.
    // The click does not loop and so has 0.
    EXPECT_EQ(le_load_u32(res[7].data() + 32 + 24), 0u);
    EXPECT_EQ(le_load_u32(res[9].data() + 32 + 46 + 24), 2u);
}

TEST_F(SavedTracks, ARestoreBringsBackTracksSoundsAndWhatPlayed) {
    track_title();
    const std::string before = heard();
    EXPECT_EQ(before, "2|FX|True|77|9|200|2,1|1|Music|bell");
    ASSERT_EQ(save("round.sav"), 0);
    const SaveResources first = read("round.sav");
    // Closes Music, stops the effect and changes the bell, so that the restore has both a missing
    // track and an altered one to put right.
    ASSERT_EQ(send("change()"), 0);
    EXPECT_EQ(send("hear()"), SERR_NO_OBJECT) << "Music is closed";
    ASSERT_EQ(load("round.sav"), 0);
    EXPECT_TRUE(g_notes.empty()) << (g_notes.empty() ? "" : g_notes.front());
    EXPECT_EQ(heard(), before);
    // The restored hum loops on itself and the theme plays its chain.
    const TrackRecord music = [] {
        TrackRecord t{};
        soun_get_track(0, &t);
        return t;
    }();
    // In memory the link is a pointer again. It must point into the restored block itself, not
    // hold the number from the file or the address from before the save.
    EXPECT_EQ(music.sounds[1].next, &music.sounds[1]);
    EXPECT_EQ(music.chain[1].next, &music.chain[1]);
    // Either entry is accepted, since both are in the playing chain and the play may have reached
    // one or the other.
    EXPECT_TRUE(wave_is_playing(&music.chain[0]) || wave_is_playing(&music.chain[1]));
    EXPECT_EQ(music.previous, nullptr);
    // Saved again: the same tables but for the file keys and block ids.
    ASSERT_EQ(save("again.sav"), 0);
    const SaveResources second = read("again.sav");
    ASSERT_EQ(second.size(), first.size());
    // Takes the resource by value and returns a copy with the named four-byte fields set to zero
    // in each record, leaving the head alone. A shorter remainder at the end is not touched.
    auto without = [](std::vector<uint8_t> r, std::initializer_list<size_t> fields, size_t size) {
        for (size_t at = 32; at + size <= r.size(); at += size)
            for (size_t f : fields) std::fill(r.begin() + at + f, r.begin() + at + f + 4, 0);
        return r;
    };
    // The fields blanked in a track record are those that a restore makes anew. Offset 560 is the
    // last four bytes of the 564. The other fields must match exactly.
    EXPECT_EQ(without(first[6], {0, 16, 20, 24, 560}, 564), without(second[6], {0, 16, 20, 24, 560}, 564));
    for (size_t id = 7; id <= 12; id++) EXPECT_EQ(without(first[id], {40}, 46), without(second[id], {40}, 46)) << id;
    close_title();
}

TEST_F(SavedTracks, DamagedTrackRecordsRefuseTheSaveAndTheWorldStays) {
    track_title();
    ASSERT_EQ(save("good.sav"), 0);
    const SaveResources good = read("good.sav");
    auto le16 = [](int16_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)}; };
    auto le32 = [](int32_t v) {
        return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    };
    // The damage is written relative to these starts, which skip the table's 32-byte head.
    const size_t track = 32, sound = 32;  // the first record of each table
    struct Case {
        const char *what;
        std::function<void(SaveResources *)> change;
    };
    // The first number in a patch is the resource: 6 the tracks, 7 to 9 Music's sounds, themes and
    // order, 0 the header. The changes keep the lengths, so the values have to be judged against
    // the lists, the header and the track files.
    const std::vector<Case> cases = {
        {"a sound count unlike its list", [&](SaveResources *r) { savetool_patch(r, 6, track + 4, le16(3), nullptr); }},
        {"a chain count unlike its list", [&](SaveResources *r) { savetool_patch(r, 6, track + 8, le16(1), nullptr); }},
        {"an order past 256", [&](SaveResources *r) { savetool_patch(r, 6, track + 8, le16(257), nullptr); }},
        {"a track name too long", [&](SaveResources *r) { (*r)[6][track + 28] = 16; }},
        {"a track file not saved", [&](SaveResources *r) { savetool_patch(r, 6, track, le32(996), nullptr); }},
        {"a sound state", [&](SaveResources *r) { savetool_patch(r, 7, sound + 44, le16(3), nullptr); }},
        {"a sound volume", [&](SaveResources *r) { savetool_patch(r, 7, sound + 4, le16(256), nullptr); }},
        {"a sound name too long", [&](SaveResources *r) { (*r)[7][sound + 8] = 16; }},
        {"a next past its list", [&](SaveResources *r) { savetool_patch(r, 7, sound + 24, le32(3), nullptr); }},
        {"a theme the order plays, not loaded", [&](SaveResources *r) { savetool_patch(r, 8, sound + 44, le16(1), nullptr); }},
        {"a list of another tag", [&](SaveResources *r) { (*r)[9][4] = 'X'; }},
        {"an effect of no saved track", [&](SaveResources *r) { savetool_patch(r, 0, 2844, le32(995), nullptr); }},
        {"a sound its file lacks", [&](SaveResources *r) { savetool_patch(r, 7, sound + 36, le32(900), nullptr); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SaveResources bad = good;
        c.change(&bad);
        std::string why;
        ASSERT_TRUE(savetool_write(dir / "bad.sav", bad, &why)) << why;
        g_notes.clear();
        const std::string world = digest();
        ASSERT_EQ(load("bad.sav"), 0);
        ASSERT_EQ(g_notes.size(), 1u);
        EXPECT_EQ(g_notes[0], "This is not a valid saved game file.");
        EXPECT_EQ(digest(), world);
    }
    // A track file gone since the save is named.
    std::filesystem::remove(dir / "fx.trak");
    g_notes.clear();
    ASSERT_EQ(load("good.sav"), 0);
    ASSERT_EQ(g_notes.size(), 1u);
    EXPECT_NE(g_notes[0].find("fx.trak' cannot be found."), std::string::npos) << g_notes[0];
}

}  // namespace
