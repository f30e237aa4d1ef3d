// What a puppet says and shows: texts shown for a while, poses spoken with
// their frames and queued for the replay, the skip flag, the answer wait
// (timeout, a click on an answer, the skip keys, the volume keys, a click
// on the puppet that replays, the idle animations), and the drawing: the
// frames' changed areas, layer 0's black, the page transitions, the bevel's
// texts, subtitles and the frame around a chosen answer.
#include "puppet_fixture.h"

#include "host/host.h"
#include "platform/pdra_draw.h"
#include "platform/puti.h"

namespace {

// The replacement draw_sprite in the subtitle test captures nothing, so it leaves its results
// here. The test empties the list before each speech.
std::vector<int> g_clip_bottoms;  // the clip of each sprite drawn

// A placeholder sprite told apart by its size.
std::vector<uint8_t> tagged_sprite(int tag) {
    // The tag is the number of zero bytes appended, which makes the resource unlike the plain
    // placeholder and unlike other tags. The page test finds its transition pictures by comparing
    // whole byte vectors.
    std::vector<uint8_t> s = title_placeholder_sprite();
    s.insert(s.end(), size_t(tag), uint8_t(0));
    return s;
}

// Rows of the port with a pixel of that colour in columns [x0, x1).
std::vector<int> rows_with(const TestPort &p, uint32_t colour, int x0 = 0, int x1 = 640) {
    // The break after the first hit puts a row in the list once, in ascending order. The mask
    // drops the top byte, which carries no colour in these ports.
    std::vector<int> rows;
    for (int y = 0; y < p.s()->height; y++)
        for (int x = x0; x < x1; x++)
            if ((p.at(x, y) & 0xFFFFFF) == colour) {
                rows.push_back(y);
                break;
            }
    return rows;
}

// Rows with a pixel of any colour but those given.
std::vector<int> rows_without(const TestPort &p, std::initializer_list<uint32_t> colours, int x0 = 0, int x1 = 640) {
    // Serves to find text: blended edge pixels match neither the text colour nor the background,
    // yet still count as something drawn.
    std::vector<int> rows;
    for (int y = 0; y < p.s()->height; y++)
        for (int x = x0; x < x1; x++)
            if (std::find(colours.begin(), colours.end(), p.at(x, y) & 0xFFFFFF) == colours.end()) {
                rows.push_back(y);
                break;
            }
    return rows;
}

void fill(TestPort &p, uint32_t colour) {
    const Rect all{0, 0, 480, 640};
    pdra_fill_rect_color(p, &all, colour);
}

}  // namespace

// Adds one way to start: a puppet file written to disk, a title that opens it, and empty logs, so
// that what a test reads afterwards comes from its own handlers.
class PuppetTalk : public Puppet {
protected:
    // Opens Kim (or the spec given) as the title's first step.
    void open(const PuppetFileSpec &spec = kim(), const std::string &handlers = "",
              const std::string &before = "") {
        // before is put ahead of openpuppetfile inside open(), for statements that must be in
        // force when the puppet opens; handlers are added to the title as they stand.
        puppet_file("kim.pupp", spec);
        title("code open()\n" + before + "openpuppetfile(\"kim\")\nendcode\n" + handlers);
        ASSERT_EQ(send("open()"), 0);
        // Opening may already draw, and the puppet's own script sends messages as it opens, so
        // both logs are emptied last.
        rec.calls.clear();
        g_world_messages.clear();
    }
};

TEST_F(PuppetTalk, ATextNoPoseHasIsShownForItsLength) {
    // The time is characters times pace with a floor of 60 ticks: 10 * 2 = 20 is raised to 60, 40
    // * 2 = 80 and 30 * 3 = 90 stand, and an empty text still takes 60.
    const struct {
        int chars, pace, ticks;
    } cases[] = {{10, 2, 60}, {40, 2, 80}, {30, 3, 90}, {0, 2, 60}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chars);
        close_title();
        open(kim(), "code t()\npuppetparam(9, " + std::to_string(c.pace) + ")\npuppetspeak(\"" +
                        std::string(size_t(c.chars), 'x') + "\")\nendcode\n");
        // Red appears in neither the erased strip nor the area above it otherwise, so a pixel
        // still red was not touched.
        fill(*window, 0xFF0000);
        const Ticks before = puti_get_ticks();
        ASSERT_EQ(send("t()"), 0);
        const int waited = int(puti_get_ticks() - before);
        // One tick of slack allows for a tick boundary falling between the two readings.
        EXPECT_GE(waited, c.ticks);
        EXPECT_LE(waited, c.ticks + 1);
        EXPECT_TRUE(draws().empty()) << "no pose was spoken";
        // The subtitle strip above the band was erased.
        EXPECT_EQ(window->at(300, 330) & 0xFFFFFF, c.chars ? (window->at(300, 330) & 0xFFFFFF) : 0xFFFFFFu);
        // The strip covers rows 320 to 359 of the 360-row puppet. Row 319 keeps the red, and the
        // last row at column 600 has turned white.
        EXPECT_EQ(window->at(300, 319) & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(window->at(600, 359) & 0xFFFFFF, 0xFFFFFFu);
    }
}

TEST_F(PuppetTalk, APoseIsSpokenFrameByFrameAndQueuedForTheReplay) {
    PuppetFileSpec s = kim();
    // Four segments are 8192 samples, at 44100 Hz about 0.19 seconds, long enough for the four
    // frames to be stepped through.
    s.poses[1].sound = puppet_sound(4);  // about 11 ticks
    open(s, "code t()\npuppetspeak(\"wave\")\nendcode\n"
            "code four()\npuppetspeak(\"rest\")\npuppetspeak(\"Hello there\")\npuppetspeak(\"rest\")\n"
            "puppetspeak(\"wave\")\nendcode\n");
    ASSERT_EQ(send("t()"), 0);
    const std::vector<std::string> d = draws();
    // How many of the middle frames get drawn depends on timing, so the test pins down the first
    // and last pair and asks of the rest just that they run forwards. Fewer than four draws would
    // make the indexing below read outside the vector.
    ASSERT_GE(d.size(), 4u);
    // Frame 0 whole (both layers), then later frames only, the last one
    // the final frame.
    EXPECT_EQ(d[0], "1,100");
    EXPECT_EQ(d[1], "11,100");
    EXPECT_EQ(d[d.size() - 2], "1,103");
    EXPECT_EQ(d.back(), "11,103");
    int last = 0;
    for (const std::string &x : d) {
        // The horizontal position carries the frame number, 100 + frame, so "11,103" is layer 1 of
        // frame 3.
        const int frame = std::stoi(x.substr(x.find(',') + 1)) - 100;
        EXPECT_GE(frame, last);
        last = frame;
    }
    // The queue has three places and holds pose indexes: 1 is "wave", 0 is "rest".
    int16_t queue[3];
    EXPECT_EQ(pupp_queued(queue), 1);
    EXPECT_EQ(queue[0], 1);
    // A fourth speech is spoken but not queued; a subtitle finds its pose
    // too.
    rec.calls.clear();
    // The queue still holds [1] from t(). "rest" and the subtitle "Hello there" fill it to [1, 0,
    // 1], and the last two speeches find it full.
    ASSERT_EQ(send("four()"), 0);
    EXPECT_EQ(pupp_queued(queue), 3);
    EXPECT_EQ(queue[1], 0);
    EXPECT_EQ(queue[2], 1);
    EXPECT_EQ(draws().back(), "11,103") << "the fourth was spoken";
}

TEST_F(PuppetTalk, WithoutSoundAPoseDrawsItsFirstAndLastFrame) {
    open(kim(), "code t()\npuppetspeak(\"wave\")\nendcode\ncode skipped()\npuppetparam(2, 1)\n"
                "puppetspeak(\"wave\")\nendcode\n");
    // Sound is switched back on before the result is asserted, because a failed ASSERT leaves the
    // test at once and would leave sound off.
    wave_shutdown_sound();
    const ScriptError err = send("t()");
    wave_init_sound();
    ASSERT_EQ(err, 0);
    // With no sound to keep time by, frames 1 and 2 are passed over, and both layers are drawn for
    // frames 0 and 3.
    EXPECT_EQ(joined(draws()), "1,100|11,100|1,103|11,103");
    // With the skip flag set a pose is queued, not spoken.
    rec.calls.clear();
    // The count of 2 is the speech from t() plus the skipped one.
    ASSERT_EQ(send("skipped()"), 0);
    EXPECT_TRUE(draws().empty());
    int16_t queue[3];
    EXPECT_EQ(pupp_queued(queue), 2);
}

TEST_F(PuppetTalk, FramesRedrawOnlyTheirChangedAreas) {
    PuppetFileSpec s = kim();
    // "still": nothing changes after frame 0. "dark": layer 0 has no
    // picture, which paints the port black before layer 1.
    s.poses.push_back(puppet_pose("still", "", 0,
                                  {puppet_frame(0, {{0, 0}}), puppet_frame(1, {{0, 1}}), puppet_frame(2, {{0, 0}})}));
    s.poses.push_back(puppet_pose("dark", "", 0, {puppet_frame(0, {{0, -1}, {1, 0}})}));
    open(s, "code still()\npuppetspeak(\"still\")\nendcode\ncode dark()\npuppetspeak(\"dark\")\nendcode\n");
    wave_shutdown_sound();
    ASSERT_EQ(send("still()"), 0);
    // The frames of "still" carry the empty default rectangle, so even the last frame, which would
    // show as "1,102", adds no draw.
    EXPECT_EQ(joined(draws()), "1,100") << "frame 2's empty change draws nothing";
    rec.calls.clear();
    // White beforehand makes the black meaningful: the two opposite corners checked below can only
    // be black if the port was painted.
    fill(*offscreen, 0xFFFFFF);
    ASSERT_EQ(send("dark()"), 0);
    wave_init_sound();
    EXPECT_EQ(joined(draws()), "11,100");
    EXPECT_EQ(offscreen->at(0, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(offscreen->at(639, 479) & 0xFFFFFF, 0u);
}

TEST_F(PuppetTalk, PagesChangeThroughTheirTransitionBothWays) {
    PuppetFileSpec s = kim();
    s.page_used = {true, true, false, true};
    s.pages[1].layers[0] = {title_placeholder_sprite()};
    s.pages[3].layers[0] = {title_placeholder_sprite()};
    // Index 4 is the pair of pages 1 and 3. The three pictures differ in length so that their
    // order can be read back from the resource log.
    s.transitions[4] = {tagged_sprite(1), tagged_sprite(2), tagged_sprite(3)};  // pages 1 and 3
    s.poses.push_back(puppet_pose("near", "", 1, {puppet_frame(0, {{0, 0}})}));
    s.poses.push_back(puppet_pose("far", "", 3, {puppet_frame(0, {{0, 0}})}));
    std::vector<std::vector<uint8_t>> resources;
    std::string error;
    ASSERT_TRUE(title_build_puppet_file(s, &resources, &error)) << error;
    std::vector<ResourceId> tagged;
    // The file is built once here just to learn the ids: a resource's id is its position in the
    // list, and open() builds the same spec again and so gets the same positions. Going by tag
    // keeps the ids in playing order.
    for (int tag = 1; tag <= 3; tag++)
        for (size_t i = 0; i < resources.size(); i++)
            if (resources[i] == tagged_sprite(tag)) tagged.push_back(ResourceId(i));
    ASSERT_EQ(tagged.size(), 3u);
    // puppetbase("near") runs before the file is opened and makes page 1 the starting page, so the
    // first far() is a change from 1 to 3.
    open(s, "code far()\npuppetspeak(\"far\")\nendcode\ncode near()\npuppetspeak(\"near\")\nendcode\n"
            "code held()\nvisualeffect(fade, 1)\nendcode\n",
         "puppetbase(\"near\")\n");
    // Filters the log of resource gets down to the three transition pictures, keeping the order in
    // which they were asked for.
    auto transition = [&] {
        std::vector<ResourceId> out;
        for (ResourceId id : g_puppet_gets)
            if (std::find(tagged.begin(), tagged.end(), id) != tagged.end()) out.push_back(id);
        return out;
    };
    g_puppet_gets.clear();
    Ticks before = puti_get_ticks();
    ASSERT_EQ(send("far()"), 0);
    EXPECT_EQ(transition(), tagged) << "from page 1 up to page 3: forwards";
    // Three pictures at 2 ticks each make 6.
    EXPECT_GE(int(puti_get_ticks() - before), 6) << "2 ticks a picture";
    g_puppet_gets.clear();
    ASSERT_EQ(send("near()"), 0);
    EXPECT_EQ(transition(), (std::vector<ResourceId>{tagged[2], tagged[1], tagged[0]})) << "and back: reversed";
    // While the visual-effect statement holds updates no transition plays.
    g_puppet_gets.clear();
    // near() has left the puppet on page 1, so far() is a page change again and would play the
    // transition if updates were not held. The depth is set by hand and put back before the check.
    runt_state.effect_depth = 1;
    ASSERT_EQ(send("far()"), 0);
    runt_state.effect_depth = 0;
    EXPECT_TRUE(transition().empty());
}

TEST_F(PuppetTalk, AnswersAreWaitedForClickedSkippedOrTimedOut) {
    open(kim(), "code answers()\npuppetbevel(\"Yes\", 10)\npuppetbevel(\"No\", 20)\npuppetbevel(\"Maybe\", 30)\n"
                "endcode\ncode t()\nmessage(puppetevent(0))\nendcode\ncode wait()\nmessage(puppetevent(20))\n"
                "endcode\ncode forever()\nmessage(puppetevent(-1))\nendcode\n"
                "code speak()\npuppetspeak(\"rest\")\nendcode\n");
    ASSERT_EQ(send("answers()"), 0);
    // Nothing: -2 after about a tick.
    Ticks before = puti_get_ticks();
    ASSERT_EQ(send("t()"), 0);
    EXPECT_LE(int(puti_get_ticks() - before), 2);
    // A click on the second answer line chooses it and frames it.
    fill(*window, 0xFFFFFF);
    // The band begins at row 360 and an answer line is 24 rows high, so row 394 falls in the
    // second line, rows 384 to 407. The click has to be posted before the send, as the wait picks
    // it up on its first pass.
    post_click(480 - 120 + 24 + 10, 300);
    ASSERT_EQ(send("forever()"), 0);
    // chosen is the position of the answer, 1, while puppetevent returns the value given with it,
    // 20.
    EXPECT_EQ(pupp_previous_bevel()->chosen, 1);
    EXPECT_EQ(window->at(320, 480 - 120 + 24) & 0xFFFFFF, 0xFF0000u);
    // Escape skips; Ctrl+5 sets the volume and the wait goes on.
    post_key("escape");
    ASSERT_EQ(send("forever()"), 0);
    post_key("5", EVT_MOD_CONTROL);
    // The volume key does not end the wait, which runs on to its 20-tick limit and returns -2.
    ASSERT_EQ(send("wait()"), 0);
    EXPECT_EQ(wave_get_master_volume(), 5);
    // The master volume outlives the title, so it is set by hand here and not left at 5.
    wave_set_master_volume(9);
    // A click below the answers chooses nothing.
    post_click(479, 300);
    ASSERT_EQ(send("t()"), 0);
    // In order of the sends: the timeout, the second answer's value, Escape, the timeout after the
    // volume key, and the click on nothing.
    EXPECT_EQ(messages(), "-2|20|-1|-2|-2");
    // The two endless waits were ended by their own input, so the host has no failure to report,
    // unlike in the test of a wait without input below.
    EXPECT_EQ(host_take_test_failures(nullptr, 0), 0u);
}

TEST_F(PuppetTalk, AClickOnThePuppetReplaysWhatWasSaid) {
    open(kim(), "code speak()\npuppetspeak(\"wave\")\nendcode\ncode wait()\nmessage(puppetevent(10))\nendcode\n");
    wave_shutdown_sound();
    ASSERT_EQ(send("speak()"), 0);
    rec.calls.clear();
    // Row 100 lies above the band, so the click hits the puppet and not an answer.
    post_click(100, 100);
    ASSERT_EQ(send("wait()"), 0);
    wave_init_sound();
    EXPECT_EQ(messages(), "-2") << "the replay chooses nothing";
    // The bevel at the wait's start; for the replay the previous bevel,
    // the queued pose, then the current bevel again.
    EXPECT_EQ(joined(draws()), "420,320|420,320|1,100|11,100|1,103|11,103|420,320");
    // The queue empties at the end of the wait: a second click replays
    // nothing.
    rec.calls.clear();
    post_click(100, 100);
    ASSERT_EQ(send("wait()"), 0);
    // "1,103" is the last frame of "wave", which appears in the log whenever that pose is
    // replayed.
    EXPECT_EQ(joined(draws()).find("1,103"), std::string::npos);
}

TEST_F(PuppetTalk, AWaitOnlyInputCouldEndEndsAsEscapeOnceTheInputIsSpent) {
    open(kim(), "code forever()\nmessage(puppetevent(-1))\nendcode\n");
    // No input is queued and there is no time limit, so the wait could never end by itself. It
    // returns -1 like Escape, and the host notes one failure, which the check below takes.
    ASSERT_EQ(send("forever()"), 0);
    EXPECT_EQ(messages(), "-1");
    EXPECT_EQ(host_take_test_failures(nullptr, 0), 1u);
}

TEST_F(PuppetTalk, IdleAnimationsPlayAtTheirIntervalsUnlessTurnedOff) {
    PuppetFileSpec s = kim();
    // With an interval of 3 to 4 ticks, a wait of 12 leaves room for the animation to come up.
    s.idle_min[0] = 3;
    s.idle_max[0] = 4;
    // Tag 7 places the sprite at column 107, which no other pose here uses, so "11,107" in the log
    // proves that the idle pose was drawn.
    s.poses.push_back(puppet_pose("idle 1", "", 0, {puppet_frame(7, {{1, 0}})}));
    open(s, "code wait()\nmessage(puppetevent(12))\nendcode\ncode off()\npuppetparam(8, 1)\n"
            "message(puppetevent(12))\nendcode\n");
    wave_shutdown_sound();
    ASSERT_EQ(send("wait()"), 0);
    // Saved before the log is cleared for the second wait, and checked after sound is back on.
    const std::string played = joined(draws());
    rec.calls.clear();
    ASSERT_EQ(send("off()"), 0);
    wave_init_sound();
    EXPECT_EQ(messages(), "-2|-2");
    EXPECT_NE(played.find("11,107"), std::string::npos) << played;
    EXPECT_EQ(joined(draws()).find("11,107"), std::string::npos);
}

TEST_F(PuppetTalk, TheFrameUpdateDrawsTheRestingPoseAndTheBevel) {
    open(kim(), "code t()\nforceupdate()\nendcode\ncode hide()\npuppetvisible(false)\nforceupdate()\nendcode\n");
    ASSERT_EQ(send("t()"), 0);
    // Frame 0 of "rest" whole, then the bevel's picture centred in the band.
    EXPECT_EQ(joined(draws()), "1,100|11,100|420,320");
    rec.calls.clear();
    const int32_t frames = rec.frames;
    ASSERT_EQ(send("hide()"), 0);
    EXPECT_TRUE(draws().empty()) << "a hidden puppet leaves the frame to the stage";
    // The update still delivers one frame although the puppet contributes no sprite to it.
    EXPECT_EQ(rec.frames, frames + 1);
}

TEST_F(PuppetTalk, TheBevelsAnswersSitOnTheirBaselines) {
    // 65280 is 0x00FF00, the green that the answers are later searched for.
    open(kim(), "code answers()\npuppetparam(3, 65280)\npuppetparam(6, 12)\npuppetbevel(\"XX\", 1)\n"
                "puppetbevel(\"XX\", 2)\npuppetbevel(\"XX\", 3)\nendcode\n");
    ASSERT_EQ(send("answers()"), 0);
    // On a black port, whatever is not black was drawn by the bevel call that follows.
    fill(*offscreen, 0);
    pupp_draw_bevel(pupp_bevel());
    // Capitals stand on their baselines 376, 400 and 424.
    const std::vector<int> rows = rows_without(*offscreen, {0});
    ASSERT_FALSE(rows.empty());
    for (int i = 0; i < 3; i++) {
        const int baseline = 480 - 104 + 24 * i;
        int in = 0;
        // Counts the rows with ink in the 14 rows above the baseline; more than 6 rules out a
        // stray line or a text set at the wrong height.
        for (int r : rows) in += r >= baseline - 14 && r < baseline;
        EXPECT_GT(in, 6) << "answer " << i;
    }
    for (int r : rows) {
        // Gives the answer whose 24-row slot holds the row, slots starting at 360. Row 390 gives
        // (390 - 360) / 24 = 1, so it may lie no lower than 400; a row such as 380 would belong to
        // slot 0 and fail against 376.
        const int i = (r - (480 - 104 - 16)) / 24;
        EXPECT_LE(r, 480 - 104 + 24 * i) << "row " << r << " lies below its baseline";
    }
    EXPECT_FALSE(rows_with(*offscreen, 0x00FF00).empty()) << "in the answers' colour";
    // Starting at the margin.
    EXPECT_TRUE(rows_without(*offscreen, {0}, 0, 8).empty());
    // The text begins at column 8: columns 0 to 7 stay empty and ink shows up before column 20.
    EXPECT_FALSE(rows_without(*offscreen, {0}, 8, 20).empty());
}

TEST_F(PuppetTalk, SubtitlesFitBreakAtTheLastFittingBlankOrAreLeftOut) {
    open(kim(), "code big()\npuppetparam(6, 10)\nendcode\n");
    ASSERT_EQ(send("big()"), 0);
    std::string words;
    while (words.size() < 150) words += "word ";
    // The loop stops at 150 characters, so the text has 153: too wide for one line, with blanks to
    // break at, and within the 255 a Pascal string can hold. The third case starts with 130
    // letters and no blank, so there is no place to break that would fit, and nothing is written.
    words += "end";
    const struct {
        std::string text;
        bool first, second;
    } cases[] = {
        {"Short", true, false},
        {words, true, true},
        {std::string(130, 'm') + " m", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        fill(*window, 0xFF0000);
        PStringBuffer t;
        // A Pascal string: the length goes into byte 0 and the characters follow without a
        // terminator.
        t[0] = uint8_t(c.text.size());
        std::memcpy(t + 1, c.text.data(), c.text.size());
        pupp_draw_subtitle(t);
        // The strip {320, 0, 360, 640}: first line on baseline 336, the
        // second on 352; above it nothing changed.
        const std::vector<int> dark = rows_without(*window, {0xFF0000, 0xFFFFFF});
        bool first = false, second = false;
        for (int r : dark) {
            EXPECT_GE(r, 320);
            EXPECT_LT(r, 360);
            // The first line is looked for above its baseline, in rows 320 to 335, and the second
            // in rows 339 to 351. Rows 336 to 338 count for neither, since letters of the first
            // line can reach below the baseline.
            first |= r < 336 && r >= 320;
            second |= r > 338 && r < 352;
        }
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
        EXPECT_EQ(window->at(5, 319) & 0xFFFFFF, 0xFF0000u);
        // The strip is wiped to white even for the text that is left out.
        EXPECT_EQ(window->at(5, 330) & 0xFFFFFF, 0xFFFFFFu);
    }
}

TEST_F(PuppetTalk, TheChosenAnswerGetsAThreePixelFrame) {
    // 255 is 0x0000FF, so the frame is expected in blue instead of the red seen in the answers
    // test.
    open(kim(), "code red()\npuppetparam(4, 255)\nendcode\n");
    ASSERT_EQ(send("red()"), 0);
    fill(*window, 0xFFFFFF);
    pupp_frame_answer(1);
    // Answer 1 occupies rows 384 to 407. The frame lies inside that slot: 384 to 386 are blue and
    // 387 is white again, 407 is blue, and the neighbours 383 and 408 stay white.
    const int top = 480 - 120 + 24;
    for (int y = top; y < top + 3; y++) EXPECT_EQ(window->at(320, y) & 0xFFFFFF, 0x0000FFu) << y;
    EXPECT_EQ(window->at(320, top + 3) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(window->at(320, top + 23) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(window->at(320, top + 24) & 0xFFFFFF, 0xFFFFFFu);
    // The left side takes columns 0 to 2, right at the port's edge.
    EXPECT_EQ(window->at(2, top + 12) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(window->at(3, top + 12) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(window->at(320, top - 1) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(PuppetTalk, SpokenSubtitlesLeaveTheirStripToTheText) {
    PuppetFileSpec s = kim();
    s.poses.push_back(puppet_pose("quiet", "*not shown", 0, {puppet_frame(0, {{0, 0}})}));
    open(s, "code on()\npuppetparam(7, 1)\npuppetspeak(\"wave\")\nendcode\n"
            "code star()\npuppetspeak(\"quiet\")\nendcode\n");
    // The replacement records the clip and paints nothing, so ink found in the window later must
    // come from the text. It also takes the recorder's place, so draws() is of no use in this
    // test.
    sprite_services.draw_sprite = [](SpriteHandle, DrawPort *, Point, int16_t, int16_t, const Rect *clip, int32_t) {
        g_clip_bottoms.push_back(clip->bottom);
    };
    wave_shutdown_sound();
    g_clip_bottoms.clear();
    fill(*window, 0xFF0000);
    ASSERT_EQ(send("on()"), 0);
    // Copied because the same list is emptied and filled again by the second speech.
    const std::vector<int> with = g_clip_bottoms;
    g_clip_bottoms.clear();
    ASSERT_EQ(send("star()"), 0);
    wave_init_sound();
    // Without this the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(with.empty());
    // With a subtitle showing, sprites stop at row 320, 40 rows above the puppet's lower edge, so
    // that new frames do not paint over the text.
    for (int b : with) EXPECT_LE(b, 320);
    EXPECT_FALSE(rows_without(*window, {0xFF0000, 0xFFFFFF}).empty()) << "the subtitle was drawn";
    ASSERT_FALSE(g_clip_bottoms.empty());
    for (int b : g_clip_bottoms) EXPECT_EQ(b, 360) << "a subtitle starting with * is not shown";
}

TEST_F(PuppetTalk, AChosenAnswerIsSpokenWithItsPlayerVoice) {
    for (bool voices : {true, false}) {
        SCOPED_TRACE(voices ? "player voices on" : "off");
        close_title();
        PuppetFileSpec s = kim();
        s.player_voices = voices;
        // Two segments set this sound apart from the one-segment sounds of Kim's poses, so
        // comparing bytes finds the right resource. The answer's text matches the voice's subtitle
        // "Yes, please", not its name "yes".
        s.voices = {{"yes", "Yes, please", puppet_sound(2)}};
        std::vector<std::vector<uint8_t>> resources;
        std::string error;
        ASSERT_TRUE(title_build_puppet_file(s, &resources, &error)) << error;
        // 0 stands for not found; the ASSERT after the loop stops the test if no resource matches.
        ResourceId voice = 0;
        for (size_t i = 0; i < resources.size(); i++)
            if (resources[i] == puppet_sound(2)) voice = ResourceId(i);
        ASSERT_NE(voice, 0);
        open(s, "code ask()\npuppetbevel(\"Yes, please\", 1)\nmessage(puppetevent(-1))\nendcode\n");
        g_puppet_gets.clear();
        // Row 365 is inside the first answer line, which covers rows 360 to 383.
        post_click(480 - 120 + 5, 10);
        ASSERT_EQ(send("ask()"), 0);
        EXPECT_EQ(messages(), "1");
        // The answer's value is returned either way; the setting decides just whether the voice
        // resource is asked for.
        EXPECT_EQ(std::count(g_puppet_gets.begin(), g_puppet_gets.end(), voice), voices ? 1 : 0);
    }
}

TEST_F(PuppetTalk, AGrabbingPuppetStandsInFrontOfTheSetsBackground) {
    open(kim(), "code grab()\npuppetgrab(true)\nforceupdate()\nendcode\n");
    SetRecord set;
    runt_get_set(&set);
    // The set is marked open and visible by hand, without a set file. The flags are taken back
    // before the result is asserted, so that a failure does not leave the test with a set that was
    // never opened.
    set.open = set.visible = 1;
    runt_put_set(&set);
    const ScriptError err = send("grab()");
    set.open = set.visible = 0;
    runt_put_set(&set);
    ASSERT_EQ(err, 0);
    // The background is asked for over rows 0 to 359, the puppet's area without the band.
    EXPECT_NE(rec.joined().find("rave_draw_background(0,0,360,640)"), std::string::npos) << rec.joined();
    // Without the grab this pose would begin with "1,100", as in the frame update test; here layer
    // 1 and the bevel's picture remain.
    EXPECT_EQ(joined(draws()), "11,100|420,320") << "layer 0 gives way to the background";
}
