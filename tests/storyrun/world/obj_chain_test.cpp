// Sends to actors and props that follow a change to the world: every send
// must reach the member, container and post scripts as they are now, however
// recently the same name was sent to before the change. Each row sends, makes
// one change (through the script language, or by rewriting a title file
// between two scripts as an author would), sends again and checks what the
// handlers showed and the send's error.
#include <functional>

#include "world_fixture.h"

namespace {

// A member whose script answers hi() with its own tag and its name.
ObjectMemberSpec tagged(const std::string &name, const std::string &tag) {
    return world_member(name, "code hi()\nmessage(\"" + tag + " \" @ me @ \" \" @ target)\nendcode\n");
}

const char k_cast_hi[] = "code hi()\nmessage(\"cast \" @ me @ \" \" @ target)\nendcode\n";

class ObjChain : public World {
public:
    // For the rows' file writers.
    using World::cast;
    using World::object_file;
};

struct StaleRow {
    const char *what;
    // Writes the title's files before the title opens.
    std::function<void(ObjChain &)> files;
    // The boot handlers of the title: open() opens the files, first() sends
    // before the change, change() makes it, then() sends after it.
    const char *boot;
    const char *post;
    // Between change() and then(): rewrites files, runs idle passes...
    std::function<void(ObjChain &)> between;
    const char *first_shown;
    ScriptError then_error;
    const char *then_shown;
    // Between open() and first(), when given.
    std::function<void(ObjChain &)> settle = nullptr;
};

TEST_F(ObjChain, ASendAfterAChangeReachesTheScriptsAsTheyAreNow) {
    const StaleRow rows[] = {
        {"the actor deleted",
         [](ObjChain &t) { t.object_file("a.cast", t.cast("A", k_cast_hi, {tagged("X", "a")})); },
         "code open()\nopencastfile(\"a\")\nendcode\n"
         "code first()\nsendtoactor(\"X\", hi())\nendcode\n"
         "code change()\nactordelete(\"X\")\nendcode\n"
         "code then()\nsendtoactor(\"X\", hi())\nendcode\n",
         "", nullptr, "a X X", SERR_NO_OBJECT, ""},
        {"the name now found in another cast",
         [](ObjChain &t) {
             t.object_file("a.cast", t.cast("A", k_cast_hi, {tagged("X", "a")}));
             t.object_file("b.cast", t.cast("B", k_cast_hi, {tagged("X", "b")}));
         },
         "code open()\nopencastfile(\"a\")\nopencastfile(\"b\")\nendcode\n"
         "code first()\nsendtoactor(\"x\", hi())\nendcode\n"
         "code change()\nactordelete(\"X\")\nendcode\n"
         "code then()\nsendtoactor(\"x\", hi())\nendcode\n",
         "", nullptr, "a X X", 0, "b X X"},
        {"the name moved to a copy in another cast",
         [](ObjChain &t) {
             t.object_file("a.cast", t.cast("A", k_cast_hi, {world_member("X")}));
             t.object_file("b.cast", t.cast("B", "code hi()\nmessage(\"B \" @ me @ \" \" @ target)\nendcode\n",
                                            {world_member("Y")}));
         },
         "code open()\nopencastfile(\"a\")\nopencastfile(\"b\")\nendcode\n"
         "code first()\nsendtoactor(\"X\", hi())\nendcode\n"
         "code change()\nactordelete(\"X\")\nactorinstance(\"Y\", \"X\")\nendcode\n"
         "code then()\nsendtoactor(\"X\", hi())\nendcode\n",
         "", nullptr, "cast A X", 0, "B B X"},
        {"the cast closed and opened again",
         [](ObjChain &t) { t.object_file("a.cast", t.cast("A", k_cast_hi, {world_member("Z"), tagged("X", "a")})); },
         "code open()\nopencastfile(\"a\")\nendcode\n"
         "code first()\nsendtoactor(\"X\", hi())\nendcode\n"
         "code change()\nclosecastfile(\"A\")\nopencastfile(\"a\")\nendcode\n"
         "code then()\nsendtoactor(\"X\", hi())\nsendtoactor(\"Z\", hi())\nendcode\n",
         "", nullptr, "a X X", 0, "a X X|cast A Z"},
        {"the actor's script replaced in its file",
         [](ObjChain &t) { t.object_file("a.cast", t.cast("A", k_cast_hi, {tagged("X", "old")})); },
         "code open()\nopencastfile(\"a\")\nendcode\n"
         "code first()\nsendtoactor(\"X\", hi())\nendcode\n"
         "code change()\nclosecastfile(\"A\")\nendcode\n"
         "code then()\nopencastfile(\"a\")\nsendtoactor(\"X\", hi())\nendcode\n",
         "",
         [](ObjChain &t) { t.object_file("a.cast", t.cast("A", k_cast_hi, {tagged("X", "new")})); },
         "old X X", 0, "new X X"},
        {"a handler added to the actor's script",
         [](ObjChain &t) { t.object_file("a.cast", t.cast("A", k_cast_hi, {world_member("X")})); },
         "code open()\nopencastfile(\"a\")\nendcode\n"
         "code first()\nsendtoactor(\"X\", hi())\nendcode\n"
         "code change()\nclosecastfile(\"A\")\nendcode\n"
         "code then()\nopencastfile(\"a\")\nsendtoactor(\"X\", hi())\nendcode\n",
         "",
         [](ObjChain &t) { t.object_file("a.cast", t.cast("A", k_cast_hi, {tagged("X", "own")})); },
         "cast A X", 0, "own X X"},
        {"the cast's script replaced",
         [](ObjChain &t) { t.object_file("a.cast", t.cast("A", k_cast_hi, {world_member("X")})); },
         "code open()\nopencastfile(\"a\")\nendcode\n"
         "code first()\nsendtoactor(\"X\", hi())\nendcode\n"
         "code change()\nclosecastfile(\"A\")\nendcode\n"
         "code then()\nopencastfile(\"a\")\nsendtoactor(\"X\", hi())\nendcode\n",
         "",
         [](ObjChain &t) { t.object_file("a.cast", t.cast("A", "code other()\nendcode\n", {world_member("X")})); },
         "cast A X", 0, "post BootFile X"},
        {"the scripts pushed out of the script cache",
         [](ObjChain &t) {
             std::vector<ObjectMemberSpec> many;
             for (int i = 0; i < 130; i++)
                 many.push_back(world_member("m" + std::to_string(i), "code q" + std::to_string(i) + "()\nendcode\n"));
             t.object_file("many.cast", t.cast("Many", "", many));
             t.object_file("a.cast", t.cast("A", k_cast_hi, {tagged("X", "a")}));
         },
         // The idle passes after open() free X's script with the oldest, so
         // first() brings it in again as the last entry; those after
         // change() free one more, which moves the last entry into its place.
         "code open()\nopencastfile(\"a\")\nopencastfile(\"many\")\nlocal i\nfor i = 0 to 129\n"
         "sendtoactor(\"m\" @ numtostring(i), nothing())\nendfor\nendcode\n"
         "code first()\nsendtoactor(\"X\", hi())\nendcode\n"
         "code change()\nendcode\n"
         "code then()\nsendtoactor(\"X\", hi())\nsendtoactor(\"m0\", hi())\nendcode\n",
         "code nothing()\nendcode\n",
         [](ObjChain &) {
             for (int i = 0; i < 5; i++) runt_cache_upkeep();
         },
         "a X X", 0, "a X X|post BootFile m0",
         [](ObjChain &) {
             for (int i = 0; i < 60; i++) runt_cache_upkeep();
         }},
        {"another member copied in at the same place",
         [](ObjChain &t) { t.object_file("a.cast", t.cast("A", k_cast_hi, {tagged("Y", "y"), tagged("X", "x")})); },
         "code open()\nopencastfile(\"a\")\nsendtoactor(\"Y\", hi())\nendcode\n"
         "code first()\nsendtoactor(\"X\", hi())\nendcode\n"
         "code change()\nactordelete(\"X\")\nactorinstance(\"Y\", \"X\")\nendcode\n"
         "code then()\nsendtoactor(\"X\", hi())\nendcode\n",
         "", nullptr, "x X X", 0, "y X X"},
        {"an actor and a prop of one name in turn",
         [](ObjChain &t) {
             t.object_file("a.cast", t.cast("A", k_cast_hi, {tagged("Twin", "actor")}));
             t.object_file("s.shop", t.cast("S", "", {tagged("Twin", "prop")}, true));
         },
         "code open()\nopencastfile(\"a\")\nopenshopfile(\"s\")\nendcode\n"
         "code first()\nsendtoactor(\"Twin\", hi())\nendcode\n"
         "code change()\nsendtoprop(\"Twin\", hi())\nendcode\n"
         "code then()\nsendtoactor(\"Twin\", hi())\nsendtoprop(\"Twin\", hi())\nendcode\n",
         "", nullptr, "actor Twin Twin", 0, "actor Twin Twin|prop Twin Twin"},
        {"the actor deleted by its own handler",
         [](ObjChain &t) {
             t.object_file("a.cast", t.cast("A", k_cast_hi,
                                            {world_member("X", "code bye()\nactordelete(me)\nsendtoactor(\"X\", hi())\n"
                                                               "endcode\ncode hi()\nmessage(\"still\")\nendcode\n")}));
         },
         "code open()\nopencastfile(\"a\")\nendcode\n"
         "code first()\nsendtoactor(\"X\", hi())\nendcode\n"
         "code change()\nendcode\n"
         "code then()\nsendtoactor(\"X\", bye())\nendcode\n",
         "", nullptr, "still", SERR_NO_OBJECT, ""},
    };
    for (const StaleRow &r : rows) {
        SCOPED_TRACE(r.what);
        close_title();
        r.files(*this);
        title(r.boot, std::string("code hi()\nmessage(\"post \" @ me @ \" \" @ target)\nendcode\n") + r.post);
        ASSERT_EQ(send("open()"), 0);
        if (r.settle) r.settle(*this);
        g_world_messages.clear();
        EXPECT_EQ(send("first()"), 0);
        EXPECT_EQ(send("first()"), 0);  // the second send as the first
        EXPECT_EQ(messages(), std::string(r.first_shown) + "|" + r.first_shown);
        EXPECT_EQ(send("change()"), 0);
        if (r.between) r.between(*this);
        g_world_messages.clear();
        runt_clear_pending_error();
        EXPECT_EQ(send("then()"), r.then_error);
        EXPECT_EQ(messages(), r.then_shown);
        runt_clear_pending_error();
    }
}

// A new title whose post script answers otherwise: the chain ends at the
// new boot file's post script.
TEST_F(ObjChain, ASendAfterTheTitleChangesReachesTheNewPostScript) {
    object_file("a.cast", cast("A", "", {world_member("X")}));
    const std::string boot = "code open()\nopencastfile(\"a\")\nendcode\ncode s()\nsendtoactor(\"X\", hi())\nendcode\n";
    title(boot, "code hi()\nmessage(\"first title\")\nendcode\n");
    ASSERT_EQ(send("open()"), 0);
    EXPECT_EQ(send("s()"), 0);
    close_title();
    title(boot, "code hi()\nmessage(\"second title\")\nendcode\n");
    ASSERT_EQ(send("open()"), 0);
    EXPECT_EQ(send("s()"), 0);
    EXPECT_EQ(messages(), "first title|second title");
}

// Sends going round more members than are remembered at once, each reaching
// its own script.
TEST_F(ObjChain, SendsInTurnToManyMembersEachReachTheirOwn) {
    std::vector<ObjectMemberSpec> members;
    std::string expected;
    for (int i = 0; i < 9; i++) {
        members.push_back(tagged("a" + std::to_string(i), "own"));
        expected += (expected.empty() ? "" : "|") + std::string("own a") + std::to_string(i) + " a" + std::to_string(i);
    }
    object_file("a.cast", cast("A", k_cast_hi, members));
    title("code open()\nopencastfile(\"a\")\nendcode\n"
          "code s()\nlocal i\nfor i = 0 to 8\nsendtoactor(\"a\" @ numtostring(i), hi())\nendfor\nendcode\n");
    ASSERT_EQ(send("open()"), 0);
    for (int round = 0; round < 3; round++) {
        g_world_messages.clear();
        EXPECT_EQ(send("s()"), 0);
        EXPECT_EQ(messages(), expected) << "round " << round;
    }
}

// The member's name, given as a quoted text or as any other text
// expression, takes a text slot like any text: with all of them in use the
// send stops with 54 before any handler runs, and the slots in use are the
// same after the send as before it.
TEST_F(ObjChain, AQuotedNameTakesATextSlotAsAnyTextDoes) {
    object_file("a.cast", cast("A", "code v()\nreturn 7\nendcode\n", {world_member("X")}));
    struct Row {
        const char *name;
        int in_use;
        ScriptError error;
        int32_t stored;
    };
    const Row rows[] = {
        {"\"X\"", 0, 0, 7},  {"(\"X\")", 0, 0, 7},  {"\"X\"", 19, 0, 7},
        {"(\"X\")", 19, 0, 7}, {"\"X\"", 20, SERR_NO_TEXT_SLOT, 0}, {"(\"X\")", 20, SERR_NO_TEXT_SLOT, 0},
        {"\"Y\"", 19, SERR_NO_OBJECT, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.name) + " with " + std::to_string(r.in_use) + " slots in use");
        close_title();
        title(std::string("code open()\nopencastfile(\"a\")\nendcode\n"
                          "code w()\nglobal g\ng = sendtoactorfx(\"X\", v())\nendcode\n"
                          "code t()\nglobal g\ng = 0\ng = sendtoactorfx(") +
              r.name + ", v())\nendcode\n");
        ASSERT_EQ(send("open()"), 0);
        ASSERT_EQ(send("w()"), 0);  // with every slot free, so the chain is remembered
        ScriptValue held;
        for (int i = 0; i < r.in_use; i++) ASSERT_EQ(exec_new_text_bytes(reinterpret_cast<const uint8_t *>("z"), 1, &held), 0);
        static const uint8_t t_call[] = "\x03t()";
        EXPECT_EQ(runt_send_text_to_boot(t_call), r.error);
        EXPECT_EQ(exec_busy_text_slots(), r.in_use);
        int32_t entry = -1;
        ASSERT_EQ(vars_find_by_name(vars_globals, reinterpret_cast<const uint8_t *>("\x01g"), 0, &entry, nullptr), 0);
        EXPECT_EQ(vars_globals->entries[entry].value, r.stored);
        script_idle_reset();
        runt_clear_pending_error();
    }
}

}  // namespace
