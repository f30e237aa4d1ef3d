// The stage view in whole engine runs, headless: the frames the scripts
// drive, the drawing frames they open, "nodraw", the camera statements and
// what 'RUNT' keeps of them, the set-point functions and a buffer-mode
// switch.
#include <cstring>

#include "engine_fixture.h"
#include "host/bytes.h"
#include "object_writer.h"
#include "sprite_writer.h"
#include "platform/pdra_display.h"
#include "platform/pdra_draw.h"
#include "view/rave_internal.h"
#include "view/view_install.h"
#include "world/world_install.h"

namespace {

std::vector<std::string> g_brackets;
std::vector<uint8_t> g_runt;
std::vector<uint32_t> g_before, g_after;

// The stage's pixels in the stage window.
std::vector<uint32_t> window_pixels() {
    std::vector<uint32_t> out;
    void *at = nullptr;
    int32_t pitch = 0;
    if (!runt_stage_port || pdra_lock_pixels(runt_stage_port, &at, &pitch)) return out;
    host_surface *s = pdra_held_surface(runt_stage_port);
    const int bytes = host_pixel_bytes(s->format);
    for (int y = 0; y < runt_state.height; ++y)
        for (int x = 0; x < runt_state.width; ++x) {
            uint32_t v = 0;
            std::memcpy(&v, static_cast<uint8_t *>(at) + static_cast<ptrdiff_t>(y) * pitch + x * bytes,
                        static_cast<size_t>(bytes));
            out.push_back(v);
        }
    pdra_unlock_pixels(runt_stage_port, at);
    return out;
}

class StageViewRun : public Engine {
  protected:
    RaveFrameBracket saved{};
    void SetUp() override {
        Engine::SetUp();
        main_install_subsystems();
        view_install_services();
        world_install_services();
        g_brackets.clear();
        g_runt.clear();
        saved = rave_frame_bracket;
        rave_frame_bracket = {[](int32_t keep) {
                                  g_brackets.push_back("begin(" + std::to_string(keep) + ")");
                                  pwin_begin_frame(keep);
                              },
                              [] {
                                  g_brackets.push_back("end");
                                  pwin_end_frame();
                              },
                              pwin_double_buffer_state};
        // message("mark") notes the drawing frames so far and the 'RUNT' bytes.
        coma_message_hook = [](const uint8_t *text) {
            const std::string t(reinterpret_cast<const char *>(text + 1), text[0]);
            g_messages.push_back(t);
            if (t == "mark") {
                g_brackets.push_back("mark");
                g_runt.assign(612, 0);
                runt_state_to_bytes(&runt_state, g_runt.data());
            }
        };
    }
    void TearDown() override {
        rave_frame_bracket = saved;
        Engine::TearDown();
    }
};

TEST_F(StageViewRun, FramesCountAndTheFirstRedrawsAll) {
    post_open(boot_file("frames.boot",
                        "code boot()\n"
                        "forceupdate()\n"
                        "message(\"mark\")\n"
                        "message(numtostring(frame()))\n"
                        "forceupdate()\n"
                        "forceupdate()\n"
                        "message(numtostring(frame()))\n"
                        "forceupdate()\n"
                        "message(\"mark\")\n"
                        "endcode\n"));
    run();
    ASSERT_GE(g_messages.size(), 4u);
    EXPECT_EQ(std::stoi(g_messages[2]) - std::stoi(g_messages[1]), 2);
    // Opening the boot file asks for a whole redraw: the first frame opens
    // its drawing frame without copying the shown page; the next ones have
    // nothing to redraw and open none.
    const std::vector<std::string> expect{"begin(1)", "end", "mark", "mark"};
    EXPECT_EQ(g_brackets, expect);
}

TEST_F(StageViewRun, NodrawLeavesTheWindowAndTheStatementGoesOn) {
    static StageViewServices real;
    real = rave_services;
    rave_services.run_transition = [](Rect r, int16_t steps, int16_t effect) -> ResultCode {
        g_before = window_pixels();
        const ResultCode e = real.run_transition(r, steps, effect);
        g_after = window_pixels();
        g_messages.push_back("transition " + std::to_string(e));
        return e;
    };
    post_open(boot_file("nodraw.boot",
                        "code boot()\n"
                        "forceupdate()\n"
                        "drawstring(\"Hello\", makepoint(10, 30), \"Arial\", 16)\n"
                        "visualeffect(nodraw, 3)\n"
                        "message(\"after\")\n"
                        "endcode\n"));
    run();
    ASSERT_EQ(g_messages.size(), 2u);
    EXPECT_EQ(g_messages[0], "transition 1");   // the stage view's answer for nodraw
    EXPECT_EQ(g_messages[1], "after");          // is not the statement's
    ASSERT_FALSE(g_before.empty());
    EXPECT_EQ(g_before, g_after);
}

// camerahi and cameraxyz land in the camera 'RUNT' keeps at 540.
TEST_F(StageViewRun, CameraStatementsLandInTheRecord) {
    post_open(boot_file("camera.boot",
                        "code boot()\n"
                        "camerahi(250)\n"
                        "cameraxyz(10, -20, 30)\n"
                        "message(\"mark\")\n"
                        "message(numtostring(setdepth(makepoint(5, 5))))\n"
                        "message(numtostring(setcolor(makepoint(5, 5))))\n"
                        "endcode\n"));
    run();
    ASSERT_EQ(g_runt.size(), 612u);
    std::vector<int32_t> words;
    for (int at = 540; at < 612; at += 4) words.push_back(le_load_i32(&g_runt[static_cast<size_t>(at)]));
    // eye advance, far distance, camera height, further; centre (v, h)
    // packed; the eye; the camera placement and its field of view.
    const std::vector<int32_t> expect{0,  200000, 250, 0, 240 | (320 << 16), 0, 0, 0, 10, -20, 30,
                                      0,  0,      0,   10, -20,              30, 0x400000};
    EXPECT_EQ(words, expect);
    // No set is open: both point functions answer 0.
    EXPECT_EQ(g_messages, (std::vector<std::string>{"mark", "0", "0"}));
}

// A buffer-mode switch makes the surfaces anew: the next frame redraws all.
TEST_F(StageViewRun, AfterABufferModeSwitchAFrameRedrawsAll) {
    post_open(boot_file("buffer.boot",
                        "code boot()\n"
                        "forceupdate()\n"
                        "message(\"mark\")\n"
                        "doublebuffer(320, 240, 16)\n"
                        "forceupdate()\n"
                        "message(\"mark\")\n"
                        "doublebuffer(false)\n"
                        "endcode\n"));
    run();
    const auto second = std::find(g_brackets.begin(), g_brackets.end(), "mark");
    ASSERT_NE(second, g_brackets.end());
    const std::vector<std::string> after(second + 1, g_brackets.end());
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front(), "begin(1)");
    EXPECT_EQ(pwin_double_buffer_state(), 0);
}

// A shrunk sprite far out on the stage: a 256 x 256 opaque actor drawn 4 x 4
// (or 2 x 2) at stage points whose mapping into the sprite's own pixels
// passes 16 bits. Clicks through the stage window ask hittest and
// pointinactor at the click; both find the actor exactly where it is placed.
struct ShrunkCase {
    const char *place;   // statements that place the actor
    int v, h;            // the stage point clicked
    const char *answer;  // hittest's name / result() / pointinactor
};
const ShrunkCase k_shrunk[] = {
    {"actorscale(\"Big\", 16)\nactorxy(\"Big\", 100, 100)", 101, 101, "Big/actor/in"},
    {"actorscale(\"Big\", 16)\nactorxy(\"Big\", 600, 100)", 101, 601, "Big/actor/in"},
    {"actorscale(\"Big\", 16)\nactorxy(\"Big\", 600, 100)", 103, 603, "Big/actor/in"},
    {"actorscale(\"Big\", 16)\nactorxy(\"Big\", 600, 100)", 101, 604, "/none/out"},
    {"actorscale(\"Big\", 16)\nactorxy(\"Big\", 600, 100)", 99, 601, "/none/out"},
    {"actorscale(\"Big\", 8)\nactorxy(\"Big\", 620, 460)", 461, 621, "Big/actor/in"},
    {"actorscale(\"Big\", 8)\nactorxy(\"Big\", 620, 460)", 462, 621, "/none/out"},
};

void click_shrunk_cases() {
    for (size_t i = 0; i < std::size(k_shrunk); i++) {
        // Key i + 1 places the actor; the click then asks at the point.
        host_event k{};
        k.window = runt_stage_port->window;
        k.key = '1' + static_cast<int>(i);
        k.type = HOST_EVENT_KEY_DOWN;
        host_post_event(&k);
        k.type = HOST_EVENT_KEY_UP;
        host_post_event(&k);
        host_event e{};
        e.window = runt_stage_port->window;
        e.button = HOST_BUTTON_LEFT;
        e.x = k_shrunk[i].h - runt_state.offset_h;
        e.y = k_shrunk[i].v - runt_state.offset_v;
        e.type = HOST_EVENT_MOUSE_DOWN;
        host_post_event(&e);
        e.type = HOST_EVENT_MOUSE_UP;
        host_post_event(&e);
    }
}

TEST_F(StageViewRun, AShrunkActorFarOutIsHitWhereItIsDrawn) {
    SpritePicture big;
    big.width = big.height = 256;
    big.palette[1] = 0xC03020;
    big.index.assign(256 * 256, 1);
    big.opaque.assign(256 * 256, 1);
    std::vector<uint8_t> sprite;
    std::string error;
    ASSERT_TRUE(sprite_encode(big, &sprite, &error)) << error;
    ObjectFileSpec spec;
    spec.name = "Giants";
    std::vector<uint8_t> none;
    ASSERT_TRUE(title_compile("", &none, &error)) << error;
    spec.script = none;
    ObjectMemberSpec member;
    member.name = "Big";
    member.world_size = 100;
    member.script = none;
    ObjectAnimSpec stand;
    stand.name = "stand";
    stand.cels = {1};
    ObjectViewSpec view;
    view.sprite = sprite;
    view.bottom = 256;
    view.right = 256;
    stand.views.push_back(view);
    member.anims.push_back(stand);
    spec.members.push_back(member);
    std::vector<std::vector<uint8_t>> resources;
    ASSERT_TRUE(title_build_object_file(spec, &resources, &error)) << error;
    ASSERT_TRUE(title_write_star_file(dir / "giants.cast", fourcc("CAST"), fourcc("S5RT"), resources, &error))
        << error;

    std::string keys;
    for (size_t i = 0; i < std::size(k_shrunk); i++)
        keys += "if k = \"" + std::to_string(i + 1) + "\"\n" + k_shrunk[i].place + "\nendif\n";
    post_open(boot_file("giants.boot",
                        "code boot()\n"
                        "opencastfile(\"giants\")\n"
                        "actorvisible(\"Big\", true)\n"
                        "endcode\n"
                        "code keydown(k)\n" +
                            keys +
                            "forceupdate()\n"
                            "endcode\n"
                            "code mousedown(at)\n"
                            "local hit\n"
                            "local kind\n"
                            "hit = hittest(at)\n"
                            "kind = result()\n"
                            "if pointinactor(\"Big\", at)\n"
                            "message(hit @ \"/\" @ kind @ \"/in\")\n"
                            "else\n"
                            "message(hit @ \"/\" @ kind @ \"/out\")\n"
                            "endif\n"
                            "endcode\n"));
    static std::vector<std::string> answers;
    answers.clear();
    coma_message_hook = [](const uint8_t *text) { answers.emplace_back(reinterpret_cast<const char *>(text + 1), text[0]); };
    main_hooks.plugins_load = click_shrunk_cases;
    run("wait 500\n");
    ASSERT_EQ(answers.size(), std::size(k_shrunk));
    for (size_t i = 0; i < std::size(k_shrunk); i++) {
        const ShrunkCase &c = k_shrunk[i];
        EXPECT_EQ(answers[i], c.answer) << c.place << " at v " << c.v << ", h " << c.h;
    }
    EXPECT_TRUE(log_lines().empty()) << log_lines()[0];
}

} // namespace
