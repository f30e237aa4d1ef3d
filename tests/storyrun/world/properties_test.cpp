// The properties of actors and props, one table over both kinds: every
// edge of the setters and getters, the order of the checks, hide counts,
// contrast and brightness, light groups through the real colour nodes.
#include <regex>

#include "world_fixture.h"

namespace {

// A row becomes two handlers of one title: t runs body and must return error, then q runs after,
// whose messages joined with "|" must equal shown. Because q is sent even when t failed, a row can
// also pin down what a refused statement left behind.
struct PropertyCase {
    const char *body;   // {k} is "actor" or "prop", {a} "pose" or "view"
    ScriptError error;
    const char *after;  // then run as its own handler; its messages
    const char *shown;
    int only = -1;      // -1 both kinds, else OBJ_ACTORS or OBJ_PROPS
};

// Takes the text by value and rewrites the copy, so "{k}{a}(\"A\")" turns into actorpose("A") for
// actors and propview("A") for props. Running it again on its own result changes nothing, as no
// placeholder is left to match; some tests below do so before open_one does it once more.
std::string for_kind(std::string s, int k) {
    s = std::regex_replace(s, std::regex("\\{k\\}"), k == OBJ_ACTORS ? "actor" : "prop");
    return std::regex_replace(s, std::regex("\\{a\\}"), k == OBJ_ACTORS ? "pose" : "view");
}

// Gives the tests a fresh container and title of either kind through one helper, so that a table
// row or a loop over both kinds starts from the same state.
class Properties : public World {
protected:
    // A container of one member "A" with animations "stand" (1 frame) and
    // "walk" (3 frames, two views per cel), and the title that opens it.
    void open_one(int k, const std::string &handlers) {
        ObjectAnimSpec walk = world_anim("walk", 3);
        // 0x400000 is 4194304 in decimal, the number the table expects from order("A", 6) once
        // "walk" is chosen.
        walk.views.push_back(world_view(2, 0x400000, 10, 20));
        object_file(k == OBJ_ACTORS ? "c.cast" : "c.shop",
                    cast("C", "", {world_member("A", "", {world_anim("stand", 1), walk})}, k == OBJ_PROPS));
        // The tests call this helper repeatedly in one run, so the title of the previous round has
        // to go before the next one is built.
        close_title();
        // The handlers pass through for_kind together with the open handler, so callers may hand
        // in raw {k} text. The container is opened by open(), not by the title itself, which is
        // why open() is sent below before a test sends its own handlers.
        title(for_kind(std::string("code open()\n") + (k == OBJ_ACTORS ? "opencastfile" : "openshopfile") +
                           "(\"c\")\nendcode\n" + handlers,
                       k));
        // A failed ASSERT in a helper returns from the helper alone; the calling test goes on and
        // its own checks then fail too.
        ASSERT_EQ(send("open()"), 0);
        // Whatever opening reported is dropped, so messages() later holds the test's own output.
        g_world_messages.clear();
    }
};

TEST_F(Properties, SettersAndGettersOverBothKinds) {
    // Angles wrap modulo 2^24: -1 gives 16777215, 16777216 gives 0 and 16777217 gives 1. xy's
    // third part packs both coordinates, 10 * 65536 + 20 = 655380. Scale, contrast and brightness
    // clamp instead: -5 becomes 0, 200 becomes 128, 300 becomes 255. Where a body has two
    // statements and the second fails, the first one's effect stays, as with star "Gate". Rows
    // naming "Nobody" with a second mistake fix the order of the checks: the error code tells
    // which one was met first.
    const PropertyCase cases[] = {
        {"{k}head(\"A\", -1)", 0, "message({k}head(\"A\"))", "16777215"},
        {"{k}head(\"A\", 16777216)", 0, "message({k}head(\"A\"))", "0"},
        {"{k}pitch(\"A\", -2)\n{k}roll(\"A\", 16777217)", 0, "message({k}pitch(\"A\"))\nmessage({k}roll(\"A\"))",
         "16777214|1"},
        {"{k}xyz(\"A\", 1, 2, 3)", 0,
         "message({k}xyz(\"A\", 1))\nmessage({k}xyz(\"A\", 2))\nmessage({k}xyz(\"A\", 3))\nmessage({k}is3d(\"A\"))\n"
         "message({k}star(\"A\"))",
         "1|2|3|True|custom"},
        {"message({k}xyz(\"A\", 4))", SERR_BAD_ARGUMENT_TYPE, "", ""},
        {"{k}xy(\"A\", 10, 20)", 0,
         "message({k}xy(\"A\", 1))\nmessage({k}xy(\"A\", 2))\nmessage({k}xy(\"A\", 3))\nmessage({k}is3d(\"A\"))\n"
         "message({k}dist(\"A\"))",
         "10|20|655380|False|-1"},
        {"message({k}xy(\"A\", 0))", SERR_BAD_ARGUMENT_TYPE, "", ""},
        {"{k}dist(\"A\", -5)\n{k}xy(\"A\", 1, 1)", 0, "message({k}dist(\"A\"))", "-5"},
        {"{k}dist(\"A\", 5)", 0, "message({k}dist(\"A\"))", "-1"},
        {"{k}is3d(\"A\", true)\n{k}set(\"A\", \"Elsewhere\")", 0, "message({k}dist(\"A\"))", "32000"},
        {"{k}set(\"A\", \"0123456789abcdef\")", SERR_STRING_TOO_LONG, "message({k}set(\"A\"))", ""},
        {"{k}star(\"A\", \"Gate\")\n{k}star(\"A\", \"0123456789abcdef\")", SERR_STRING_TOO_LONG,
         "message({k}star(\"A\"))\nmessage({k}is3d(\"A\"))", "Gate|True"},
        {"{k}{a}(\"A\", \"WALK\")", 0, "message({k}{a}(\"A\"))\nmessage({k}order(\"A\", 1))", "WALK|3"},
        {"{k}{a}(\"A\", \"run\")", SERR_NO_OBJECT, "message({k}{a}(\"A\"))", "stand"},
        {"{k}{a}(\"A\", \"walk\")", 0,
         "message({k}order(\"A\", 0))\nmessage({k}order(\"A\", 2))\nmessage({k}order(\"A\", 3))\n"
         "message({k}order(\"A\", 4))\nmessage({k}order(\"A\", 5))\nmessage({k}order(\"A\", 6))\n"
         "message({k}order(\"A\", 7))",
         "0|1|1|3|1|4194304|4"},
        {"message({k}order(\"A\", 8))", SERR_NO_OBJECT, "", ""},
        {"message({k}order(\"Nobody\", 8))", SERR_NO_OBJECT, "", ""},
        {"{k}scale(\"A\", -5)", 0, "message({k}scale(\"A\"))", "0"},
        {"actorspeed(\"A\", 0)\nactorturn(\"A\", -3)", 0, "message(actorspeed(\"A\"))\nmessage(actorturn(\"A\"))",
         "1|1", OBJ_ACTORS},
        {"{k}owner(\"A\", \"Zed\")\n{k}value(\"A\", -9)\n{k}zclip(\"A\", 12)", 0,
         "message({k}owner(\"A\"))\nmessage({k}value(\"A\"))\nmessage({k}zclip(\"A\"))", "Zed|-9|12"},
        {"{k}isfacer(\"A\", false)\n{k}istrue3d(\"A\", true)\n{k}snap(\"A\", true)\n{k}flip(\"A\", 3)", 0,
         "message({k}isfacer(\"A\"))\nmessage({k}istrue3d(\"A\"))\nmessage({k}snap(\"A\"))\nmessage({k}flip(\"A\"))",
         "False|True|True|3"},
        {"{k}ink(\"A\", 0)", SERR_BAD_ARGUMENT_TYPE, "message({k}ink(\"A\"))", "8"},
        {"{k}ink(\"A\", 10)", SERR_BAD_ARGUMENT_TYPE, "message({k}ink(\"A\"))", "8"},
        {"{k}ink(\"A\", 9)", 0, "message({k}ink(\"A\"))", "9"},
        {"{k}ink(\"Nobody\", 0)", SERR_NO_OBJECT, "", ""},  // the find before the value
        {"{k}head(\"A\", \"x\")", SERR_BAD_ARGUMENT_TYPE, "", ""},
        {"{k}head(5, 1)", SERR_BAD_ARGUMENT_TYPE, "", ""},
        {"{k}visible(\"A\", 1)", SERR_BAD_ARGUMENT_TYPE, "", ""},
        {"{k}head(\"A\" 1)", SERR_EXPECTED_COMMA, "", ""},
        {"{k}contrast(\"A\", 200, -200, 0)", 0,
         "message({k}contrast(\"A\", 1))\nmessage({k}contrast(\"A\", 2))\nmessage({k}contrast(\"A\", 3))",
         "128|-128|0"},
        {"{k}brightness(\"A\", 300, -300, 5)", 0,
         "message({k}brightness(\"A\", 1))\nmessage({k}brightness(\"A\", 2))\nmessage({k}brightness(\"A\", 3))",
         "255|-255|5"},
        {"message({k}brightness(\"A\", 4))", SERR_NO_OBJECT, "", ""},
        {"message({k}brightness(\"Nobody\", \"x\"))", SERR_BAD_ARGUMENT_TYPE, "", ""},  // the type before the find
        {"{k}brightness(\"Nobody\", 1, 2, \"x\")", SERR_BAD_ARGUMENT_TYPE, "", ""},
        {"message({k}contrast(\"Nobody\", 0))", SERR_NO_OBJECT, "", ""},
        {"{k}litby(\"A\", \"Stage\")", 0, "message({k}litby(\"A\"))", "stage"},
        {"{k}litby(\"A\", \"sky\")", SERR_NO_OBJECT, "message({k}litby(\"A\"))", "default"},
    };
    for (int k : {OBJ_ACTORS, OBJ_PROPS}) {
        for (const PropertyCase &c : cases) {
            // The default -1 passes for both kinds; the speed and turn row is limited to actors,
            // since its text names actor statements outright.
            if (c.only >= 0 && c.only != k) continue;
            const std::string body = for_kind(c.body, k);
            // The container and title are rebuilt for each row, so a value set by one row cannot
            // leak into the next and defaults such as ink 8 or "stand" can be expected.
            open_one(k, "code t()\n" + body + "\nendcode\ncode q()\n" + for_kind(c.after, k) + "\nendcode\n");
            // The substituted body is streamed into the checks, as the row's text is what
            // identifies a failure inside this double loop.
            EXPECT_EQ(send("t()"), c.error) << body;
            // Rows whose body itself calls message() could leave output here; clearing it keeps
            // shown about q alone.
            g_world_messages.clear();
            // q has to succeed even after a refused t. A row with an empty after gives an empty
            // handler, which returns 0 and leaves shown as the empty string.
            EXPECT_EQ(send("q()"), 0) << body;
            EXPECT_EQ(messages(), c.shown) << body;
        }
    }
}

// The gain is 128 minus the clamped contrast: 200 clamps to 128 and gives 0, -200 clamps to -128
// and gives 256, and 0 gives the neutral 128.
TEST_F(Properties, ContrastBecomesGainsOfTheObjectsOwnNode) {
    for (int k : {OBJ_ACTORS, OBJ_PROPS}) {
        open_one(k, "code t()\n{k}contrast(\"A\", 200, -200, 0)\nendcode\n");
        ASSERT_EQ(send("t()"), 0);
        ObjectRecord r;
        // The name is a Pascal string, length byte first. The literal is split in two because
        // "\x01A" would be read as the single character 0x1A.
        ASSERT_EQ(obj_find_by_name(&obj_kinds[k], reinterpret_cast<const uint8_t *>("\x01" "A"), &r), 0);
        EXPECT_EQ(r.transform.gain_red, 0);
        EXPECT_EQ(r.transform.gain_green, 256);
        EXPECT_EQ(r.transform.gain_blue, 128);
    }
}

// Hide counts: an actor's visible setter overrides the count, a prop's
// keeps a count below 0 when set to false.
TEST_F(Properties, HideCountsOfActorsAndProps) {
    // Starting from visible(true) the count goes 1, 0, -1, so the first message is False for both
    // kinds. The kinds part at visible(false): the actor's count is set to 0 and the following
    // hide(false) lifts it to 1, while the prop's stays at -1 and is lifted to 0, which still
    // reads as False.
    const char *steps = "{k}visible(\"A\", true)\n{k}hide(\"A\", true)\n{k}hide(\"A\", true)\nmessage({k}visible(\"A\"))\n"
                        "{k}visible(\"A\", false)\n{k}hide(\"A\", false)\nmessage({k}visible(\"A\"))\n";
    open_one(OBJ_ACTORS, for_kind(std::string("code t()\n") + steps + "endcode\n", OBJ_ACTORS));
    ASSERT_EQ(send("t()"), 0);
    EXPECT_EQ(messages(), "False|True");  // 0 after the setter, 1 after one hide false
    open_one(OBJ_PROPS, for_kind(std::string("code t()\n") + steps + "endcode\n", OBJ_PROPS));
    ASSERT_EQ(send("t()"), 0);
    EXPECT_EQ(messages(), "False|False");  // -1 stays -1, one hide false brings it to 0
    PropRecord p;
    // The getter would answer False for 0 and for -1 alike, so the record is read to tell the two
    // apart.
    ASSERT_EQ(prop_find_by_name(reinterpret_cast<const uint8_t *>("\x01" "A"), &p), 0);
    EXPECT_EQ(p.visible, 0);

    // The count does not rise above 1: it goes 1, 0, 1, and the second hide(false) leaves it at 1.
    // The getter shows True either way, hence the look at the record.
    open_one(OBJ_ACTORS, "code t()\nactorvisible(\"A\", true)\nactorhide(\"A\", true)\nactorhide(\"A\", false)\n"
                         "actorhide(\"A\", false)\nmessage(actorvisible(\"A\"))\nendcode\n");
    ASSERT_EQ(send("t()"), 0);
    ActorRecord a;
    ASSERT_EQ(acto_find_by_name(reinterpret_cast<const uint8_t *>("\x01" "A"), &a), 0);
    EXPECT_EQ(a.visible, 1);
}

TEST_F(Properties, HideAllChangesEveryActorUnlessOneIsNamedAll) {
    object_file("c.cast", cast("C", "", {world_member("A"), world_member("B")}));
    // The expected error belongs to the last statement. The hide of "ALL" before it has already
    // taken effect, as both counts read -1 afterwards, and it shows that the word is matched
    // without regard to case.
    ASSERT_EQ(run("opencastfile(\"c\")\nactorhide(\"ALL\", true)\nactorhide(\"Nobody\", true)"),
              SERR_NO_OBJECT);
    ActorRecord r;
    obj_get(&obj_kinds[OBJ_ACTORS], 0, &r);
    EXPECT_EQ(r.visible, -1);
    obj_get(&obj_kinds[OBJ_ACTORS], 1, &r);
    EXPECT_EQ(r.visible, -1);
    // With a member really called "all" the name wins over the group meaning: that actor drops to
    // -1 and "B" keeps its starting 0.
    object_file("d.cast", cast("D", "", {world_member("all"), world_member("B")}));
    // Closing the title first lets the second cast's members take indexes 0 and 1, which the
    // checks below read.
    close_title();
    ASSERT_EQ(run("opencastfile(\"d\")\nactorhide(\"all\", true)"), 0);
    obj_get(&obj_kinds[OBJ_ACTORS], 0, &r);
    EXPECT_EQ(r.visible, -1);
    obj_get(&obj_kinds[OBJ_ACTORS], 1, &r);
    EXPECT_EQ(r.visible, 0);
}

// litby re-parents the object's node through the colour transforms: its
// composed transform follows the stage group's, and no longer once it is
// lit by the screen.
TEST_F(Properties, LitByMakesTheGroupsNodeTheParent) {
    for (int k : {OBJ_ACTORS, OBJ_PROPS}) {
        // "SCREEN" in capitals must be accepted as well, so the group name is matched without
        // regard to case.
        open_one(k, "code stage()\n{k}litby(\"A\", \"stage\")\nendcode\ncode screen()\n{k}litby(\"A\", \"SCREEN\")\n"
                    "endcode\n");
        // An offset of 50 on an otherwise neutral transform is easy to recognise: if the object's
        // node composes to 50 it must have passed through the stage node.
        ColorTransform stage = GLUT_IDENTITY;
        stage.offset_red = 50;
        glut_set_transform(runt_state.stage_node, &stage);
        ObjectRecord r;
        // The zeroed palette and the table merely satisfy glut_apply; the colours are not looked
        // at, just the composed transform read after the call.
        uint32_t palette[256] = {}, table[256];
        ASSERT_EQ(send("stage()"), 0);
        ASSERT_EQ(obj_find_by_name(&obj_kinds[k], reinterpret_cast<const uint8_t *>("\x01" "A"), &r), 0);
        EXPECT_EQ(r.light_group, LIGHT_STAGE);
        glut_apply(palette, r.node, GLUT_FORMAT_32, table);
        EXPECT_EQ(glut_composed(r.node).offset_red, 50);
        // The record is not fetched again after this send. r.node still names the object's node
        // because litby changes the node's parent and keeps the node, so the same handle now
        // composes to offset 0.
        ASSERT_EQ(send("screen()"), 0);
        glut_apply(palette, r.node, GLUT_FORMAT_32, table);
        EXPECT_EQ(glut_composed(r.node).offset_red, 0);
    }
}

}  // namespace
