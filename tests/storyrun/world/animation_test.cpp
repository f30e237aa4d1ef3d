// Animation on the virtual clock, the end-of-animation messages, views for
// a heading, and the draw items the stage view receives (through the
// recorder's frame entry).
#include "host/bytes.h"
#include "runt_areas.h"
#include "world_fixture.h"

namespace {

// The handler puts the member's own name in its message, so one messages() string shows who ended
// and where that fell among the other messages.
const char k_anim_script[] = "code endanim()\nmessage(\"endanim \" @ me)\nendcode\n";

// Resources of a one-member file whose animation has n views: 0 header, 1
// container script, 2 member, 3 its script, 4 the animation, 5.. sprites.
constexpr ResourceId FIRST_SPRITE = 5;

class Animation : public World {
protected:
    // Writes a one-file cast or shop, opens it through the title's open() handler, and appends the
    // test's own handlers after that. The messages are cleared last, so expectations start from
    // the test's first send. A failed ASSERT here leaves this helper but not the calling test.
    void open_cast(std::vector<ObjectMemberSpec> members, const std::string &handlers, bool shop = false) {
        object_file(shop ? "c.shop" : "c.cast", cast("C", "", std::move(members), shop));
        title(std::string("code open()\n") + (shop ? "openshopfile" : "opencastfile") + "(\"c\")\nendcode\n" +
              handlers);
        ASSERT_EQ(send("open()"), 0);
        g_world_messages.clear();
    }
    // Looks the actor up by a length-prefixed name: one length byte, then the characters, so a
    // name may have at most 15 of them. The result is a copy. A test that changes a field must
    // hand the record to acto_write_back() for the change to count.
    ActorRecord actor(const char *name) {
        ActorRecord r;
        uint8_t p[16];
        p[0] = static_cast<uint8_t>(std::strlen(name));
        std::memcpy(p + 1, name, p[0]);
        EXPECT_EQ(acto_find_by_name(p, &r), 0) << name;
        return r;
    }
    // Picks the invalidated rectangles out of the recorder's call log, in call order. The function
    // name has 20 characters and the bracket is one more, so the text starts at 21, and 22 less
    // than the size drops the closing bracket too. "rave_invalidate_rect(50,100,60,120)" becomes
    // "50,100,60,120".
    std::vector<std::string> invalidations() const {
        std::vector<std::string> out;
        for (const std::string &c : rec.calls)
            if (c.rfind("rave_invalidate_rect", 0) == 0) out.push_back(c.substr(21, c.size() - 22));
        return out;
    }
};

// With no frame time given, the updates themselves move the pose and the clock plays no part.
// actororder with 2 reports the frame counted from 1, so frames 0, 1, 2 and 0 read 1, 2, 3 and 1.
TEST_F(Animation, AnUntimedPoseShowsOneFramePerUpdateAndLoops) {
    open_cast({world_member("A", "", {world_anim("walk", 3)})},
              "code f()\nforceupdate()\nmessage(actororder(\"A\", 2))\nendcode\n");
    for (int i = 0; i < 4; i++) ASSERT_EQ(send("f()"), 0);
    EXPECT_EQ(messages(), "1|2|3|1");
}

TEST_F(Animation, APlayOncePoseStopsOnItsLastFrameAndSendsOneEndanimAlsoHidden) {
    open_cast({world_member("A", k_anim_script, {world_anim("once", 3, 0, true)})},
              "code f()\nforceupdate()\nmessage(actororder(\"A\", 2))\nendcode\n");
    // Updates one to three show the three frames. The fourth finds nothing after the last one and
    // sends endanim during forceupdate(), hence before the 3 that f() reports itself. The fifth
    // proves that the end isn't sent again.
    for (int i = 0; i < 5; i++) ASSERT_EQ(send("f()"), 0);
    EXPECT_EQ(messages(), "1|2|3|endanim A|3|3");
    EXPECT_EQ(actor("A").visible, 0);  // hidden all along
}

TEST_F(Animation, ATimedPoseKeepsToTheClock) {
    open_cast({world_member("A", "", {world_anim("run", 4, 10)})},
              "code f()\nforceupdate()\nmessage(actororder(\"A\", 2))\nendcode\n");
    ASSERT_EQ(send("f()"), 0);  // starts now
    // At 10 ticks a frame, 25 ticks are two whole frames, so frame 2 shows. The next 20 make 45 in
    // total, four whole frames, which wraps the four-frame pose back to frame 0.
    wait_ticks(25);
    ASSERT_EQ(send("f()"), 0);
    wait_ticks(20);
    ASSERT_EQ(send("f()"), 0);
    EXPECT_EQ(messages(), "1|3|1");  // frames 0, 2 and 0
}

TEST_F(Animation, ATimedPlayOncePoseEndsOnTime) {
    open_cast({world_member("A", k_anim_script, {world_anim("stand", 1), world_anim("wave", 5, 6, true)})},
              "code w()\nactorpose(\"A\", \"wave\")\nendcode\n"
              "code f()\nforceupdate()\nmessage(actororder(\"A\", 2))\nendcode\n");
    ASSERT_EQ(send("w()"), 0);
    ASSERT_EQ(send("f()"), 0);
    // Four frames of 6 ticks have passed, which brings up the fifth and last one. The end isn't
    // reported along with it: the following update sends endanim, with no further wait in between.
    wait_ticks(24);
    ASSERT_EQ(send("f()"), 0);
    ASSERT_EQ(send("f()"), 0);
    EXPECT_EQ(messages(), "1|5|endanim A|5");
}

// Both members carry the endanim script, so an end wrongly sent by the looping pose would show up
// in the messages. The first update ends neither; the play-once pose ends on the second, and its
// frame stays 0.
TEST_F(Animation, APoseOfNoFramesStaysOnFrameZeroAndAPlayOnceOneEndsAtOnce) {
    ObjectAnimSpec none = world_anim("none", 0, 10);
    ObjectAnimSpec once = world_anim("once", 0, 0, true);
    open_cast({world_member("A", k_anim_script, {none}), world_member("B", k_anim_script, {once})},
              "code f()\nforceupdate()\nmessage(actororder(\"A\", 2))\nendcode\n");
    wait_ticks(5);
    ASSERT_EQ(send("f()"), 0);
    wait_ticks(30);
    ASSERT_EQ(send("f()"), 0);
    EXPECT_EQ(messages(), "1|endanim B|1");
    EXPECT_EQ(actor("B").frame, 0);
}

// The shop is opened before the cast, so the expected order can't come from the order of opening.
// One-frame poses show on the first f() and end on the second.
TEST_F(Animation, ActorsEndBeforePropsEachInTableOrder) {
    object_file("c.cast", cast("C", "", {world_member("A1", k_anim_script, {world_anim("o", 1, 0, true)}),
                                         world_member("A2", k_anim_script, {world_anim("o", 1, 0, true)})}));
    object_file("s.shop", cast("S", "", {world_member("P1", k_anim_script, {world_anim("o", 1, 0, true)})}, true));
    title("code open()\nopenshopfile(\"s\")\nopencastfile(\"c\")\nendcode\ncode f()\nforceupdate()\nendcode\n");
    ASSERT_EQ(send("open()"), 0);
    ASSERT_EQ(send("f()"), 0);
    ASSERT_EQ(send("f()"), 0);
    EXPECT_EQ(messages(), "endanim A1|endanim A2|endanim P1");
}

TEST_F(Animation, TheEarlierViewWinsATieAndSharedViewsAreUsed) {
    ObjectAnimSpec two;
    two.name = "two";
    two.cels = {1};
    // The two views face opposite ways, half a turn (0x800000) apart. The heading 4194304 in f()
    // is 0x400000, a quarter turn from both, so the tie must go to the first. The heading 8388608
    // in g() is 0x800000 and matches the second exactly.
    two.views = {world_view(0, 0, 10, 20), world_view(0, 0x800000, 10, 20)};
    ObjectAnimSpec shared;
    shared.name = "shared";
    shared.cels = {1};
    // This is the index of the pose whose views are borrowed, so "two" must stay first in the
    // member's list.
    shared.shared_views = 0;
    open_cast({world_member("A", "", {two, shared})},
              "code f()\nactorvisible(\"A\", true)\nactorhead(\"A\", 4194304)\nforceupdate()\nendcode\n"
              "code g()\nactorpose(\"A\", \"shared\")\nactorhead(\"A\", 8388608)\nforceupdate()\nendcode\n");
    ASSERT_EQ(send("f()"), 0);
    ASSERT_EQ(rec.items.size(), 1u);
    EXPECT_EQ(rec.items[0].sprite, FIRST_SPRITE);
    ASSERT_EQ(send("g()"), 0);
    ASSERT_EQ(rec.items.size(), 1u);
    EXPECT_EQ(rec.items[0].sprite, FIRST_SPRITE + 1);  // the shared pose's own table is empty
}

struct Item2D {
    const char *set;  // statements after the actor is made visible at h 100, v 50
    int16_t top, left, bottom, right;
    // The size is that of the whole scaled sprite, not of the clipped rectangle, and a negative
    // value marks the mirrored direction.
    int16_t height, width;
};

// A sprite of 10 x 20 with its hot spot at v 2, h 4, at h 100, v 50.
TEST_F(Animation, TwoDItemsFlipScaleSnapAndClip) {
    // The hot spot lands on the actor's place: top 50 - 2 = 48, left 100 - 4 = 96. Mirrored
    // sideways it counts from the other edge, so left is 100 - (20 - 4) = 84. Scale 1000 is full
    // size, and at 2000 the hot spot doubles to 4 and 8, giving 46 and 92. Clipping to 480 by 640
    // cuts the rectangle and leaves the size alone, which itself stops at 4096.
    const Item2D cases[] = {
        {"", 48, 96, 58, 116, 10, 20},
        {"actorflip(\"A\", 1)", 48, 84, 58, 104, 10, -20},
        {"actorflip(\"A\", 2)", 42, 96, 52, 116, -10, 20},
        {"actorscale(\"A\", 2000)", 46, 92, 66, 132, 20, 40},
        {"actorscale(\"A\", 500)", 49, 98, 54, 108, 5, 10},
        {"actorxy(\"A\", 0, 0)", 0, 0, 8, 16, 10, 20},
        {"actorxy(\"A\", 630, 475)", 473, 626, 480, 640, 10, 20},
        {"actorsnap(\"A\", true)", 58, 116, 68, 136, 10, 20},
        {"actorscale(\"A\", 10000000)\nactorxy(\"A\", 0, 0)", 0, 0, 480, 640, 4096, 4096},
    };
    for (const Item2D &c : cases) {
        // Every case builds its own cast and title, so a flip or scale from one can't carry over
        // into the next.
        close_title();
        ObjectAnimSpec a = world_anim("s", 1);
        a.views[0].hot_v = 2;
        a.views[0].hot_h = 4;
        // A shift of 10 down and 20 across stands in for the ground projection. It is installed
        // for all cases, so the unshifted rectangles also prove that an actor that isn't snapped
        // keeps its plain coordinates.
        world_scene.flat_point_to_screen = [](Point *p) {
            p->v = static_cast<int16_t>(p->v + 10);
            p->h = static_cast<int16_t>(p->h + 20);
        };
        open_cast({world_member("A", "", {a})}, std::string("code f()\nactorvisible(\"A\", true)\nactorxy(\"A\", 100, 50)\n") +
                                                    c.set + "\nforceupdate()\nendcode\n");
        ASSERT_EQ(send("f()"), 0) << c.set;
        ASSERT_EQ(rec.items.size(), 1u) << c.set;
        const DrawItem &i = rec.items[0];
        EXPECT_EQ(i.screen.top, c.top) << c.set;
        EXPECT_EQ(i.screen.left, c.left) << c.set;
        EXPECT_EQ(i.screen.bottom, c.bottom) << c.set;
        EXPECT_EQ(i.screen.right, c.right) << c.set;
        EXPECT_EQ(i.size_height, c.height) << c.set;
        EXPECT_EQ(i.size_width, c.width) << c.set;
        EXPECT_EQ(i.on_set, 0);
        EXPECT_EQ(i.true_3d, 0);
        EXPECT_EQ(i.distance, -1) << "the order of a 2D actor";
        EXPECT_EQ(i.ink, 8);
        EXPECT_EQ(i.identity, actor("A").identity);
    }
}

TEST_F(Animation, OnlyChangesAreInvalidatedAndLeavingTheScreenOnce) {
    open_cast({world_member("A")}, "code f()\nactorvisible(\"A\", true)\nactorxy(\"A\", 100, 50)\nforceupdate()\nendcode\n"
                                   "code g()\nforceupdate()\nendcode\n"
                                   "code m()\nactorxy(\"A\", 200, 50)\nforceupdate()\nendcode\n"
                                   "code away()\nactorxy(\"A\", 2000, 50)\nforceupdate()\nendcode\n");
    ASSERT_EQ(send("f()"), 0);
    ASSERT_EQ(rec.items.size(), 1u);
    EXPECT_EQ(rec.items[0].changed, 1);
    EXPECT_EQ(joined(invalidations()), "50,100,60,120");
    // The frame is drawn before the next update, so g() starts from a picture already on the stage
    // and has nothing to report as changed.
    draw_items();
    rec.calls.clear();
    ASSERT_EQ(send("g()"), 0);
    ASSERT_EQ(rec.items.size(), 1u);  // still in the list, with no redraw
    EXPECT_EQ(rec.items[0].changed, 0);
    EXPECT_TRUE(invalidations().empty());
    rec.calls.clear();
    ASSERT_EQ(send("m()"), 0);
    // A move spoils two places: the old rectangle, to uncover what was behind the actor, and then
    // the new one.
    EXPECT_EQ(joined(invalidations()), "50,100,60,120|50,200,60,220");
    draw_items();
    rec.calls.clear();
    ASSERT_EQ(send("away()"), 0);
    EXPECT_TRUE(rec.items.empty());
    // At h 2000 the actor is off the 640-wide screen, so the old rectangle is all there is to
    // invalidate. last_sprite goes to 0 with it, and the g() below checks that the uncovering
    // isn't repeated.
    EXPECT_EQ(joined(invalidations()), "50,200,60,220");
    EXPECT_EQ(actor("A").last_sprite, 0);
    rec.calls.clear();
    ASSERT_EQ(send("g()"), 0);
    EXPECT_TRUE(invalidations().empty());
}

TEST_F(Animation, AViewWithAnEmptyRectIsNotDrawn) {
    ObjectAnimSpec a = world_anim("flat", 1);
    // This takes away the view's height. The actor is made visible in f(), so being hidden can't
    // explain the empty list.
    a.views[0].bottom = 0;
    open_cast({world_member("A", "", {a})}, "code f()\nactorvisible(\"A\", true)\nforceupdate()\nendcode\n");
    ASSERT_EQ(send("f()"), 0);
    EXPECT_TRUE(rec.items.empty());
}

class Animation3D : public Animation {
protected:
    // Reads the current set record, changes the open and visible flags and the name, and puts it
    // back, so its other fields are kept. The name is length-prefixed in 16 bytes, which allows 15
    // characters.
    void open_set(const char *name, bool visible = true) {
        SetRecord set;
        runt_get_set(&set);
        set.open = 1;
        set.visible = visible ? 1 : 0;
        std::memset(set.name, 0, 16);
        set.name[0] = static_cast<uint8_t>(std::strlen(name));
        std::memcpy(set.name + 1, name, set.name[0]);
        runt_put_set(&set);
    }
    // Places actor A in the set "Garden" and fixes what the recorder answers for its projection.
    // Distance 1000 and depth 900 differ on purpose, so a test can tell which of them a result
    // came from. It opens no set; tests do that with open_set().
    void three_d(const std::string &more = "") {
        ObjectMemberSpec m = world_member("A");
        m.set = "Garden";
        open_cast({m}, "code f()\nactorvisible(\"A\", true)\nactoris3d(\"A\", true)\n" + more +
                           "\nforceupdate()\nendcode\ncode d()\nmessage(actordist(\"A\"))\nendcode\n");
        rec.projected = Point{200, 300};
        rec.distance = 1000;
        rec.depth = 900;
        rec.screen_height = 40;
        rec.screen_width = 80;
    }
};

TEST_F(Animation3D, TheSetNameDecidesWhetherA3DActorIsDrawn) {
    three_d();
    ASSERT_EQ(send("f()"), 0);
    EXPECT_TRUE(rec.items.empty()) << "no set open: only an empty set name is drawn";
    // The lower-case name still matches the actor's "Garden", so set names are compared without
    // regard to case.
    open_set("garden");
    ASSERT_EQ(send("f()"), 0);
    ASSERT_EQ(rec.items.size(), 1u);
    const DrawItem &i = rec.items[0];
    EXPECT_EQ(i.on_set, 1);
    EXPECT_EQ(i.distance, 1000);
    EXPECT_EQ(i.depth, 900);
    EXPECT_EQ(i.size_height, 40);
    EXPECT_EQ(i.size_width, 80);
    EXPECT_EQ(i.screen.top, 200);
    EXPECT_EQ(i.screen.left, 300);
    EXPECT_EQ(i.low_depth, 900);
    EXPECT_EQ(actor("A").order, 1000);
    open_set("Other");
    ASSERT_EQ(send("f()"), 0);
    EXPECT_TRUE(rec.items.empty());
    open_set("Garden", false);
    ASSERT_EQ(send("f()"), 0);
    EXPECT_TRUE(rec.items.empty()) << "a hidden set shows no actor";
}

TEST_F(Animation3D, FarClipUsesDistanceLessZclipAndCullingOnlyWithCheck) {
    three_d();
    open_set("Garden");
    // The far distance itself already counts as too far. actordist still answers for the actor
    // that the frame leaves out.
    rec.distance = RAVE_FAR_DISTANCE;
    ASSERT_EQ(send("f()"), 0);
    EXPECT_TRUE(rec.items.empty());
    rec.calls.clear();
    ASSERT_EQ(send("d()"), 0);
    EXPECT_EQ(messages(), "32000");
    // Its radius brings it back inside the far distance.
    g_world_messages.clear();
    ActorRecord a = actor("A");
    // One unit is enough: the distance less zclip is now just below the limit, and the actor is
    // drawn again.
    a.zclip = 1;
    acto_write_back(&a);
    ASSERT_EQ(send("f()"), 0);
    EXPECT_EQ(rec.items.size(), 1u);
    // Wholly behind the background: dropped from the frame, but actordist
    // (no check) still measures it.
    rec.distance = 1000;
    // A background at 800 is nearer than the actor's depth of 900 and its distance of 1000, even
    // after taking off the zclip of 1.
    rec.farthest = 800;
    ASSERT_EQ(send("f()"), 0);
    EXPECT_TRUE(rec.items.empty());
    ASSERT_EQ(send("d()"), 0);
    EXPECT_EQ(messages(), "1000");
}

TEST_F(Animation3D, TheOrderIsNegatedBehindTheCameraAndTrue3DUsesTheQuadBounds) {
    three_d();
    open_set("Garden");
    // A negative depth means behind the camera. The distance stays 1000 and the sign goes into the
    // order, giving -1000.
    rec.depth = -5;
    ASSERT_EQ(send("f()"), 0);
    EXPECT_EQ(actor("A").order, -1000);
    ActorRecord a = actor("A");
    a.istrue3d = 1;
    a.flip = 1;
    acto_write_back(&a);
    // For a true 3D actor the answer about the placed quad decides: with 0 it is left out, with 1
    // it is listed. The sprite size stays 10 by 20 without a sign, although the actor is flipped.
    rec.on_screen = 0;
    ASSERT_EQ(send("f()"), 0);
    EXPECT_TRUE(rec.items.empty());
    rec.on_screen = 1;
    ASSERT_EQ(send("f()"), 0);
    ASSERT_EQ(rec.items.size(), 1u);
    EXPECT_EQ(rec.items[0].true_3d, 1);
    EXPECT_EQ(rec.items[0].sprite_height, 10);
    EXPECT_EQ(rec.items[0].sprite_width, 20);
    EXPECT_NE(rec.joined().find("spri3d_place_object"), std::string::npos) << rec.joined();
}

// Actors and props of one frame share the draw list: 199 items fit.
TEST_F(Animation, TheDrawListTakes150ActorsAnd49Props) {
    // In this style the death test runs in a freshly started copy of the test program, which
    // repeats the test from its beginning, make(49) included, before it reaches the failing send.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Builds a cast of 150 actors and a shop with the given number of props, then a title whose
    // f() opens both, shows them all and updates. Closing the title first lets the second call
    // replace the first one's files.
    auto make = [&](int props) {
        std::vector<ObjectMemberSpec> actors, shop;
        for (int i = 0; i < 150; i++) actors.push_back(world_member("a" + std::to_string(i)));
        for (int i = 0; i < props; i++) shop.push_back(world_member("p" + std::to_string(i)));
        object_file("c.cast", cast("C", "", actors));
        object_file("s.shop", cast("S", "", shop, true));
        close_title();
        title("code f()\nopencastfile(\"c\")\nopenshopfile(\"s\")\nactorhide(\"all\", false)\nprophide(\"all\", false)\n"
              "forceupdate()\nendcode\n");
    };
    make(49);
    ASSERT_EQ(send("f()"), 0);
    EXPECT_EQ(rec.items.size(), 199u);
    EXPECT_EQ(rec.items[149].identity, actor("a149").identity);  // actors first
    // One prop more makes 200 items against room for 199. The program must exit with code 1 and
    // the error text instead of dropping an item.
    make(50);
    EXPECT_EXIT(send("f()"), ::testing::ExitedWithCode(1), "Logic error");
}

}  // namespace
