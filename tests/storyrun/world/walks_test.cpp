// Walks: turning at the actor's turning step, walking straight to a star or
// a point, along a set's path and a road's camera path (at walking speed or
// a point a frame update), deferred until the actor's set opens; the
// messages endturn() and endwalk(); the table's limits, stopping, pausing,
// the queries and the save image of a slot.
#include "host/bytes.h"
#include "idle_math.h"
#include "scen_fixture.h"
#include "world/idle_walks.h"

namespace {

// Drives actor walks through small title scripts and checks the result after each frame update:
// placement, star name, messages and the walk table. The script-driven tests call walkers() first,
// which writes a cast and a set and runs t(); go(), openset() and update() then move the same
// title on. Messages gathered so far are cleared before the step under test, so that a comparison
// shows only what that step sent. The walk table is global and is emptied around each test and
// between the cases of a loop. The last two tests leave scripts aside and check the byte image of
// a slot and the layout of a path directly.
const char k_walker_script[] =
    "code endturn()\nmessage(\"endturn \" @ me)\nendcode\n"
    "code endwalk()\nmessage(\"endwalk \" @ me)\nendcode\n";

// prefix followed by n in decimal.
std::string numbered(const char *prefix, int n) {
    std::string s(prefix);
    s.append(std::to_string(n));
    return s;
}

// Builds on the set fixture and adds the walk table's cleanup, a title with ready-made entry
// points, and readers for an actor's record. The table is emptied on both sides of a test, so
// slots and pause counts left by one test cannot reach the next.
class Walks : public Sets {
protected:
    void SetUp() override {
        Sets::SetUp();
        idle_clear_walks();
    }
    void TearDown() override {
        idle_clear_walks();
        Sets::TearDown();
    }

    // The garden set (or `set`) and a cast whose actors belong to it and
    // stand at the gate (10, 20, 30). t() opens the set (unless `open_set`
    // is false) and the cast and runs `setup`; go() runs `walk`, u() is a
    // frame update and openset() opens the set later.
    ScriptError walkers(const std::string &setup, const std::string &walk = "",
                        const std::vector<std::string> &names = {"Walker"}, bool open_set = true,
                        const SetFileSpec &set = scen_garden(), const std::string &more = "") {
        std::vector<ObjectMemberSpec> members;
        for (const std::string &n : names) {
            // The members share one script, and its handlers add `me` to the text, so a message
            // such as "endturn Walker" tells which actor received it.
            ObjectMemberSpec m = world_member(n, k_walker_script);
            m.set = "Garden";
            m.star = "Gate";
            members.push_back(m);
        }
        object_file("crew.cast", cast("Crew", "", members));
        set_file("garden.sett", set);
        // The set file is opened before the cast unless `open_set` is false; in that case the
        // actor's set is still closed when `setup` runs, which is what makes its walks wait.
        // `more` is appended after the standard handlers, for tests that need a handler with
        // parameters.
        title(std::string("code t()\n") + (open_set ? "opensetfile(\"garden\")\n" : "") + "opencastfile(\"crew\")\n" +
              setup + "\nendcode\ncode go()\n" + walk + "\nendcode\ncode u()\nforceupdate()\nendcode\n" +
              "code openset()\nopensetfile(\"garden\")\nendcode\n" + more);
        // t() runs `setup` as well as opening the files, so the error of a failing setup statement
        // comes back from here. Tests of failing walks compare it with the error they expect.
        return send("t()");
    }
    ScriptError go() { return send("go()"); }
    ScriptError update() { return send("u()"); }

    ActorRecord actor(const char *name = "Walker") {
        ActorRecord r{};
        // A fatal assertion cannot be used in a function that returns a value, so a missing actor
        // is reported here and the caller goes on with the zeroed record.
        EXPECT_EQ(acto_find_by_name(world_name(name), &r), 0) << name;
        return r;
    }
    std::string star_of(const char *name = "Walker") {
        ActorRecord r = actor(name);
        // The record holds a Pascal string: byte 0 is the length and the text starts at byte 1,
        // without relying on a closing zero.
        return std::string(reinterpret_cast<const char *>(r.star_name + 1), r.star_name[0]);
    }
    static std::string dest(const char *name = "Walker") {
        PStringBuffer out;
        idle_get_walk_dest(world_name(name), out);
        return std::string(reinterpret_cast<const char *>(out + 1), out[0]);
    }
    // The 'CMOV' of a road's forward movie: what the stage view answers for
    // the view the road leads ahead from.
    int32_t forward_movie(const char *road) {
        SetEntry e{};
        EXPECT_EQ(scen_find_entry(world_name(road), &e, SCEN_GROUP_ROADS), 0) << road;
        // In a road's entry this shared field holds the forward movie. Tests copy it to
        // rec.view_road before a road walk starts, so that the stage view answers with that road.
        return e.panorama_or_right;
    }
};

// Left open on purpose: the caller appends the speed and the closing bracket. 16777216 is
// 0x1000000, one full turn of heading, so whatever turn comes first is finished in a single frame
// update.
const char k_fast[] = "actorturn(\"Walker\", 16777216)\nactorspeed(\"Walker\", ";

TEST_F(Walks, TurningStepsTheShorterWayAndEndsExactlyOnTheTarget) {
    // Headings run from 0 to 0xFFFFFF and wrap. From 0xFF0000 to 0x010000 the short way is 0x20000
    // upward, so steps of 0x8000 give 0xFF8000, then 0x1000000, which wraps to 0, then 0x8000 and
    // 0x10000. When less than a step remains the heading lands on the target: from 0x140000 down
    // to 0x100000 is 0x40000, less than the step 0x60000.
    struct Case {
        int32_t from, to, step;
        std::vector<int32_t> headings;  // after each frame update
    } cases[] = {
        {0x100000, 0x100000, 16, {0x100000}},                          // already there: ends at once
        {0x100000, 0x200000, 0x40000, {0x140000, 0x180000, 0x1C0000, 0x200000}},
        {0x200000, 0x100000, 0x60000, {0x1A0000, 0x140000, 0x100000}},  // downward, never past
        {0xFF0000, 0x010000, 0x8000, {0xFF8000, 0x000000, 0x008000, 0x010000}},  // up through the wrap
        {0x010000, 0xFF0000, 0x10000, {0x000000, 0xFF0000}},           // down through the wrap
    };
    for (const Case &c : cases) {
        idle_clear_walks();
        // The target is passed one full turn too high, for example 0x1200000 for 0x200000. The
        // expected headings stay below 0x1000000, so the statement has to bring its argument into
        // one turn first.
        ASSERT_EQ(walkers(numbered("actorhead(\"Walker\", ", c.from) + ")\nactorturn(\"Walker\", " +
                          std::to_string(c.step) + numbered(")\nturntohead(\"Walker\", ", c.to + 0x1000000) +
                          ")"),
                  0);
        // A turn to the heading the actor already has still takes a slot; it ends, with its
        // message, at the first update and not inside the statement.
        EXPECT_EQ(idle_count_walks(), 1);
        g_world_messages.clear();
        for (size_t k = 0; k < c.headings.size(); k++) {
            ASSERT_EQ(update(), 0);
            EXPECT_EQ(actor().placement.heading, c.headings[k]) << std::hex << c.from << " to " << c.to << " step " << k;
            const bool last = k + 1 == c.headings.size();
            EXPECT_EQ(messages(), last ? "endturn Walker" : "") << std::hex << c.from << " step " << k;
            EXPECT_EQ(idle_count_walks(), last ? 0 : 1) << "a turn ends when it has turned";
        }
        close_title();
    }
}

TEST_F(Walks, AWalkToAStarTurnsFirstThenMovesAndStandsExactlyOnIt) {
    ASSERT_EQ(walkers("actorturn(\"Walker\", 16777216)\nactorspeed(\"Walker\", 40)\nwalktostar(\"Walker\", \"Tree\")"), 0);
    // During a walk the actor's star name holds the word of the walk's kind. The name of the star
    // it heads for is available from the walk's destination and enters the record only on arrival.
    EXPECT_EQ(star_of(), "walktostar");
    EXPECT_EQ(dest(), "Tree");
    g_world_messages.clear();
    ASSERT_EQ(update(), 0);
    EXPECT_EQ(messages(), "endturn Walker");
    // A placement block is ordered heading, pitch, roll, x, y, z, so the last three numbers are
    // the gate and the tree. The expected heading is computed from the two positions, because the
    // turn must face the destination before any movement.
    const int32_t block_from[6] = {0, 0, 0, 10, 20, 30}, block_to[6] = {0, 0, 0, 70, 80, 90};
    EXPECT_EQ(actor().placement.heading, idle_heading_to(block_from, block_to));
    EXPECT_EQ(actor().placement.x, 10) << "turning does not move";
    // Start (10, 20, 30), destination (70, 80, 90): 103 units; each step
    // start - trunc(d x progress / 103) with d = -60 on every axis.
    const int32_t expect[] = {33, 56};
    // The distance is the root of 3 x 60 x 60, cut to 103. At speed 40 the first step adds 60 x 40
    // / 103 = 23 and gives x 33; the second adds 60 x 80 / 103 = 46 and gives 56. Both count from
    // the start, so rounding does not pile up.
    for (int32_t at : expect) {
        ASSERT_EQ(update(), 0);
        const ActorRecord r = actor();
        EXPECT_EQ(r.placement.x, at);
        EXPECT_EQ(r.placement.y, at + 10);
        EXPECT_EQ(r.placement.z, at + 20);
        EXPECT_EQ(r.is3d, 1);
    }
    EXPECT_EQ(messages(), "endturn Walker");
    // The third step brings progress to 120, past 103, so the walk ends on the star's own
    // coordinates and not on a rounded step.
    ASSERT_EQ(update(), 0);
    const ActorRecord r = actor();
    EXPECT_EQ(r.placement.x, 70);
    EXPECT_EQ(r.placement.y, 80);
    EXPECT_EQ(r.placement.z, 90);
    EXPECT_EQ(star_of(), "Tree");
    EXPECT_EQ(messages(), "endturn Walker|endwalk Walker");
    EXPECT_EQ(dest(), "None");
    EXPECT_EQ(idle_count_walks(), 0);
}

TEST_F(Walks, AStarWhereTheActorStandsIsReachedOnTheFirstMovingStep) {
    // The real distance is 0, but it is counted as 1, so one step at speed 1 completes the walk.
    // The step formula divides by the distance, which therefore must not be 0.
    ASSERT_EQ(walkers("actorhead(\"Walker\", 0)\nactorspeed(\"Walker\", 1)\nwalktostar(\"Walker\", \"Gate\")"), 0);
    g_world_messages.clear();
    ASSERT_EQ(update(), 0);
    EXPECT_EQ(messages(), "endturn Walker") << "heading 0 toward its own spot";
    ASSERT_EQ(update(), 0);
    EXPECT_EQ(messages(), "endturn Walker|endwalk Walker") << "its distance is 1";
    EXPECT_EQ(star_of(), "Gate");
}

TEST_F(Walks, AWalkOutsideTheOpenSetWaitsForIt) {
    ASSERT_EQ(walkers("actorturn(\"Walker\", 16777216)\nactorspeed(\"Walker\", 1000)\n"
                      "walktostar(\"Walker\", \"Tree\")\nwalkonpath(\"Walker\", \"Nowhere\", \"Never\")\n"
                      "walktostar(\"Walker\", \"Tree\")",
                      "", {"Walker"}, false),
              0)
        << "a deferred walk looks nothing up";
    EXPECT_EQ(star_of(), "defer");
    EXPECT_EQ(dest(), "Tree") << "walkdest names the star meanwhile";
    EXPECT_EQ(idle_count_walks(), 1) << "the later walks replaced the earlier";
    // Held where it stands.
    const ActorRecord before = actor();
    g_world_messages.clear();
    // With this turning step and speed, two updates would be enough to turn and arrive, so three
    // updates without a change show that the walk is held and not merely slow.
    for (int i = 0; i < 3; i++) ASSERT_EQ(update(), 0);
    EXPECT_EQ(actor().placement.x, before.placement.x);
    EXPECT_EQ(actor().placement.z, before.placement.z);
    EXPECT_EQ(messages(), "");
    EXPECT_EQ(star_of(), "defer");
    // The set opens: the set-up runs at the next update, then the walk goes.
    ASSERT_EQ(send("openset()"), 0);
    g_world_messages.clear();
    // The first update after the opening only sets the walk up: the star is looked up and the word
    // changes from "defer" to "walktostar". The turn takes the second update, and the third covers
    // all 103 units at speed 1000.
    ASSERT_EQ(update(), 0);
    EXPECT_EQ(star_of(), "walktostar");
    EXPECT_EQ(messages(), "");
    ASSERT_EQ(update(), 0);
    ASSERT_EQ(update(), 0);
    EXPECT_EQ(messages(), "endturn Walker|endwalk Walker");
    EXPECT_EQ(actor().placement.x, 70);
    EXPECT_EQ(star_of(), "Tree");
}

TEST_F(Walks, ADeferredWalkWhoseStarIsMissingEndsWith10WhenTheSetOpens) {
    ASSERT_EQ(walkers("walktostar(\"Walker\", \"Nowhere\")", "", {"Walker"}, false), 0);
    ASSERT_EQ(update(), 0);
    ASSERT_EQ(send("openset()"), 0);
    // The missing star is noticed only when the waiting walk is set up, so the error comes from
    // the frame update and not from walktostar. The slot is freed at the same time, which is why
    // the next update succeeds.
    EXPECT_EQ(update(), SERR_NO_OBJECT);
    EXPECT_EQ(idle_count_walks(), 0);
    EXPECT_EQ(update(), 0);
}

TEST_F(Walks, WalksToAPointAndAlongARoadEndAsCustom) {
    struct Case {
        const char *statement, *word;
        int32_t x, y;
    } cases[] = {
        {"walktoxyz(\"Walker\", 510, 20, 30)", "walktoxyz", 510, 20},
        {"walkonroad(\"Walker\", \"Porch\", \"north\")", "walkonroad", 700, 10},
        {"walkonframes(\"Walker\", \"Porch\", \"north\")", "walkonframes", 700, 10},
    };
    for (const Case &c : cases) {
        idle_clear_walks();
        ASSERT_EQ(walkers(std::string(k_fast) + "100000)", c.statement), 0);
        // The road can be looked up only after t() has opened the set. The walk therefore sits in
        // go(), and the view's answer is set between the two calls.
        rec.view_road = forward_movie("Drive");
        ASSERT_EQ(go(), 0) << c.statement;
        EXPECT_EQ(star_of(), c.word);
        EXPECT_EQ(dest(), "custom");
        g_world_messages.clear();
        // walkonframes ignores the speed and needs the most updates: one for the turn, seven to
        // reach x 700 and one to end. The limit of 12 leaves room for these 9 and stops a walk
        // that would not finish.
        for (int i = 0; i < 12 && idle_count_walks() > 0; i++) ASSERT_EQ(update(), 0);
        EXPECT_EQ(messages(), "endturn Walker|endwalk Walker") << c.statement;
        EXPECT_EQ(star_of(), "custom") << c.statement;
        EXPECT_EQ(actor().placement.x, c.x) << c.statement;
        EXPECT_EQ(actor().placement.y, c.y) << c.statement;
        close_title();
    }
}

TEST_F(Walks, APathIsWalkedAtTheActorsSpeed) {
    // Door (0,0,0) -> (30,40,0) -> (30,40,120) -> (60,80,120) -> Stair
    // (60,80,0): segments of 50, 120, 50 and 120, 340 in all.
    ASSERT_EQ(walkers("actorturn(\"Walker\", 16777216)\nactorspeed(\"Walker\", 30)\n"
                      "walkonpath(\"Walker\", \"Door\", \"Stair\")"),
              0);
    EXPECT_EQ(star_of(), "walkonpath");
    EXPECT_EQ(dest(), "Stair");
    g_world_messages.clear();
    ASSERT_EQ(update(), 0);
    EXPECT_EQ(messages(), "endturn Walker");
    // Segments one and three both run (30, 40) across the floor, so they share a heading. Segments
    // two and four change only z and have no direction on the floor; the actor is expected to face
    // 0 on them.
    const int32_t seg1 = idle_heading_of(30, 40), seg3 = idle_heading_of(30, 40);
    EXPECT_EQ(actor().placement.heading, seg1);
    struct At {
        int32_t x, y, z, heading;
    } expect[] = {
        {18, 24, 0, seg1},   {30, 40, 10, 0},     {30, 40, 40, 0},  {30, 40, 70, 0},    {30, 40, 100, 0},
        {36, 48, 120, seg3}, {54, 72, 120, seg3}, {60, 80, 100, 0}, {60, 80, 70, 0},    {60, 80, 40, 0},
        {60, 80, 10, 0},     {60, 80, 0, 0},
    };
    // Progress counts along the whole path and the part left over in a segment carries into the
    // next. At 60, 50 units use up the first segment and 10 go into the second: z 10. At 180, 170
    // are used and 10 of 50 remain: (30 + 6, 40 + 8, 120). At 360 the total of 340 is passed and
    // the walk ends on the stair.
    for (size_t k = 0; k < std::size(expect); k++) {
        ASSERT_EQ(update(), 0);
        const ActorRecord r = actor();
        EXPECT_EQ(r.placement.x, expect[k].x) << "at " << 30 * (k + 1);
        EXPECT_EQ(r.placement.y, expect[k].y) << "at " << 30 * (k + 1);
        EXPECT_EQ(r.placement.z, expect[k].z) << "at " << 30 * (k + 1);
        EXPECT_EQ(r.placement.heading, expect[k].heading) << "at " << 30 * (k + 1);
    }
    EXPECT_EQ(messages(), "endturn Walker|endwalk Walker");
    EXPECT_EQ(star_of(), "Stair");
}

TEST_F(Walks, APathIsFoundEitherWayRoundOrFromTheActor) {
    // A path is found from either of its ends, and its star names match without regard to case.
    // "resume" takes the actor's present place as the start, so only the destination must belong
    // to a path; Tree does not, and neither does the pair Gate and Tree.
    struct Case {
        const char *from, *to;
        int32_t x, y, z;
        ScriptError error;
    } cases[] = {
        {"Stair", "Door", 0, 0, 0, 0},
        {"resume", "Stair", 60, 80, 0, 0},
        {"resume", "door", 0, 0, 0, 0},
        {"Gate", "Tree", 0, 0, 0, SERR_NO_OBJECT},
        {"resume", "Tree", 0, 0, 0, SERR_NO_OBJECT},
    };
    for (const Case &c : cases) {
        idle_clear_walks();
        const std::string line = std::string("walkonpath(\"Walker\", \"") + c.from + "\", \"" + c.to + "\")";
        ASSERT_EQ(walkers("actorturn(\"Walker\", 16777216)\nactorspeed(\"Walker\", 1000)\n" + line), c.error) << line;
        if (!c.error) {
            // One update turns and the next covers the path at speed 1000; the third shows that
            // nothing is left to run and that the placement stays.
            for (int i = 0; i < 3; i++) ASSERT_EQ(update(), 0);
            const ActorRecord r = actor();
            EXPECT_EQ(r.placement.x, c.x) << line;
            EXPECT_EQ(r.placement.y, c.y) << line;
            EXPECT_EQ(r.placement.z, c.z) << line;
        } else {
            EXPECT_EQ(star_of(), "Gate") << "a failed walk leaves the actor as it was";
        }
        EXPECT_EQ(idle_count_walks(), 0) << line;
        close_title();
    }
}

TEST_F(Walks, WalkonframesTakesOneRoadPointAFrameUpdate) {
    // The speed of 5 must have no effect: the actor still moves 100 units at every update, a whole
    // frame of the road.
    ASSERT_EQ(walkers(std::string(k_fast) + "5)", "walkonframes(\"Walker\", \"Porch\", \"north\")"), 0);
    rec.view_road = forward_movie("Drive");
    ASSERT_EQ(go(), 0);
    g_world_messages.clear();
    ASSERT_EQ(update(), 0);
    EXPECT_EQ(messages(), "endturn Walker");
    EXPECT_EQ(actor().placement.x, 10) << "turning does not move";
    // Drive's eight frames stand 100 apart along x from 0, at y 10; the
    // walk starts at frame 0, moves a frame an update and ends the update
    // after it reached the last.
    int32_t z = 0;
    for (int k = 1; k <= 8; k++) {
        ASSERT_EQ(update(), 0);
        // Updates 1 to 7 reach x 100 to 700. Update 8 finds the actor on the last frame already,
        // so x stays 700 while the end of the walk is sent.
        EXPECT_EQ(actor().placement.x, 100 * std::min(k, 7)) << "frame update " << k;
        EXPECT_EQ(actor().placement.y, 10);
        // The height is not fixed by this test; the first moving step supplies the value that the
        // later steps must keep.
        if (k == 1) z = actor().placement.z;
        EXPECT_EQ(actor().placement.z, z);
        EXPECT_EQ(messages(), k == 8 ? "endturn Walker|endwalk Walker" : "endturn Walker") << k;
    }
    EXPECT_EQ(idle_count_walks(), 0);
}

TEST_F(Walks, AZeroLengthRoadSegmentIsWalkedThrough) {
    SetFileSpec set = scen_garden();
    // The road ahead of the porch pauses on one spot: two frames alike,
    // 0, 100, 100, 200 along x.
    set.roads[2].forward = scen_frames(4, 0, 100, 0x200000);
    set.roads[2].forward[2].x = 100;
    set.roads[2].forward[3].x = 200;
    // At 50 and 100 a step lands exactly on the doubled point, at 1 the walk passes every unit,
    // and 7 does not divide the total of 200. An empty segment must not cost an update, stall the
    // walk or lead to a division by its length.
    for (int speed : {50, 100, 1, 7}) {
        idle_clear_walks();
        ASSERT_EQ(walkers(std::string(k_fast) + std::to_string(speed) + ")", "walkonroad(\"Walker\", \"Porch\", \"north\")",
                          {"Walker"}, true, set),
                  0);
        rec.view_road = forward_movie("Drive");
        ASSERT_EQ(go(), 0);
        g_world_messages.clear();
        int updates = 0;
        // Speed 1 needs the most updates, 201 with the turn, so 400 is reached only by a walk that
        // hangs.
        while (idle_count_walks() > 0 && updates < 400) {
            ASSERT_EQ(update(), 0);
            updates++;
            if (updates == 1) continue;  // the turn
            const int32_t x = actor().placement.x;
            EXPECT_EQ(x, std::min(200, speed * (updates - 1))) << "speed " << speed << " update " << updates;
        }
        EXPECT_EQ(messages(), "endturn Walker|endwalk Walker") << "speed " << speed;
        EXPECT_EQ(actor().placement.x, 200);
        // One update for the turn plus 200 / speed rounded up. Speed 7 needs 29 steps, since 28 x
        // 7 = 196 falls short, which makes 30 updates.
        EXPECT_EQ(updates, 1 + (200 + speed - 1) / speed) << "speed " << speed;
        close_title();
    }
}

TEST_F(Walks, AnActorGoneWithItsWalkEndsItWith10AndGivesThePathBack) {
    // A turning step of 1 keeps the walk busy turning, so its path is still held when the actor
    // disappears. The walk starts in go() so that free memory can be read between the opening of
    // the title and the allocation of the path.
    ASSERT_EQ(walkers("actorturn(\"Walker\", 1)", "walkonpath(\"Walker\", \"Door\", \"Stair\")"), 0);
    const int32_t free_before = mem_get_free_bytes();
    ASSERT_EQ(go(), 0);
    ASSERT_EQ(idle_count_walks(), 1);
    ASSERT_NE(idle_walks[0].path, nullptr);
    EXPECT_LT(mem_get_free_bytes(), free_before) << "the path is held";
    ASSERT_EQ(update(), 0);
    // The actor goes without its walk being stopped (as if its record were
    // renamed under it).
    std::memcpy(idle_walks[0].actor, "\x05Ghost", 6);
    EXPECT_EQ(update(), SERR_NO_OBJECT);
    EXPECT_EQ(idle_count_walks(), 0);
    EXPECT_EQ(idle_walks[0].path, nullptr) << "the path went with the slot";
    EXPECT_EQ(mem_get_free_bytes(), free_before);
    EXPECT_EQ(update(), 0) << "the walk ended once";
}

TEST_F(Walks, TheSeventeenthWalkGives7AndKeepsNoPath) {
    std::vector<std::string> names;
    std::string body;
    for (int i = 1; i <= 17; i++) {
        names.push_back(numbered("W", i));
        // W1 to W16 fill all sixteen slots; W17 has an actor but no walk yet.
        if (i <= 16) body += numbered("turntohead(\"W", i) + "\", 5)\n";
    }
    // The table is already full when W1 is sent along the path, so this setup succeeds only
    // because W1's new walk takes over the slot of its own turn.
    ASSERT_EQ(walkers(body + "walkonpath(\"W1\", \"Door\", \"Stair\")", "walkonpath(\"W17\", \"Door\", \"Stair\")", names), 0)
        << "a walk of the same actor replaces its turn";
    EXPECT_EQ(idle_count_walks(), 16);
    const int32_t free_before = mem_get_free_bytes();
    // The path is built before a slot is looked for. When none is free it must be released again,
    // or each refused walk would lose its memory; the equal byte counts check that.
    EXPECT_EQ(go(), SERR_TOO_MANY_WALKS);
    EXPECT_EQ(mem_get_free_bytes(), free_before) << "the new walk's path was given back";
    EXPECT_EQ(idle_count_walks(), 16);
    EXPECT_EQ(star_of("W17"), "walkonpath") << "the actor was written back before the table was searched";
}

TEST_F(Walks, IndexToWalkCountsActiveSlotsInOrder) {
    std::vector<std::string> names;
    std::string body;
    for (int i = 0; i < 10; i++) {
        names.push_back(numbered("A", i));
        body += numbered("turntohead(\"A", i) + "\", 5)\n";
    }
    // Slots 3 and 9 stay active with gaps around them. The names are written with a small "a"
    // here, so stopwalk must match them without regard to case.
    for (int i : {0, 1, 2, 4, 5, 6, 7, 8}) body += numbered("stopwalk(\"a", i) + "\")\n";
    // Indexes start at 1 and skip free slots: 1 is A3 in slot 3 and 2 is A9 in slot 9. With two
    // walks active, 0 and 3 are both out of range and give an error, not an empty name.
    ASSERT_EQ(walkers(body, "message(countwalks())\nmessage(indextowalk(1))\nmessage(indextowalk(2))\n"
                            "message(iswalk(\"A9\"))\nmessage(iswalk(\"A8\"))\nmessage(walkdest(\"A8\"))",
                      names, false,
                      scen_garden(), "code bad(n)\nmessage(indextowalk(n))\nendcode\n"),
              0);
    ASSERT_TRUE(idle_walks[3].active && idle_walks[9].active);
    g_world_messages.clear();
    ASSERT_EQ(go(), 0);
    EXPECT_EQ(messages(), "2|A3|A9|True|False|None");
    EXPECT_EQ(send("bad(0)"), SERR_NO_OBJECT);
    EXPECT_EQ(send("bad(3)"), SERR_NO_OBJECT);
    EXPECT_EQ(send("bad(\"2\")"), SERR_BAD_ARGUMENT_TYPE);
}

TEST_F(Walks, PausingCountsUpAndDownAndHoldsTheWalk) {
    // The second walktoxyz replaces the first, so Walker has only slot 0 and the pause counts
    // below can be read there directly.
    ASSERT_EQ(walkers(std::string(k_fast) + "10)\nwalktoxyz(\"Walker\", 110, 20, 30)\nwalktoxyz(\"Walker\", 110, 20, 30)",
                      "message(pausewalk(\"walker\"))", {"Walker"}, true, scen_garden(),
                      "code p(who, on)\npausewalk(who, on)\nendcode\n"),
              0);
    ASSERT_EQ(send("p(\"Walker\", true)"), 0);
    ASSERT_EQ(send("p(\"all\", true)"), 0);
    // One pause by name and one through "all" add up to 2, so a single release would not set the
    // walk going.
    EXPECT_EQ(idle_get_walk_pause(world_name("WALKER")), 2);
    g_world_messages.clear();
    ASSERT_EQ(go(), 0);
    EXPECT_EQ(messages(), "True");
    for (int i = 0; i < 3; i++) ASSERT_EQ(update(), 0);
    EXPECT_EQ(messages(), "True") << "a paused walk neither turns nor moves";
    EXPECT_EQ(actor().placement.x, 10);
    // "all" reaches free slots too: true then false leaves every count as
    // it was, and no count goes below 0.
    ASSERT_EQ(send("p(\"all\", true)"), 0);
    ASSERT_EQ(send("p(\"all\", false)"), 0);
    EXPECT_EQ(idle_walks[0].pause, 2);
    EXPECT_EQ(idle_walks[5].pause, 1) << "the first \"all\" reached it";
    // Slot 0 goes 2, 1, 0, 0 and slot 5 goes 1, 0, 0, 0: a release at 0 changes nothing. A count
    // below 0 would swallow a later pause.
    for (int i = 0; i < 3; i++) ASSERT_EQ(send("p(\"all\", false)"), 0);
    EXPECT_EQ(idle_walks[0].pause, 0);
    EXPECT_EQ(idle_walks[5].pause, 0);
    EXPECT_EQ(send("p(\"Walker\", 1)"), SERR_BAD_ARGUMENT_TYPE);
    ASSERT_EQ(update(), 0);
    ASSERT_EQ(update(), 0);
    // The first update after the release does the turn that was held back; the second moves one
    // step of 10, from x 10 to 20.
    EXPECT_EQ(actor().placement.x, 20) << "going again";
    g_world_messages.clear();
    ASSERT_EQ(go(), 0);
    EXPECT_EQ(messages(), "False");
}

TEST_F(Walks, WrongArguments) {
    // Names hold at most 15 characters. Sixteen fail on their length, while the 15 left by
    // substr(1) pass that check and fail only because no such star exists.
    const std::string long16 = std::string(16, 's');
    struct Case {
        std::string statement;
        ScriptError error;
    } cases[] = {
        {"walktostar(\"Walker\", 5)", SERR_BAD_ARGUMENT_TYPE},
        {"walktostar(5, \"Tree\")", SERR_BAD_ARGUMENT_TYPE},
        {"walktostar(\"Nobody\", \"Tree\")", SERR_NO_OBJECT},
        {"walktostar(\"Walker\", \"Nowhere\")", SERR_NO_OBJECT},
        {"walktostar(\"Walker\", \"" + long16 + "\")", SERR_STRING_TOO_LONG},
        {"walktostar(\"Walker\", \"" + long16.substr(1) + "\")", SERR_NO_OBJECT},
        {"turntohead(\"Walker\", \"north\")", SERR_BAD_ARGUMENT_TYPE},
        {"walktoxyz(\"Walker\", 1, 2)", SERR_EXPECTED_COMMA},
        {"walktoxyz(\"Walker\", 1, \"2\", 3)", SERR_BAD_ARGUMENT_TYPE},
        {"walkonpath(\"Walker\", \"Door\", \"" + long16 + "\")", SERR_STRING_TOO_LONG},
        {"walkonroad(\"Walker\", \"Hall\", \"north\")", SERR_NO_OBJECT},
        {"walkonframes(\"Walker\", \"Hall\", \"up\")", SERR_NO_OBJECT},
    };
    for (const Case &c : cases) {
        idle_clear_walks();
        ASSERT_EQ(walkers("", c.statement), 0);
        rec.view_road = -1;
        EXPECT_EQ(go(), c.error) << c.statement;
        EXPECT_EQ(idle_count_walks(), 0) << c.statement;
        // A refused argument must leave the actor's record as it was. This differs from a full
        // table, where the star name has already changed when the error is found.
        EXPECT_EQ(star_of(), "Gate") << c.statement;
        close_title();
    }
}

// One frame update runs walks, then loops, then the stage view's frame; the
// first error ends the pass there.
TEST_F(Walks, ThePassRunsWalksThenLoopsThenTheFrameAndStopsAtTheFirstError) {
    // Walker turns at once while Other needs more than one update for its half turn, so exactly
    // one walk is left. The loop borrows the name "endwalk" because the cast's script reports it;
    // no walk ends in this test, so that message can come only from the loop.
    ASSERT_EQ(walkers("actorturn(\"Walker\", 16777216)\nturntohead(\"Walker\", 5)\nturntohead(\"Other\", 8388608)\n"
                      "makeloop(\"actor\", \"Walker\", \"endwalk\", 0)",
                      "", {"Walker", "Other"}, true, scen_garden(),
                      ""),
              0);
    g_world_messages.clear();
    rec.frames = 0;
    ASSERT_EQ(update(), 0);
    EXPECT_EQ(messages(), "endturn Walker|endwalk Walker") << "the walk, then the loop; Other turns slowly";
    EXPECT_EQ(idle_count_walks(), 1);
    EXPECT_EQ(rec.frames, 1);
    // A walk whose actor is gone ends the pass with 10 before the loops and
    // the frame; the next pass goes on.
    close_title();
    idle_clear_walks();
    ASSERT_EQ(walkers("turntohead(\"Walker\", 5)\nmakeloop(\"actor\", \"Walker\", \"endwalk\", 0)", "", {"Walker"}),
              0);
    std::memcpy(idle_walks[0].actor, "\x05Ghost", 6);
    g_world_messages.clear();
    rec.frames = 0;
    EXPECT_EQ(update(), SERR_NO_OBJECT);
    EXPECT_EQ(messages(), "") << "the loop waits";
    EXPECT_EQ(rec.frames, 0) << "no frame drawn";
    // The failed walk lost its slot in the pass before, so this pass gets through to the loop and
    // the frame.
    ASSERT_EQ(update(), 0);
    EXPECT_EQ(messages(), "endwalk Walker") << "the loop's message";
    EXPECT_EQ(rec.frames, 1);
}

// A walk's save image: every field at its offset, the path as an id while
// the slot owns one, and the reader's checks.
TEST_F(Walks, TheSlotImage) {
    // The fields get values that differ where possible, some of them negative, so that a swapped
    // offset, a wrong width or a lost sign shows in the bytes.
    WalkSlot s{};
    s.active = 1;
    s.pause = 2;
    s.kind = WALK_ON_PATH;
    s.target = -1;
    s.position = PlacementBlock{0x123456, 7, 8, -9, 10, 11};
    s.progress = 300;
    s.dx = -1, s.dy = -2, s.dz = -3;
    s.total = 77;
    s.last_hit = 4;
    // The literal is split because B is a hex digit and would be read as part of the escape; the
    // same holds for the D of "Door".
    std::memcpy(s.actor, "\x03" "Bob", 4);
    std::memcpy(s.destination, "\x05" "Stair", 6);
    std::memcpy(s.first, "\x04" "Door", 5);
    std::memcpy(s.second, "\x05" "Stair", 6);
    // Only the presence of a handle matters here, since the image stores an id and not the path's
    // contents. The slot is outside the walk table, so the test has to dispose of the handle
    // itself.
    s.path = mem_new_handle(4);
    uint8_t img[IDLE_WALK_IMAGE];
    idle_walk_to_image(&s, img);
    mem_dispose_handle(s.path);
    // Numbers are stored low byte first: 300 is 0x12C and appears as 2C 01 00 00, and x = -9
    // appears as F7 FF FF FF. The four names follow from byte 64, sixteen bytes apart.
    const uint8_t golden_head[64] = {
        0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,              // active, pause, kind, pending, target
        0x56, 0x34, 0x12, 0x00, 0x07, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00,              // heading, pitch, roll
        0xF7, 0xFF, 0xFF, 0xFF, 0x0A, 0x00, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x00,              // x, y, z
        0x01, 0x00, 0x00, 0x00,                                                              // path id
        0x2C, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF,  // progress, d
        0x4D, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,                                      // total, last hit
    };
    EXPECT_EQ(std::memcmp(img, golden_head, 64), 0);
    EXPECT_EQ(std::memcmp(img + 64, "\x03" "Bob", 4), 0);
    EXPECT_EQ(std::memcmp(img + 80, "\x05" "Stair", 6), 0);
    EXPECT_EQ(std::memcmp(img + 96, "\x04" "Door", 5), 0);
    EXPECT_EQ(std::memcmp(img + 112, "\x05" "Stair", 6), 0);
    WalkSlot back{};
    ASSERT_TRUE(idle_walk_from_image(img, &back));
    EXPECT_EQ(back.position.heading, 0x123456);
    EXPECT_EQ(back.position.x, -9);
    EXPECT_EQ(back.total, 77);
    EXPECT_EQ(back.path, nullptr) << "a handle never comes from a file";
    uint8_t again[IDLE_WALK_IMAGE];
    back.path = nullptr;
    idle_walk_to_image(&back, again);
    EXPECT_EQ(std::memcmp(again, img, 36), 0);
    // Bytes 36 to 39 hold the path id and are left out of both comparisons, because the slot read
    // back owns no path while the first image recorded id 1.
    EXPECT_EQ(std::memcmp(again + 40, img + 40, IDLE_WALK_IMAGE - 40), 0);

    struct Bad {
        int offset;
        std::vector<uint8_t> bytes;
        const char *why;
    } bad[] = {
        {0, {2, 0}, "active word"},
        {4, {6, 0}, "kind past walkonframes"},
        {2, {0xFF, 0xFF}, "pause count"},
        {36, {0, 0, 0, 0}, "a path walk without its path"},
        {6, {1, 0}, "pending with a path"},
        {6, {2, 0}, "pending word"},
        {8, {0, 0, 0, 1}, "target past a turn"},
        {64, {16}, "actor name"},
        {112, {200}, "second name"},
    };
    // Each case spoils one field of an image that was accepted above, so the refusal can be traced
    // to that field. A waiting walk has not looked its path up yet, so pending and a path exclude
    // each other; a path walk that has started must have one.
    for (const Bad &b : bad) {
        uint8_t broken[IDLE_WALK_IMAGE];
        std::memcpy(broken, img, sizeof broken);
        std::memcpy(broken + b.offset, b.bytes.data(), b.bytes.size());
        WalkSlot out{};
        // 99 is no valid kind and serves as a mark: the reader must finish its checks before it
        // writes to the slot.
        out.kind = 99;
        EXPECT_FALSE(idle_walk_from_image(broken, &out)) << b.why;
        EXPECT_EQ(out.kind, 99) << "left unchanged: " << b.why;
    }
    // Kinds that are never deferred, and straight walks of no length.
    struct Other {
        int16_t kind, pending;
        int32_t target, total, progress;
        bool ok;
    } others[] = {
        {WALK_TURN, 0, 5, 0, 0, true},       {WALK_TURN, 0, -1, 0, 0, false},   {WALK_TURN, 1, 5, 0, 0, false},
        {WALK_TO_XYZ, 1, -1, 1, 0, false},   {WALK_TO_STAR, 1, -1, 0, 0, true}, {WALK_TO_STAR, 0, -1, 0, 0, false},
        {WALK_TO_XYZ, 0, -1, 1, 0, true},    {WALK_ON_FRAMES, 1, -1, 0, 0, true},
    };
    // A turn needs a target heading and, like walktoxyz, never waits for a set. A star walk that
    // waits may have a total of 0, since its distance is not measured yet; once started it needs
    // at least 1. A waiting walkonframes is accepted without a path for the same reason.
    for (const Other &o : others) {
        WalkSlot w{};
        w.active = 1;
        w.kind = o.kind;
        w.pending = o.pending;
        w.target = o.target;
        w.total = o.total;
        w.progress = o.progress;
        uint8_t i[IDLE_WALK_IMAGE];
        idle_walk_to_image(&w, i);
        WalkSlot out;
        EXPECT_EQ(idle_walk_from_image(i, &out), o.ok) << "kind " << o.kind << " pending " << o.pending;
    }
}

TEST_F(Walks, APathMustHoldItsPointsAndReachItsTotal) {
    // Lays out a path as the checker reads it: a 52-byte header with the total at 24 and the point
    // count at 32, then 16 bytes a point with the segment length at 12. The count is given
    // separately from the lengths, so that a case can claim more points than the data holds.
    auto path = [](int32_t n, int32_t total, std::vector<int32_t> lengths, size_t extra = 0) {
        std::vector<uint8_t> p(52 + 16 * lengths.size() + extra, 0);
        le_store_i32(p.data() + 24, total);
        le_store_i32(p.data() + 32, n);
        for (size_t i = 0; i < lengths.size(); i++) le_store_i32(p.data() + 52 + 16 * i + 12, lengths[i]);
        return p;
    };
    // A point's length belongs to the segment that ends at it, so the first point's does not
    // count. With lengths 5 and 10 the path reaches 10 and a total of 11 is refused, although the
    // sum of both would be enough.
    struct Case {
        std::vector<uint8_t> bytes;
        bool ok;
        const char *why;
    } cases[] = {
        {path(2, 10, {0, 10}), true, "two points"},
        {path(3, 10, {0, 0, 10}), true, "a segment of no length"},
        {path(1, 0, {0}), false, "one point"},
        {path(3, 10, {0, 10}), false, "a point past the data"},
        {path(-1, 10, {0, 10}), false, "a negative count"},
        {path(2, 11, {0, 10}), false, "lengths short of the total"},
        {path(2, 11, {5, 10}), false, "the first point's length ends no segment"},
        {std::vector<uint8_t>(40, 0), false, "no header"},
    };
    // The size has to be checked against the count before the points are read: three points need
    // 52 + 48 = 100 bytes, and two lengths supply only 84.
    for (const Case &c : cases) EXPECT_EQ(idle_walk_path_ok(c.bytes.data(), c.bytes.size()), c.ok) << c.why;
}

}  // namespace
