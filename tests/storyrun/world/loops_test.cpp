// Loops: delayed messages to actors, props and scenes, counted in frame
// updates or ticks on the virtual clock; their texts, their one-per-object
// rule, stopping and pausing, the queries and the save image of the table.
#include "world/idle.h"
#include "world_fixture.h"

namespace {

// Both actors and the prop get this script, so the replies carry me to tell who answered. two
// makes its loops while a loop is firing, and fail passes a string as the delay, so its makeloop
// ends in a script error.
const char k_actor_script[] =
    "code ping()\nmessage(\"ping \" @ me)\nendcode\n"
    "code show(a, b, c)\nmessage(me)\nmessage(a)\nmessage(b)\nmessage(c)\nendcode\n"
    "code two()\nmessage(\"two \" @ me)\nmakeloop(\"actor\", \"Alice\", \"ping\", 0)\n"
    "makeloop(\"prop\", \"Bob\", \"ping\", 0)\nendcode\n"
    "code fail()\nmessage(\"fail \" @ me)\nmakeloop(\"actor\", me, \"ping\", \"soon\")\nendcode\n";

// The loop table is global and outlives a test, so it is emptied before and after each one; a loop
// left over would take a slot, change the counts or fire in the next test.
class Loops : public World {
protected:
    void SetUp() override {
        World::SetUp();
        idle_clear_loops();
    }
    void TearDown() override {
        idle_clear_loops();
        World::TearDown();
    }

    // Opens a cast of Alice and Bob (actors) and a shop with the prop Bob,
    // then runs the body.
    ScriptError with_crew(const std::string &body, const std::string &more = "") {
        // Bob is the name of both an actor and a prop, so a test can tell whether a loop is
        // matched by its kind as well as its name. The body runs inside t() once both files are
        // open, and the result is the error that stopped it, or 0.
        object_file("crew.cast", cast("Crew", "", {world_member("Alice", k_actor_script),
                                                   world_member("Bob", k_actor_script)}));
        object_file("shop.shop", cast("Shop", "", {world_member("Bob", k_actor_script)}, true));
        title("code t()\nopencastfile(\"crew\")\nopenshopfile(\"shop\")\n" + body + "\nendcode\n" + more);
        return send("t()");
    }

    // Works only if the title was opened with u() among its extra handlers. Each call forces one
    // frame update, and an error raised by a firing loop comes back as the result.
    ScriptError update() { return send("u()"); }
    static std::string u() { return "code u()\nforceupdate()\nendcode\n"; }

    // Finds the first active slot by name alone, matching case and ignoring the kind. The pointer
    // leads into the live table, so use it before the slots change.
    const LoopSlot *slot_of(const char *name) {
        for (const LoopSlot &s : idle_loops)
            if (s.active && std::string(reinterpret_cast<const char *>(s.name + 1), s.name[0]) == name) return &s;
        return nullptr;
    }
    static std::string message_of(const LoopSlot *s) {
        return std::string(reinterpret_cast<const char *>(s->message + 1), s->message[0]);
    }
};

TEST_F(Loops, DelaysCountFrameUpdatesOrTicks) {
    struct Case {
        int delay;
        int fires_on;  // the frame update (1-based) that sends it
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {5, 5}};
    // Delays 0 and 1 both fire on the first update; 5 is quiet for four updates and fires on the
    // fifth. Messages pile up over the passes, so a loop that fired twice would show as a second
    // "ping Alice".
    for (const Case &c : cases) {
        idle_clear_loops();
        ASSERT_EQ(with_crew("makeloop(\"actor\", \"Alice\", \"ping\", " + std::to_string(c.delay) + ")", u()), 0);
        g_world_messages.clear();
        for (int pass = 1; pass <= 6; pass++) {
            ASSERT_EQ(update(), 0);
            EXPECT_EQ(messages(), pass >= c.fires_on ? "ping Alice" : "") << "delay " << c.delay << " pass " << pass;
        }
        close_title();
    }
}

TEST_F(Loops, ANegativeDelayWaitsThatManyTicksOnTheClock) {
    ASSERT_EQ(with_crew("makeloop(\"actor\", \"Alice\", \"ping\", -60)", u()), 0);
    g_world_messages.clear();
    // Three updates at 59 ticks send nothing: a negative delay counts clock time, and frame
    // updates do not shorten it.
    wait_ticks(59);
    for (int i = 0; i < 3; i++) ASSERT_EQ(update(), 0);
    EXPECT_EQ(messages(), "") << "fired before its 60 ticks";
    wait_ticks(1);
    ASSERT_EQ(update(), 0);
    EXPECT_EQ(messages(), "ping Alice");
    ASSERT_EQ(update(), 0);
    EXPECT_EQ(messages(), "ping Alice") << "a loop fires once";
}

// The message may be a string expression or a call written out. A plain name gets () added; a call
// has its arguments worked out when the loop is made and written back as literals, so -3 + 1 is
// stored as -2, true as True, and strings get their quotes again.
TEST_F(Loops, MessageTexts) {
    struct Case {
        const char *message;
        const char *stored;
    } cases[] = {
        {"\"ping\"", "ping()"},
        {"\"pi\" @ \"ng\"", "ping()"},
        {"show(12, \"two words\", true)", "show(12,\"two words\",True)"},
        {"show(-3 + 1, false, \"x\")", "show(-2,False,\"x\")"},
        {"ping()", "ping()"},
    };
    for (const Case &c : cases) {
        idle_clear_loops();
        ASSERT_EQ(with_crew(std::string("makeloop(\"actor\", \"Alice\", ") + c.message + ", 0)", u()), 0) << c.message;
        const LoopSlot *s = slot_of("Alice");
        ASSERT_NE(s, nullptr) << c.message;
        EXPECT_EQ(message_of(s), c.stored);
        close_title();
    }
    // And the stored call runs with its arguments.
    ASSERT_EQ(with_crew("makeloop(\"ACTOR\", \"bob\", show(12, \"two words\", true), 0)", u()), 0);
    g_world_messages.clear();
    ASSERT_EQ(update(), 0);
    // The kind and the object's name are matched without regard to case, and me gives the actor's
    // own spelling, Bob.
    EXPECT_EQ(messages(), "Bob|12|two words|True");
}

TEST_F(Loops, WrongArguments) {
    const std::string long15 = "\"" + std::string(15, 'a') + "\"";
    const std::string long16 = "\"" + std::string(16, 'a') + "\"";
    // 127 characters fit the field, 128 do not (and a long argument text
    // stops the building with 26 rather than overrunning it).
    const std::string text125 = "\"" + std::string(125, 'm') + "\"";
    // The () added to a plain message counts: 125 + 2 = 127 fits, 126 + 2 = 128 does not.
    const std::string text126 = "\"" + std::string(126, 'm') + "\"";
    const std::string arg300 = "\"" + std::string(200, 'q') + "\" @ \"" + std::string(50, 'q') + "\"";
    struct Case {
        std::string call;
        ScriptError error;
    } cases[] = {
        {"makeloop(\"robot\", \"Alice\", \"ping\", 0)", SERR_NO_OBJECT},
        {"makeloop(\"actor\" \"Alice\", \"ping\", 0)", SERR_EXPECTED_COMMA},
        {"makeloop(\"actor\", \"Alice\" \"ping\", 0)", SERR_EXPECTED_COMMA},
        {"makeloop(\"actor\", \"Alice\", \"ping\" 0)", SERR_EXPECTED_COMMA},
        {"makeloop(\"actor\", \"Alice\", \"ping\", \"soon\")", SERR_BAD_ARGUMENT_TYPE},
        {"makeloop(\"actor\", \"Alice\", show(1 2), 0)", SERR_EXPECTED_PAREN},
        {"makeloop(\"actor\", " + long16 + ", \"ping\", 0)", SERR_STRING_TOO_LONG},
        {"makeloop(\"actor\", " + long15 + ", \"ping\", 0)", 0},
        {"makeloop(\"actor\", \"Alice\", " + text125 + ", 0)", 0},
        {"makeloop(\"actor\", \"Alice\", " + text126 + ", 0)", SERR_STRING_TOO_LONG},
        {"makeloop(\"actor\", \"Alice\", show(" + arg300 + "), 0)", SERR_STRING_TOO_LONG},
        {"makeloop(\"actor\", \"Alice\", show(1, " + text125 + "), 0)", SERR_STRING_TOO_LONG},
    };
    for (const Case &c : cases) {
        idle_clear_loops();
        EXPECT_EQ(with_crew(c.call), c.error) << c.call;
        // A refused call must leave no loop behind. The 15-letter name belongs to no actor, yet
        // its loop is accepted: the object is looked up when the loop fires, not when it is made.
        EXPECT_EQ(idle_count_loops(reinterpret_cast<const uint8_t *>("\5actor")), c.error ? 0 : 1) << c.call;
        close_title();
    }
}

TEST_F(Loops, OneLoopPerKindAndObjectAndTheTableFills) {
    ASSERT_EQ(with_crew("makeloop(\"actor\", \"Bob\", \"ping\", 3)\n"
                        "makeloop(\"actor\", \"BOB\", \"ping\", 1)\n"
                        "makeloop(\"prop\", \"Bob\", \"ping\", 2)\n"
                        "message(countloops(\"actor\"))\nmessage(countloops(\"prop\"))\nmessage(isloop(\"Prop\", \"bob\"))",
                        u()),
              0);
    // A loop is known by its kind and its object's name, case folded. The second makeloop replaced
    // Bob's delay of 3 by 1, so the actor count is 1 and not 2, while the prop of the same name
    // keeps its own loop.
    EXPECT_EQ(messages(), "1|1|True");
    g_world_messages.clear();
    ASSERT_EQ(update(), 0);
    EXPECT_EQ(messages(), "ping Bob") << "the actor's loop was replaced by the one of delay 1";
    ASSERT_EQ(update(), 0);
    EXPECT_EQ(messages(), "ping Bob|ping Bob") << "the prop's loop";
    close_title();

    idle_clear_loops();
    std::string body;
    // The scenes s1 to s64 need not exist, and no update is made to use up their delay of 9; they
    // only fill the table, so the 65th loop finds no slot.
    for (int i = 1; i <= 64; i++) body += "makeloop(\"scene\", \"s" + std::to_string(i) + "\", \"ping\", 9)\n";
    EXPECT_EQ(with_crew(body + "makeloop(\"actor\", \"Alice\", \"ping\", 9)"), SERR_TOO_MANY_LOOPS);
    close_title();
    EXPECT_EQ(with_crew("makeloop(\"scene\", \"s7\", \"ping\", 1)"), 0) << "replacing needs no free slot";
}

TEST_F(Loops, DeletingAPropEndsItsLoopNotTheActorsOfThatName) {
    ASSERT_EQ(with_crew("makeloop(\"actor\", \"Bob\", \"ping\", 1)\n"
                        "makeloop(\"prop\", \"Bob\", \"ping\", 1)\n"
                        "propdelete(\"Bob\")\n"
                        "message(isloop(\"actor\", \"Bob\"))\nmessage(isloop(\"prop\", \"Bob\"))",
                        u()),
              0);
    // Both queries run right after propdelete in the same script, so the prop's loop goes at once
    // and not at the next frame update.
    EXPECT_EQ(messages(), "True|False");
}

TEST_F(Loops, ALoopMadeDuringThePassFiresInItWhenItsSlotComesLater) {
    // Alice's loop fires from slot 1 (slot 0 holds a waiting loop). Its slot
    // is freed before the send, so the first loop her handler makes lands
    // back in slot 1 (already passed: it waits for the next pass) and the
    // second in slot 2, which this pass still reaches.
    ASSERT_EQ(with_crew("makeloop(\"scene\", \"filler\", \"ping\", 50)\n"
                        "makeloop(\"actor\", \"Alice\", \"two\", 0)",
                        u()),
              0);
    g_world_messages.clear();
    ASSERT_EQ(update(), 0);
    // Prop Bob's loop in slot 2 was reached in the same pass. Alice's new ping in slot 1 comes
    // with the next update, though its delay is 0 too.
    EXPECT_EQ(messages(), "two Alice|ping Bob");
    ASSERT_EQ(update(), 0);
    EXPECT_EQ(messages(), "two Alice|ping Bob|ping Alice");
    EXPECT_EQ(idle_count_loops(reinterpret_cast<const uint8_t *>("\5scene")), 1);
}

TEST_F(Loops, ErrorsOfAFiringLoopEndThePass) {
    ASSERT_EQ(with_crew("makeloop(\"actor\", \"Alice\", \"fail\", 0)\n"
                        "makeloop(\"actor\", \"Bob\", \"ping\", 0)\n"
                        "makeloop(\"actor\", \"Nobody\", \"ping\", 0)",
                        u()),
              0);
    g_world_messages.clear();
    EXPECT_EQ(update(), SERR_BAD_ARGUMENT_TYPE);
    EXPECT_EQ(messages(), "fail Alice") << "the pass ended at the first error";
    // Alice's slot is freed before her handler fails, and the pass stops there, so the loops of
    // Bob and Nobody remain.
    EXPECT_EQ(idle_count_loops(reinterpret_cast<const uint8_t *>("\5actor")), 2);
    EXPECT_EQ(update(), SERR_NO_OBJECT) << "Bob fires, then the loop of a missing actor";
    EXPECT_EQ(messages(), "fail Alice|ping Bob");
    // The loop of Nobody is freed though its send failed; if it stayed, later updates would stop
    // with the same error.
    EXPECT_EQ(idle_count_loops(reinterpret_cast<const uint8_t *>("\5actor")), 0) << "both freed";
    EXPECT_EQ(update(), 0);
}

TEST_F(Loops, PausingStoppingAndQueries) {
    ASSERT_EQ(with_crew("makeloop(\"actor\", \"Alice\", \"ping\", 1)\n"
                        "makeloop(\"actor\", \"Bob\", \"ping\", 1)\n"
                        "makeloop(\"prop\", \"Bob\", \"ping\", 1)\n"
                        "pauseloop(\"actor\", \"all\", true)\n"
                        "pauseloop(\"actor\", \"bob\", true)\n"
                        "message(pauseloop(\"actor\", \"Alice\"))\nmessage(pauseloop(\"prop\", \"Bob\"))\n"
                        "message(indextoloop(\"actor\", 2))\nmessage(indextoloop(\"prop\", 1))",
                        u() + "code r()\npauseloop(\"actor\", \"ALL\", false)\nendcode\n"
                              "code q(c)\nmessage(c)\nendcode\n"),
              0);
    // pauseloop with true adds one to a loop's pause count; with two arguments it only asks
    // whether the loop is paused. Pausing all actors and then Bob leaves Alice at 1, actor Bob at
    // 2 and prop Bob at 0. indextoloop counts from 1 among the loops of one kind.
    EXPECT_EQ(messages(), "True|False|Bob|Bob");
    g_world_messages.clear();
    ASSERT_EQ(update(), 0);
    EXPECT_EQ(messages(), "ping Bob") << "only the prop's loop runs";
    ASSERT_EQ(send("r()"), 0);
    ASSERT_EQ(update(), 0);
    // r() takes one from each actor loop's count: Alice goes to 0 and runs, Bob goes from 2 to 1.
    EXPECT_EQ(messages(), "ping Bob|ping Alice") << "Bob the actor is still paused once";
    ASSERT_EQ(send("r()"), 0);
    ASSERT_EQ(send("r()"), 0);  // a further false keeps the count at 0
    EXPECT_EQ(idle_get_loop_pause(reinterpret_cast<const uint8_t *>("\5actor"), reinterpret_cast<const uint8_t *>("\3Bob")), 0);
    ASSERT_EQ(update(), 0);
    EXPECT_EQ(messages(), "ping Bob|ping Alice|ping Bob");

    // The loops have all fired and freed their slots by now, so even index 1 finds nothing. q()
    // takes one value, which lets a query be sent as its argument and its error come back.
    struct Case {
        const char *call;
        ScriptError error;
    } cases[] = {
        {"q(indextoloop(\"actor\", 0))", SERR_NO_OBJECT},
        {"q(indextoloop(\"actor\", 1))", SERR_NO_OBJECT},  // none left
        {"q(indextoloop(1, \"actor\"))", SERR_BAD_ARGUMENT_TYPE},
        {"q(isloop(\"actor\" \"Bob\"))", SERR_EXPECTED_COMMA},
        {"q(countloops(3))", SERR_BAD_ARGUMENT_TYPE},
        {"q(pauseloop(\"actor\", 3))", SERR_BAD_ARGUMENT_TYPE},
    };
    for (const Case &c : cases) EXPECT_EQ(send(c.call), c.error) << c.call;

    close_title();
    g_world_messages.clear();
    ASSERT_EQ(with_crew("makeloop(\"actor\", \"Alice\", \"ping\", 1)\nmakeloop(\"actor\", \"Bob\", \"ping\", 1)\n"
                        "message(countloops(\"actor\"))\nstoploop(\"actor\", \"alice\")\nmessage(indextoloop(\"actor\", 1))\n"
                        "stoploop(\"ACTOR\", \"All\")\nmessage(countloops(\"actor\"))"),
              0);
    // Once Alice's loop is stopped, Bob's is the first of its kind and answers to index 1. The
    // name "all", in any case of letters, stands for every loop of the kind.
    EXPECT_EQ(messages(), "2|Bob|0");
}

TEST_F(Loops, TheTableSurvivesItsSaveImage) {
    ASSERT_EQ(with_crew("makeloop(\"actor\", \"Alice\", show(1, \"a\", true), 3)\n"
                        "makeloop(\"scene\", \"Hall\", \"ping\", -100)\npauseloop(\"scene\", \"hall\", true)"),
              0);
    std::vector<uint8_t> image(IDLE_LOOP_SLOTS * IDLE_LOOP_IMAGE);
    idle_loops_save(image.data());
    // Slot 0 byte for byte: active, pause, kind, deadline, passes, name, message.
    const uint8_t *p = image.data();
    EXPECT_EQ(le_load_i16(p), 1);
    EXPECT_EQ(le_load_i16(p + 2), 0);
    EXPECT_EQ(le_load_i16(p + 4), KIND_ACTOR);
    // A delay of 3 is kept in the pass count at 10 and leaves the deadline 0. A negative delay is
    // kept as the tick to wait for, so -100 is stored as the present tick + 100.
    EXPECT_EQ(le_load_i32(p + 6), 0);
    EXPECT_EQ(le_load_i32(p + 10), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(p + 15), p[14]), "Alice");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(p + 31), p[30]), "show(1,\"a\",True)");
    const uint8_t *q = p + IDLE_LOOP_IMAGE;
    EXPECT_EQ(le_load_i16(q + 2), 1);
    EXPECT_EQ(le_load_i16(q + 4), KIND_SCENE);
    EXPECT_EQ(le_load_i32(q + 6), puti_get_ticks() + 100);

    idle_clear_loops();
    ASSERT_TRUE(idle_loops_restore(image.data(), image.size()));
    std::vector<uint8_t> again(image.size());
    idle_loops_save(again.data());
    EXPECT_EQ(again, image);

    // A bad image changes nothing.
    struct Bad {
        size_t offset;
        int16_t value;
        const char *why;
    } bad[] = {{0, 2, "active word"}, {4, 0, "kind none"}, {4, 5, "kind past flat"}, {2, -1, "pause count"}};
    for (const Bad &b : bad) {
        std::vector<uint8_t> broken = image;
        // The damage goes into slot 1, after a valid slot 0, and the scene loop saved there must
        // not show up in the table.
        le_store_i16(broken.data() + IDLE_LOOP_IMAGE + b.offset, b.value);
        idle_clear_loops();
        EXPECT_FALSE(idle_loops_restore(broken.data(), broken.size())) << b.why;
        EXPECT_EQ(idle_count_loops(reinterpret_cast<const uint8_t *>("\5scene")), 0) << b.why;
    }
    std::vector<uint8_t> broken = image;
    broken[14] = 16;  // a name past its field
    EXPECT_FALSE(idle_loops_restore(broken.data(), broken.size()));
    broken = image;
    // The message field takes at most 127 characters after its count byte, so 128 is refused.
    broken[30] = 128;
    EXPECT_FALSE(idle_loops_restore(broken.data(), broken.size()));
    EXPECT_FALSE(idle_loops_restore(image.data(), image.size() - 1));
}

}  // namespace
