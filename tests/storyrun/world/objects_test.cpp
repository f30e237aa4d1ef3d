// Casts and actors, shops and props as scripts open, address, copy and
// close them; their message chains; the end of a title.
#include "world_fixture.h"

namespace {

// Each handler name is placed to show which script of the chain answers. castonly() and value()
// exist only here, so a send to an actor must pass the actor's own script to reach them, while
// both() is here and in the actor script too. castonly() shows me and target as two messages,
// which join as "Crew|Alice" when the send was to Alice.
const char k_cast_script[] =
    "code castonly()\nmessage(me)\nmessage(target)\nendcode\n"
    "code opencast()\nmessage(\"opencast \" @ me)\nendcode\n"
    "code closecast()\nmessage(\"closecast \" @ me)\nendcode\n"
    "code both()\nmessage(\"cast has both\")\nendcode\n"
    "code value()\nreturn 42\nendcode\n";

// own() is answered by the member itself, and both() must stop here before the cast's handler of
// that name sees it. The open and close handlers show their member's name, so the message list
// also records the order in which members come and go.
const char k_actor_script[] =
    "code own()\nmessage(me)\nmessage(target)\nendcode\n"
    "code openactor()\nmessage(\"openactor \" @ me)\nendcode\n"
    "code closeactor()\nmessage(\"closeactor \" @ me)\nendcode\n"
    "code both()\nmessage(\"actor has both\")\nendcode\n"
    "code endanim()\nmessage(\"endanim \" @ me)\nendcode\n";

// Last in the chain: postonly() is in neither the cast nor the actor script, so a send of it gets
// here only after both have passed it on.
const char k_post_script[] = "code postonly()\nmessage(me)\nmessage(target)\nendcode\n";

class Objects : public World {
protected:
    // Writes crew.cast but opens nothing. Scripts open it by the file's name, "crew", and address
    // or close it by the cast's name, "Crew". Members stand in the file in the order of names,
    // which the expected open and close messages rely on.
    void crew(const std::vector<std::string> &names = {"Alice", "Bob", "Carol"}) {
        std::vector<ObjectMemberSpec> members;
        for (const std::string &n : names) members.push_back(world_member(n, k_actor_script));
        object_file("crew.cast", cast("Crew", k_cast_script, members));
    }
};

// The two counts are taken after the open messages have run, so they also show that one container
// and three members stayed in the tables.
TEST_F(Objects, OpeningSendsTheOpenMessagesCastFirstThenEachActorInOrder) {
    crew();
    ASSERT_EQ(run("opencastfile(\"crew\")\nmessage(countcasts())\nmessage(countactors())"), 0);
    EXPECT_EQ(messages(), "opencast Crew|openactor Alice|openactor Bob|openactor Carol|1|3");
}

// One call with the error its handler must end with and the messages shown, joined by "|". A row
// with an error can still expect messages, namely those shown before the failing statement.
struct ChainCase {
    const char *call;
    ScriptError error;
    const char *shown;
};

// me is the owner of the script that answers and target is the object the send was addressed to.
// So castonly() sent to "alice" shows "Crew|Alice": the cast's script answers, the target keeps
// the name as the record spells it, and the lookup ignores case.
TEST_F(Objects, MessagesTravelMemberContainerAndPostScripts) {
    crew();
    const ChainCase cases[] = {
        {"sendtoactor(\"Alice\", own())", 0, "Alice|Alice"},
        {"sendtoactor(\"alice\", castonly())", 0, "Crew|Alice"},
        {"sendtoactor(\"Bob\", postonly())", 0, "BootFile|Bob"},
        {"sendtoactor(\"Bob\", both())", 0, "actor has both"},
        {"sendtocast(\"Crew\", castonly())", 0, "Crew|Crew"},
        {"sendtocast(\"Crew\", postonly())", 0, "BootFile|Crew"},
        {"sendtocast(\"crew\", both())", 0, "cast has both"},
        {"message(sendtoactorfx(\"Carol\", value()))", 0, "42"},
        {"message(sendtocastfx(\"Crew\", value()))", 0, "42"},
        {"sendtoactor(\"Alice\" own())", SERR_EXPECTED_COMMA, ""},
        {"sendtocast(\"Crew\" castonly())", SERR_EXPECTED_COMMA, ""},
        {"sendtoactor(\"Nobody\", own())", SERR_NO_OBJECT, ""},
        {"sendtocast(\"Nobody\", castonly())", SERR_NO_OBJECT, ""},
        {"sendtoactor(5, own())", SERR_BAD_ARGUMENT_TYPE, ""},
    };
    title("code open()\nopencastfile(\"crew\")\nendcode\n", k_post_script);
    ASSERT_EQ(send("open()"), 0);
    for (const ChainCase &c : cases) {
        g_world_messages.clear();
        PStringBuffer text;
        const std::string m = std::string("code t()\n") + c.call + "\nendcode\n";
        // The call under test is compiled into the boot script as t(), so each row needs a title
        // of its own, with the crew opened again in it.
        close_title();
        title(m + "code open()\nopencastfile(\"crew\")\nendcode\n", k_post_script);
        ASSERT_EQ(send("open()"), 0);
        // Opening the crew has just shown its opencast and openactor messages. They are dropped
        // here so that the row compares only what t() shows.
        g_world_messages.clear();
        EXPECT_EQ(send("t()"), c.error) << c.call;
        EXPECT_EQ(messages(), c.shown) << c.call;
        (void)text;
    }
}

struct CloseCase {
    const char *where;   // the handler that closes its own cast
    const char *script;  // "cast" or "actor"
};

// The closing handler runs while the open or close that sent its message is still under way. When
// control comes back, that outer statement finds its cast already gone and must still finish with
// no error and leave both tables empty.
TEST_F(Objects, AHandlerClosingItsOwnCastEndsTheStatementCleanly) {
    const CloseCase cases[] = {{"opencast", "cast"}, {"closecast", "cast"}, {"closeactor", "actor"}};
    for (const CloseCase &c : cases) {
        // Closing the cast from closecast() or closeactor() sends the same close message again.
        // The global done lets only the first entry close: the nested one finds done = 1 and does
        // nothing, which ends the recursion.
        const std::string closer = std::string("code ") + c.where +
                                   "()\nglobal done\nif done = 0\ndone = 1\nclosecastfile(\"Crew\")\nendif\nendcode\n";
        const bool on_cast = std::string(c.script) == "cast";
        // Bob is there so that when Alice's closeactor() closes the cast, the outer close still
        // had a member left to go through.
        object_file("crew.cast", cast("Crew", on_cast ? closer : "",
                                      {world_member("Alice", on_cast ? "" : closer), world_member("Bob")}));
        close_title();
        title("code t()\nopencastfile(\"crew\")\nendcode\ncode c()\nclosecastfile(\"Crew\")\nendcode\n"
              "code n()\nmessage(countcasts())\nmessage(countactors())\nendcode\n");
        EXPECT_EQ(send("t()"), 0) << c.where;
        // In the opencast row t() has already closed the cast, so a further closecastfile("Crew")
        // would end with SERR_NO_OBJECT.
        if (std::string(c.where) != "opencast") { EXPECT_EQ(send("c()"), 0) << c.where; }
        g_world_messages.clear();
        ASSERT_EQ(send("n()"), 0);
        EXPECT_EQ(messages(), "0|0") << c.where;
        // done is still 1 from this row. Without a new table of globals the next row's handler
        // would skip its close and test nothing.
        vars_free_table(vars_globals);
        vars_new_table(&vars_globals);
    }
}

// Closing runs in the opposite order to opening at the container level: the actors get their
// message first, in file order, and the cast last, while its script can still answer.
TEST_F(Objects, ClosingSendsCloseMessagesThenRemovesEverything) {
    crew({"Alice", "Bob"});
    ASSERT_EQ(run("opencastfile(\"crew\")\nclosecastfile(\"crew\")\nmessage(countactors())\n"
                  "message(countcasts())\nmessage(actorexists(\"Alice\"))"),
              0);
    EXPECT_EQ(messages(),
              "opencast Crew|openactor Alice|openactor Bob|closeactor Alice|closeactor Bob|closecast Crew|0|0|False");
    EXPECT_NE(rec.joined().find("rave_raise_redraw_level(2)"), std::string::npos);
    // The file is closed: it opens again.
    g_world_messages.clear();
    // Runs the whole handler a second time. Had the first close left the file open, opencastfile
    // would stop with SERR_FILE_OPEN.
    EXPECT_EQ(send("t()"), 0);
}

// The table holds Twin of A at index 0, X at 1 and Twin of B at 2. These indexes count from 0,
// unlike the ones scripts use.
TEST_F(Objects, TheLastHitIndexDecidesBetweenEqualNames) {
    object_file("a.cast", cast("A", "", {world_member("Twin"), world_member("X")}));
    object_file("b.cast", cast("B", "", {world_member("Twin")}));
    ASSERT_EQ(run("opencastfile(\"a\")\nopencastfile(\"b\")"), 0);
    const ObjKind *k = &obj_kinds[OBJ_ACTORS];
    // Not at the last hit: the first in table order.
    obj_state(k)->last_hit = 1;
    ActorRecord r;
    ASSERT_EQ(acto_find_by_name(reinterpret_cast<const uint8_t *>("\x04" "twin"), &r), 0);
    // The lookup also moves last_hit to the record it found. Writing back depends on this, as the
    // record copy is stored at that index.
    EXPECT_EQ(obj_state(k)->last_hit, 0);
    // At the last hit: that one, though an earlier one has the name too.
    obj_state(k)->last_hit = 2;
    ASSERT_EQ(acto_find_by_name(reinterpret_cast<const uint8_t *>("\x04" "TWIN"), &r), 0);
    // Both Twins match by name, so only the identity tells which record was returned.
    EXPECT_EQ(r.identity, obj_identity_at(k, 2));
    r.value = 7;
    acto_write_back(&r);
    ActorRecord third;
    obj_get(k, 2, &third);
    // The value is read back from index 2 through the table, not from the copy r, to show that the
    // write landed on the second Twin.
    EXPECT_EQ(third.value, 7);
}

// A record found by name is a copy, and writing it back goes to the index of the latest lookup. A
// second lookup in between therefore makes the first copy stale for writing, and the identity
// check turns that into a fatal stop.
TEST_F(Objects, WritingBackOverAnotherRecordIsAFatalLogicError) {
    crew({"Alice", "Bob"});
    ASSERT_EQ(run("opencastfile(\"crew\")"), 0);
    ActorRecord alice;
    // The length byte is a separate literal because a hex escape takes in every hex digit after
    // it: in "\x05Alice" the A would become part of the escape.
    ASSERT_EQ(acto_find_by_name(reinterpret_cast<const uint8_t *>("\x05" "Alice"), &alice), 0);
    ActorRecord bob;
    // This lookup moves last_hit from Alice's index 0 to Bob's index 1, which sets up the mismatch
    // below.
    ASSERT_EQ(acto_find_by_name(reinterpret_cast<const uint8_t *>("\x03" "Bob"), &bob), 0);
    // Alice's copy would land on Bob's record.
    EXPECT_NE(fatal_text_of([&] { acto_write_back(&alice); }).find("Source line:\t4016"), std::string::npos);
    // Index 9 lies past the two actors, so the range check reports instead of the identity check.
    // Props have a check of their own with another source line, and with no shop open 9 is out of
    // range there as well.
    obj_state(&obj_kinds[OBJ_ACTORS])->last_hit = 9;
    EXPECT_NE(fatal_text_of([&] { acto_write_back(&alice); }).find("Source line:\t4015"), std::string::npos);
    obj_state(&obj_kinds[OBJ_PROPS])->last_hit = 9;
    EXPECT_NE(fatal_text_of([&] { prop_write_back(&alice); }).find("Source line:\t4061"), std::string::npos);
}

// With Bob gone, Carol moves from index 3 to index 2, so a script that deletes while it walks the
// indexes upwards would step over her. result() after indextoactor() gives the name of the actor's
// cast, here "Crew".
TEST_F(Objects, DeletingAMiddleActorMovesTheLastIntoItsPlace) {
    crew();
    ASSERT_EQ(run("opencastfile(\"crew\")\nactordelete(\"Bob\")\nmessage(countactors())\nmessage(indextoactor(2))\n"
                  "message(result())",
                  "code old()\nmessage(indextoactor(3))\nendcode\n"),
              0);
    EXPECT_EQ(messages(), "opencast Crew|openactor Alice|openactor Bob|openactor Carol|closeactor Bob|2|Carol|Crew");
    EXPECT_EQ(send("old()"), SERR_NO_OBJECT);
}

// Script indexes count from 1, so 0 is refused just as an index past the end is. After
// indextocast(), result() holds the file's name, "crew.cast", next to the cast's own name "Crew".
TEST_F(Objects, CountsAndIndexesWithoutAndWithCasts) {
    crew({"Alice"});
    const ChainCase cases[] = {
        {"message(countactors())", 0, "0"},
        {"message(countcasts())", 0, "0"},
        {"message(indextoactor(0))", SERR_NO_OBJECT, ""},
        {"message(indextocast(1))", SERR_NO_OBJECT, ""},
        {"message(indextoactor(\"1\"))", SERR_BAD_ARGUMENT_TYPE, ""},
        {"message(actorexists(\"Alice\"))", 0, "False"},
        {"opencastfile(\"crew\")\nmessage(indextocast(1))\nmessage(result())", 0,
         "opencast Crew|openactor Alice|Crew|crew.cast"},
        {"opencastfile(\"crew\")\nmessage(actorexists(\"ALICE\"))", 0, "opencast Crew|openactor Alice|True"},
        {"opencastfile(\"crew\")\nopencastfile(\"crew\")", SERR_FILE_OPEN, "opencast Crew|openactor Alice"},
        {"opencastfile(\"nothere\")", SERR_FILE_NOT_FOUND, ""},
        {"closecastfile(\"Crew\")", SERR_NO_OBJECT, ""},
    };
    for (const ChainCase &c : cases) {
        // The title is closed before the messages are cleared, because closing sends the close
        // messages of the casts the previous row left open.
        close_title();
        g_world_messages.clear();
        EXPECT_EQ(run(c.call), c.error) << c.call;
        EXPECT_EQ(messages(), c.shown) << c.call;
    }
}

// The copy is made after two updates have set Alice's animation going, and no update follows, so
// the started bit found on the copy came from Alice. Asking for "Copy" a second time is no error:
// the count stays 2 and no second openactor is shown.
TEST_F(Objects, InstancesCopyPoseFrameAndStartedBitUnderANewName) {
    object_file("crew.cast", cast("Crew", "", {world_member("Alice", k_actor_script, {world_anim("walk", 3)})}));
    ASSERT_EQ(run("opencastfile(\"crew\")\nactorvisible(\"Alice\", true)\nforceupdate()\nforceupdate()\n"
                  "actorinstance(\"Alice\", \"Copy\")\nmessage(actororder(\"Copy\", 2))\nmessage(actorpose(\"Copy\"))\n"
                  "actorinstance(\"Alice\", \"Copy\")\nmessage(countactors())",
                  "code t2()\nactorinstance(\"Alice\", \"0123456789abcdef\")\nendcode\n"
                  "code u()\nactorinstance(\"Nobody\", \"X\")\nendcode\n"),
              0);
    EXPECT_EQ(messages(), "openactor Alice|openactor Copy|2|walk|2");
    ActorRecord a, c;
    ASSERT_EQ(acto_find_by_name(reinterpret_cast<const uint8_t *>("\x05" "Alice"), &a), 0);
    ASSERT_EQ(acto_find_by_name(reinterpret_cast<const uint8_t *>("\x04" "Copy"), &c), 0);
    // The copy shares the file and member with its source but has its own identity and its own
    // node.
    EXPECT_NE(a.identity, c.identity);
    EXPECT_NE(a.node, c.node);
    EXPECT_EQ(c.anim_flags & OBJ_ANIM_STARTED, OBJ_ANIM_STARTED);
    EXPECT_EQ(c.last_sprite, 0);
    EXPECT_EQ(c.visible, 1);
    // Both hold the 'ACTO' resource.
    EXPECT_EQ(virt_lock_count(a.file, a.member_id), 2);
    // The name has 16 characters, one more than the 15 a name may hold.
    EXPECT_EQ(send("t2()"), SERR_STRING_TOO_LONG);
    EXPECT_EQ(send("u()"), SERR_NO_OBJECT);
}

// The set and star names are kept and can be asked for although no such set is open; only the
// placing in 3D is left out, so the coordinate reads 0.
TEST_F(Objects, AnActorOfASetNotOpenStays2D) {
    ObjectMemberSpec m = world_member("Alice");
    m.set = "Garden";
    m.star = "Gate";
    object_file("crew.cast", cast("Crew", "", {m}));
    ASSERT_EQ(run("opencastfile(\"crew\")\nmessage(actoris3d(\"Alice\"))\nmessage(actorxyz(\"Alice\", 1))\n"
                  "message(actorset(\"Alice\"))\nmessage(actorstar(\"Alice\"))\nmessage(actorowner(\"Alice\"))"),
              0);
    EXPECT_EQ(messages(), "False|0|Garden|Gate|None");
}

// A refused file must leave nothing half built: no container, no member and no open file.
TEST_F(Objects, AnOldHeaderVersionIsRefusedAndTheFileClosed) {
    crew({"Alice"});
    // Resource 0's version word.
    object_file("old.cast", cast("Old", "", {world_member("Zed")}), {"0:0:i32=262144"});
    ASSERT_EQ(run("opencastfile(\"old\")"), SERR_OLD_FILE_VERSION);
    EXPECT_EQ(obj_container_count(&obj_kinds[OBJ_ACTORS]), 0);
    EXPECT_EQ(obj_count(&obj_kinds[OBJ_ACTORS]), 0);
    // Not left open: the same name is found again, and refused again.
    EXPECT_EQ(send("t()"), SERR_OLD_FILE_VERSION);
}

// The two tables are searched separately, so one name can stand in both. Identities do not overlap
// here either: the prop's identity finds nothing among the actors.
TEST_F(Objects, ShopsAndPropsLiveApartFromCastsAndActors) {
    crew({"Same"});
    object_file("store.shop", cast("Store",
                                   "code openshop()\nmessage(\"openshop \" @ me)\nendcode\n"
                                   "code closeshop()\nmessage(\"closeshop \" @ me)\nendcode\n",
                                   {world_member("Same",
                                                 "code openprop()\nmessage(\"openprop \" @ me)\nendcode\n"
                                                 "code closeprop()\nmessage(\"closeprop \" @ me)\nendcode\n"
                                                 "code who()\nmessage(\"prop \" @ me)\nendcode\n")},
                                   true));
    ASSERT_EQ(run("opencastfile(\"crew\")\nopenshopfile(\"store\")\nsendtoprop(\"Same\", who())\n"
                  "message(countprops())\nmessage(countshops())\nmessage(indextoshop(1))"),
              0);
    EXPECT_EQ(messages(), "opencast Crew|openactor Same|openshop Store|openprop Same|prop Same|1|1|Store");
    ActorRecord a;
    PropRecord p;
    ASSERT_EQ(acto_find_by_name(reinterpret_cast<const uint8_t *>("\x04" "Same"), &a), 0);
    ASSERT_EQ(prop_find_by_name(reinterpret_cast<const uint8_t *>("\x04" "Same"), &p), 0);
    PStringBuffer name;
    EXPECT_EQ(acto_name_by_id(p.identity, name), SERR_NO_OBJECT);
    EXPECT_EQ(prop_name_by_id(p.identity, name), 0);
    // Names come back with their length in byte 0 and the characters after it, without relying on
    // an ending zero.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(name + 1), name[0]), "Same");
    // The end of the title: close messages to casts, then shops; then every
    // record goes (the fixture checks the colour nodes came back).
    g_world_messages.clear();
    close_title();
    EXPECT_EQ(messages(), "closeactor Same|closecast Crew|closeprop Same|closeshop Store");
}

// Each container is followed at once by its own members, so the list can be shown as a tree
// without sorting.
TEST_F(Objects, TheDebuggerListHasEachContainerFollowedByItsMembers) {
    crew({"Alice", "Bob"});
    object_file("b.cast", cast("B", "", {world_member("Zed")}));
    ASSERT_EQ(run("opencastfile(\"crew\")\nopencastfile(\"b\")"), 0);
    uint8_t *list = static_cast<uint8_t *>(acto_list_scripts());
    ASSERT_EQ(le_load_i32(list), 5);
    std::vector<std::string> rows;
    for (int i = 0; i < 5; i++) {
        // The list is a 4-byte count followed by entries of 28 bytes. In an entry, offset 8 holds
        // the level (0 container, 1 member), offset 12 the name's length and offset 13 its
        // characters. Entry 2 thus starts at 4 + 56 = 60, and its name at 73.
        const uint8_t *e = list + 4 + 28 * i;
        rows.push_back(std::to_string(le_load_i32(e + 8)) + std::string(reinterpret_cast<const char *>(e + 13), e[12]));
    }
    // The list is a block made for the caller, who has to dispose of it.
    mem_dispose_pointer(list);
    EXPECT_EQ(joined(rows), "0Crew|1Alice|1Bob|0B|1Zed");
    EXPECT_GT(acto_memory_total(), 2 * ACTO_RECORD_SIZE);
}

// A patch reads resource:offset:type=value, so "0:56:i32=1000" writes 1000 as a 32-bit number at
// byte 56 of the header. The size form cuts the resource to that many bytes instead.
struct Malformed {
    const char *patch;  // on the file: 0 header, 2 'ACTO', 4 'POSE' (see below)
    const char *what;
};

// Data that does not hold what its counts name, names longer than 15
// characters, frame counts outside 0..256: the file's reader stops with the
// module's fatal report, never reads past the data.
TEST_F(Objects, MalformedFilesEndInTheModulesFatalStop) {
    // The threadsafe style runs each death test in a freshly started process, so the fatal exit
    // cannot take this one with it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Malformed cases[] = {
        {"0:56:i32=1000", "member count past the data"},
        {"0:40:i8=40", "cast name of 40 characters"},
        {"2:90:i32=50", "pose count past the data"},
        {"2:42:i8=99", "actor name of 99 characters"},
        {"2:110:i8=16", "pose name of 16 characters"},
        {"4:560:i16=300", "frame count 300"},
        {"4:560:i16=-1", "frame count -1"},
        {"4:562:i32=9", "view count past the data"},
        {"4:0:size=100", "pose cut short"},
        {"2:0:size=60", "actor cut short"},
    };
    for (const Malformed &c : cases) {
        // Casts and shops are patched at the same offsets, but each kind has to stop in its own
        // module, which the "Source file" line of the report tells apart.
        for (bool shop : {false, true}) {
            // Resources: 0 header, 1 container script, 2 member, 3 its
            // script, 4 its animation, 5 the sprite.
            object_file(shop ? "bad.shop" : "bad.cast", cast("Bad", "", {world_member("A")}, shop), {c.patch});
            const std::string open = shop ? "openshopfile(\"bad\")" : "opencastfile(\"bad\")";
            EXPECT_EXIT(run(open), ::testing::ExitedWithCode(1),
                        shop ? "Source file:\tProp" : "Source file:\tActo")
                << c.what << (shop ? " (shop)" : " (cast)");
        }
    }
}

// A negative count is taken as no members, not as damage: the cast opens and counts as 1. A count
// too large for the data, in contrast, is a fatal stop.
TEST_F(Objects, ANegativeMemberCountBuildsNone) {
    object_file("neg.cast", cast("Neg", "", {world_member("A")}), {"0:56:i32=-5"});
    ASSERT_EQ(run("opencastfile(\"neg\")\nmessage(countcasts())\nmessage(countactors())"), 0);
    EXPECT_EQ(messages(), "1|0");
}

}  // namespace
