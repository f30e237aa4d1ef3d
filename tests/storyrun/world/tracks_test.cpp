// Sound tracks through their script words: opening and closing, the table
// and its names, finding sounds (the earlier track wins), volume, pan and
// looping, loading on demand and unloading once idle, theme orders as the
// record keeps them, the errors of every word, closing a track's crickets,
// and damaged track files.
#include "tracks_fixture.h"

namespace {

// The resource is locked in the cache (a loaded sound holds it).
bool held(VirtualFile *f, ResourceId id) { return virt_lock_count(f, id) > 0; }

// Builds a track without themes, so the theme words can be tried on an empty theme list. Each
// sound lasts two segments and sound j holds 512 * (j + 1): 512 for the first, 1024 for the
// second. These are multiples of 512, as the delta coding needs to keep them exactly. The flag
// applies to every sound of the track.
TrackFileSpec effects(const std::string &name, const std::vector<std::string> &sounds, bool on_demand = false) {
    TrackFileSpec s;
    s.name = name;
    for (size_t j = 0; j < sounds.size(); j++)
        s.sounds.push_back({sounds[j], tracks_tone(2, static_cast<int16_t>(512 * int(j + 1))), on_demand});
    return s;
}

TEST_F(Tracks, OpenNameCountAndCloseTracks) {
    track_file("music.trak", music("Music", {1, 1}, {1, 2}, 0, {"click", "bell"}));
    track_file("fx.trak", effects("Effects", {"pop"}));
    // The two opens name their files differently on purpose: "music" without its extension,
    // "FX.TRAK" with it and in capitals. Both have to reach the lower-case files written above.
    ASSERT_EQ(run("opentrackfile(\"music\")\nopentrackfile(\"FX.TRAK\")\n"
                  "message(counttracks())\nmessage(indextotrack(2))\nmessage(countsounds(\"music\"))\n"
                  "message(indextosound(\"Music\", 2))\nmessage(themeexists(\"MUSIC\"))\n"
                  "message(themeexists(\"theme1\"))\nmessage(soundexists(\"POP\"))\nmessage(soundexists(\"theme1\"))"),
              0);
    // Indexes count from 1, so track 2 is Effects and sound 2 is bell. themeexists() asks for the
    // name of a track that has themes: "MUSIC" answers True in any case of letters, while theme1,
    // the name of a single theme, answers False there and in soundexists().
    EXPECT_EQ(messages(), "2|Effects|2|bell|True|False|True|False");
    EXPECT_EQ(track(0).sound_count, 2);
    EXPECT_EQ(track(0).theme_count, 2);
    EXPECT_EQ(track(0).order_count, 2);
    close_title();
    // The count was taken before any track was opened, so equality means that ending the title
    // freed what two opens had allocated, without any closetrackfile().
    EXPECT_EQ(soun_live_blocks(), blocks_before) << "the end of the title closed both";

    g_world_messages.clear();
    // Closing the first track by its word moves Effects from index 2 to 1, and the sounds of the
    // closed track can no longer be found.
    ASSERT_EQ(run("opentrackfile(\"music\")\nopentrackfile(\"fx\")\nclosetrackfile(\"MUSIC\")\n"
                  "message(counttracks())\nmessage(indextotrack(1))\nmessage(soundexists(\"click\"))"),
              0);
    EXPECT_EQ(messages(), "1|Effects|False");
    close_title();
    EXPECT_EQ(run("closetrackfile(\"Music\")"), SERR_NO_OBJECT);
}

TEST_F(Tracks, EveryWordRefusesWhatItCannotTake) {
    // Three themes with an order of two entries: the number 3 is a valid theme that the order does
    // not use, and an order count other than 2 after a case would betray a change. The numbers in
    // "0,4,9" all fall outside 1..3, which leaves an empty order, refused just like the empty
    // text.
    track_file("music.trak", music("Music", {1, 1, 1}, {1, 2}, 0, {"click"}));
    const struct {
        const char *script;
        ScriptError error;
    } cases[] = {
        {"opentrackfile(\"none\")", SERR_FILE_NOT_FOUND},
        {"opentrackfile(3)", SERR_BAD_ARGUMENT_TYPE},
        {"closetrackfile(\"none\")", SERR_NO_OBJECT},
        {"playtheme(\"none\")", SERR_NO_OBJECT},
        {"singlesound(\"none\")", SERR_NO_OBJECT},
        {"multiplesound(\"theme1\")", SERR_NO_OBJECT},  // themes are no sounds
        {"voicesound(4)", SERR_BAD_ARGUMENT_TYPE},
        {"haltsound(4)", SERR_BAD_ARGUMENT_TYPE},
        {"haltsound(0)", SERR_BAD_ARGUMENT_TYPE},
        {"haltsound(\"1\")", SERR_BAD_ARGUMENT_TYPE},
        {"soundvol(\"none\", 3)", SERR_NO_OBJECT},
        {"soundvol(\"click\")", SERR_EXPECTED_COMMA},
        {"soundvol(\"click\", \"loud\")", SERR_BAD_ARGUMENT_TYPE},
        {"soundpan(\"click\", true)", SERR_BAD_ARGUMENT_TYPE},
        {"soundloop(\"click\", 1)", SERR_BAD_ARGUMENT_TYPE},
        {"message(soundvol(\"none\"))", SERR_NO_OBJECT},
        {"themevol(\"none\", 3)", SERR_NO_OBJECT},
        {"themevol(\"Music\", \"3\")", SERR_BAD_ARGUMENT_TYPE},
        {"message(themepan(\"none\"))", SERR_NO_OBJECT},
        {"themeorder(\"Music\", \"1\", \"0\", 0)", SERR_BAD_ARGUMENT_TYPE},
        {"themeorder(\"Music\", \"1\", 0, \"0\")", SERR_BAD_ARGUMENT_TYPE},
        {"themeorder(\"Music\", \"1\", 0, 3)", SERR_NO_OBJECT},
        {"themeorder(\"Music\", \"1\", 0, -1)", SERR_NO_OBJECT},
        {"themeorder(\"none\", \"1\", 0, 0)", SERR_NO_OBJECT},
        {"themeorder(\"Music\", \"0,4,9\", 0, 0)", SERR_NO_OBJECT},
        {"themeorder(\"Music\", \"\", 0, 0)", SERR_NO_OBJECT},
        {"message(themeorder(\"Music\", \"1\"))", SERR_BAD_ARGUMENT_TYPE},
        {"message(themeorder(\"Music\", 4))", SERR_NO_OBJECT},
        {"message(themeorder(\"Music\", -1))", SERR_NO_OBJECT},
        {"message(themeorder(\"none\", 1))", SERR_NO_OBJECT},
        {"message(countsounds(\"none\"))", SERR_NO_OBJECT},
        {"message(indextosound(\"Music\", 0))", SERR_NO_OBJECT},
        {"message(indextosound(\"Music\", 2))", SERR_NO_OBJECT},
        {"message(indextosound(\"Music\", \"1\"))", SERR_BAD_ARGUMENT_TYPE},
        {"message(indextotrack(2))", SERR_NO_OBJECT},
        {"message(indextotrack(0))", SERR_NO_OBJECT},
        {"message(indextotrack(\"1\"))", SERR_BAD_ARGUMENT_TYPE},
        {"message(currentsound(4))", SERR_BAD_ARGUMENT_TYPE},
        {"message(currentsound(\"1\"))", SERR_BAD_ARGUMENT_TYPE},
        {"message(currenttheme(3))", SERR_BAD_ARGUMENT_TYPE},
        {"message(soundrate(\"none\"))", SERR_NO_OBJECT},
        {"message(soundticks(\"none\"))", SERR_NO_OBJECT},
    };
    // Each case opens the track in a new title, so no case sees what an earlier one left behind.
    // The open comes first in the script, hence the track is there to inspect even though the
    // script then stops with an error.
    for (const auto &c : cases) {
        EXPECT_EQ(run(std::string("opentrackfile(\"music\")\n") + c.script), c.error) << c.script;
        // A refused themeorder changed nothing.
        EXPECT_EQ(track(0).order_count, 2) << c.script;
        // A chain in previous would mean that the refused order had already been built and put in
        // place of the playing one.
        EXPECT_EQ(track(0).previous, nullptr) << c.script;
        close_title();
    }
}

// Names are searched from the first track on, without regard to case, so A's click hides B's
// Click. Priority runs the other way: it grows with the track's index, so any sound of a later
// track outranks those of an earlier one.
TEST_F(Tracks, TheEarlierTrackWinsANameAndLaterTracksWinPriority) {
    track_file("a.trak", effects("A", {"click", "ding"}));
    track_file("b.trak", effects("B", {"Click"}));
    ASSERT_EQ(run("opentrackfile(\"a\")\nopentrackfile(\"b\")"), 0);
    SoundRef *s = nullptr;
    // The engine's names carry their length in the first byte, here 5, followed by the characters.
    ASSERT_EQ(soun_find_sound(reinterpret_cast<const uint8_t *>("\5CLICK"), &s), 0);
    EXPECT_EQ(s, &track(0).sounds[0]);
    // The track's index in the high half, the sound's number in the low.
    EXPECT_EQ(track(0).sounds[0].priority, 1);
    // The number in the low half counts from 1 within the track, so ding, the second sound of
    // track 0, gets 0 * 65536 + 2.
    EXPECT_EQ(track(0).sounds[1].priority, 2);
    EXPECT_EQ(track(1).sounds[0].priority, 65536 + 1);
    // Closing the first moves the second down; it keeps its priority until
    // the next open renumbers.
    close_title();
    // Two handlers let the test look at the table between the steps: t() leaves B alone at index
    // 0, and u() then adds A behind it at index 1.
    title("code t()\nopentrackfile(\"a\")\nopentrackfile(\"b\")\nclosetrackfile(\"a\")\nendcode\n"
          "code u()\nopentrackfile(\"a\")\nendcode\n");
    ASSERT_EQ(send("t()"), 0);
    ASSERT_EQ(soun_find_sound(reinterpret_cast<const uint8_t *>("\5click"), &s), 0);
    EXPECT_EQ(s, &track(0).sounds[0]);
    // B now sits at index 0 but still carries 65537 from the time it was at index 1. Code that
    // derives a track's index from a priority would be wrong until the next open.
    EXPECT_EQ(s->priority, 65536 + 1);
    ASSERT_EQ(send("u()"), 0);
    // The open has renumbered the whole table: B's sound falls from 65537 to 1, and A's ding, the
    // second sound of the track at index 1, gets 65538.
    EXPECT_EQ(track(0).sounds[0].priority, 1);
    EXPECT_EQ(track(1).sounds[1].priority, 65536 + 2);
}

TEST_F(Tracks, VolumePanAndLoopOfASound) {
    track_file("fx.trak", effects("FX", {"click"}));
    // Values outside 0..255 are clamped and raise no script error: 300 becomes 255, -5 becomes 0
    // and a pan of 256 becomes 255, while 99 is kept. A sound starts without looping, so the first
    // soundloop() answers False.
    ASSERT_EQ(run("opentrackfile(\"fx\")\n"
                  "soundvol(\"click\", 300)\nmessage(soundvol(\"click\"))\n"
                  "soundvol(\"click\", -5)\nmessage(soundvol(\"click\"))\n"
                  "soundpan(\"click\", 99)\nmessage(soundpan(\"click\"))\n"
                  "soundpan(\"click\", 256)\nmessage(soundpan(\"click\"))\n"
                  "message(soundloop(\"click\"))\nsoundloop(\"click\", true)\nmessage(soundloop(\"click\"))\n"
                  "soundloop(\"click\", false)\nmessage(soundloop(\"click\"))"),
              0);
    EXPECT_EQ(messages(), "255|0|99|255|False|True|False");
}

TEST_F(Tracks, ThemeVolumeAndPanReachEveryThemeAndTheChain) {
    // The order repeats theme 2, so the chain has three entries for two themes. A setter that
    // changed the theme records alone would leave the entries that are played with their old
    // values.
    track_file("music.trak", music("Music", {1, 1}, {2, 2, 1}, 0));
    ASSERT_EQ(run("opentrackfile(\"music\")\nthemevol(\"Music\", 400)\nthemepan(\"Music\", 7)\n"
                  "message(themevol(\"music\"))\nmessage(themepan(\"music\"))"),
              0);
    EXPECT_EQ(messages(), "255|7");
    // track() copies the record, but its themes and chain pointers lead to the live blocks, so
    // they may be followed as long as the title is open.
    const TrackRecord t = track(0);
    for (int32_t k = 0; k < t.theme_count; k++) EXPECT_EQ(t.themes[k].volume, 255);
    for (int32_t j = 0; j < t.order_count; j++) EXPECT_EQ(t.chain[j].pan, 7);
    close_title();
    g_world_messages.clear();
    // A track without themes is still found by name: the getters answer 0 where an unknown track
    // name gives SERR_NO_OBJECT.
    track_file("quiet.trak", effects("Quiet", {"a"}));
    ASSERT_EQ(run("opentrackfile(\"quiet\")\nmessage(themevol(\"quiet\"))\nmessage(themepan(\"quiet\"))"), 0);
    EXPECT_EQ(messages(), "0|0") << "no themes";
}

// Each entry leads to the one after it and the last leads to the loop-back, an index into the
// order counted from 0. With order 1,2,3,1 and loop-back 2, entries 0 to 2 lead to 1, 2 and 3, and
// entry 3 goes back to 2. A loop-back past the end is taken as the last entry, which then repeats
// itself, and a negative one as 0.
TEST_F(Tracks, ChainsFollowTheOrderAndLoopBack) {
    const struct {
        std::vector<int16_t> order;
        int32_t loop_back;
        std::vector<int> next;  // chain entry each entry leads to
    } cases[] = {
        {{2, 1}, 1, {1, 1}},
        {{2, 1}, 0, {1, 0}},
        {{2, 1}, 5, {1, 1}},   // past the themes and the chain: the last entry
        {{1, 2, 3, 1}, 2, {1, 2, 3, 2}},
        {{3}, 0, {0}},
        {{1, 2}, -4, {1, 0}},
    };
    for (const auto &c : cases) {
        track_file("music.trak", music("Music", {1, 1, 1}, c.order, c.loop_back));
        ASSERT_EQ(run("opentrackfile(\"music\")"), 0);
        const TrackRecord t = track(0);
        // The loop below indexes the chain by the length of the case's order, so a shorter chain
        // has to end the test here before it is read past its end.
        ASSERT_EQ(t.order_count, static_cast<int16_t>(c.order.size()));
        for (size_t j = 0; j < c.order.size(); j++) {
            // The order counts themes from 1 and the array from 0, hence the minus one: order 2,1
            // makes entry 0 a copy of themes[1]. The copy has the theme's id and shares its sample
            // data, so that data must outlive the chain.
            EXPECT_EQ(t.chain[j].id, t.themes[c.order[j] - 1].id) << "entry " << j;
            EXPECT_EQ(t.chain[j].data, t.themes[c.order[j] - 1].data);
            EXPECT_EQ(t.chain[j].next, &t.chain[c.next[j]]) << "entry " << j << " loop-back " << c.loop_back;
        }
        close_title();
    }
}

TEST_F(Tracks, ThemeOrderRecordAndGetter) {
    track_file("music.trak", music("Music", {1, 1, 1}, {1, 2, 3}, 0));
    // With a number as its second argument themeorder() is a getter: 1 gives the order as text, 2
    // the loop-back, and 3 whether the channel has left the old order, which is True here as
    // nothing plays.
    title("code t()\nopentrackfile(\"music\")\nmessage(themeorder(\"Music\", 1))\n"
          "message(themeorder(\"Music\", 2))\nmessage(themeorder(\"Music\", 3))\n"
          "message(themeorder(\"Music\", 0))\nendcode\n"
          "code u()\nthemeorder(\"Music\", \"3, 9, 0, 2,x1\", 1, 1)\n"
          "message(themeorder(\"Music\", 1))\nmessage(themeorder(\"Music\", 2))\nendcode\n"
          "code same()\nthemeorder(\"Music\", \"3,2,1\", 1, 0)\nendcode\n");
    ASSERT_EQ(send("t()"), 0);
    EXPECT_EQ(messages(), "1,2,3|0|True|0");
    g_world_messages.clear();
    ASSERT_EQ(send("u()"), 0);
    // Digits only, values 1..3: "3, 9, 0, 2,x1" reads 3, 2 and 1.
    EXPECT_EQ(messages(), "3,2,1|1");
    const TrackRecord t = track(0);
    // The five items of the text leave three entries, since 9 and 0 are outside the themes and are
    // dropped without an error as long as something valid remains.
    ASSERT_EQ(t.order_count, 3);
    EXPECT_EQ(t.order[0], 3);
    EXPECT_EQ(t.order[2], 1);
    EXPECT_EQ(t.loop_back, 1);
    // The last entry, index 2, leads to the new loop-back 1.
    EXPECT_EQ(t.chain[2].next, &t.chain[1]);
    EXPECT_EQ(t.previous, nullptr) << "nothing playing: the old chain was dropped at once";
    // The same order and loop-back again changes nothing, whatever the mode.
    ASSERT_EQ(send("same()"), 0);
    // The address is compared, not the entries: a chain rebuilt from the same order would hold the
    // same themes at another place and would cut off a channel playing the old one.
    EXPECT_EQ(track(0).chain, t.chain);
    EXPECT_EQ(track(0).previous, nullptr);
    close_title();

    // The order text is cut to 255 characters.
    TrackFileSpec spec = music("Music", std::vector<int>(12, 1), std::vector<int16_t>(256, 12), 0);
    // An order of 256 entries is the longest a record can hold. Written out, 256 times "12" with
    // 255 commas between takes 767 characters, well past the limit, while the record itself keeps
    // all the entries.
    track_file("long.trak", spec);
    g_world_messages.clear();
    ASSERT_EQ(run("opentrackfile(\"long\")\nmessage(stringlength(themeorder(\"Music\", 1)))"), 0);
    EXPECT_EQ(track(0).order_count, 256);
    EXPECT_EQ(messages(), "255");
}

TEST_F(Tracks, ThemesLoadedOnDemandFollowTheOrder) {
    TrackFileSpec spec = music("Music", {1, 1, 1}, {1, 3}, 0);
    // The order 1,3 skips theme 2, so opening the track has to load the first and third and leave
    // the second on disk.
    spec.themes_on_demand = true;
    track_file("music.trak", spec);
    ASSERT_EQ(run("opentrackfile(\"music\")"), 0);
    TrackRecord t = track(0);
    EXPECT_EQ(t.themes[0].state, SOUN_ON_DEMAND_LOADED);
    EXPECT_EQ(t.themes[1].state, SOUN_NOT_LOADED);
    EXPECT_EQ(t.themes[1].data, nullptr);
    EXPECT_EQ(t.themes[2].state, SOUN_ON_DEMAND_LOADED);
    EXPECT_EQ(t.themes_loaded, 2);
    // The state field could be right while the resource stayed locked, so the lock count in the
    // cache is looked at as well.
    EXPECT_FALSE(held(t.file, t.themes[1].id));
    // A new order loads what it uses; once the old chain is dropped the
    // themes only it used go.
    close_title();
    // Theme 1 is in both the old order 1,3 and the new 2,1, so it must survive the drop of the old
    // chain. Theme 2 is loaded for the new order and theme 3 goes. Nothing is playing, so the old
    // chain is dropped within the same call.
    title("code t()\nopentrackfile(\"music\")\nthemeorder(\"Music\", \"2,1\", 0, 0)\nendcode\n");
    ASSERT_EQ(send("t()"), 0);
    t = track(0);
    EXPECT_EQ(t.themes[0].state, SOUN_ON_DEMAND_LOADED);
    EXPECT_EQ(t.themes[1].state, SOUN_ON_DEMAND_LOADED);
    EXPECT_NE(t.themes[1].data, nullptr);
    EXPECT_EQ(t.themes[2].state, SOUN_NOT_LOADED);
    EXPECT_EQ(t.themes_loaded, 2);
    EXPECT_FALSE(held(t.file, t.themes[2].id));
    // The chain copies the data pointer, so a theme has to be loaded before the chain is built
    // from it; otherwise the entry would hold null.
    EXPECT_EQ(t.chain[0].data, t.themes[1].data);

    // Without the flag every theme is resident.
    close_title();
    spec.themes_on_demand = false;
    track_file("music.trak", spec);
    title("code t()\nopentrackfile(\"music\")\nthemeorder(\"Music\", \"2\", 0, 0)\nendcode\n");
    ASSERT_EQ(send("t()"), 0);
    t = track(0);
    for (int k = 0; k < 3; k++) EXPECT_EQ(t.themes[k].state, SOUN_RESIDENT) << k;
    // themes_loaded counts the themes loaded on demand. Resident ones stay in memory for as long
    // as the track is open, even those the order 2 leaves out, and are not counted.
    EXPECT_EQ(t.themes_loaded, 0);
}

TEST_F(Tracks, ASoundLoadedOnDemandIsUnloadedTheUpdateAfterItStops) {
    track_file("fx.trak", effects("FX", {"bell", "gong"}, true));
    // Each step has its own handler so that the states can be checked between them; forceupdate()
    // is what lets idle sounds go.
    title("code t()\nopentrackfile(\"fx\")\nendcode\ncode play()\nsoundvol(\"gong\", 9)\nsinglesound(\"bell\")\nendcode\n"
          "code u()\nforceupdate()\nendcode\ncode vol()\nmessage(soundvol(\"gong\"))\nendcode\n");
    ASSERT_EQ(send("t()"), 0);
    TrackRecord t = track(0);
    for (int j = 0; j < 2; j++) {
        EXPECT_EQ(t.sounds[j].state, SOUN_NOT_LOADED);
        EXPECT_FALSE(held(t.file, t.sounds[j].id));
    }
    ASSERT_EQ(send("play()"), 0);
    // The counters in the copied record are out of date after each script, so the record is
    // fetched again before they are read.
    t = track(0);
    EXPECT_EQ(t.sounds_loaded, 2) << "a setter loads the sound it names too";
    EXPECT_EQ(t.sounds[0].state, SOUN_ON_DEMAND_LOADED);
    EXPECT_TRUE(held(t.file, t.sounds[0].id));
    EXPECT_EQ(wave_is_playing(&t.sounds[0]), 1);
    ASSERT_EQ(send("u()"), 0);
    t = track(0);
    EXPECT_EQ(t.sounds[0].state, SOUN_ON_DEMAND_LOADED) << "still playing";
    EXPECT_EQ(t.sounds[1].state, SOUN_NOT_LOADED) << "the gong never played";
    EXPECT_EQ(t.sounds_loaded, 1);
    // The bell (two segments, about 93 ms) ends; the mixing thread retires it.
    pass();
    pass();
    // The sound has to be off its channel before the update, since an update leaves a playing
    // sound loaded, as the one above did.
    ASSERT_EQ(wave_is_playing(&t.sounds[0]), 0);
    ASSERT_EQ(send("u()"), 0);
    t = track(0);
    EXPECT_EQ(t.sounds[0].state, SOUN_NOT_LOADED);
    EXPECT_EQ(t.sounds_loaded, 0);
    EXPECT_FALSE(held(t.file, t.sounds[0].id));
    // What was set while it was loaded stays when it loads again.
    ASSERT_EQ(send("vol()"), 0);
    EXPECT_EQ(messages(), "9");
}

TEST_F(Tracks, SoundRateAndDuration) {
    TrackFileSpec spec = effects("FX", {"beep"});
    // 22050 samples at 22050 Hz last exactly one second, which is 60 ticks.
    std::vector<int16_t> second(22050, 1024);
    spec.sounds[0].sound = sound_encode(second.data(), second.size(), 22050, WAVE_CODING_DELTA);
    spec.sounds[0].on_demand = true;
    track_file("fx.trak", spec);
    ASSERT_EQ(run("opentrackfile(\"fx\")\nmessage(soundrate(\"beep\"))\nmessage(soundticks(\"beep\"))"), 0);
    EXPECT_EQ(messages(), "22050|60");

    // Ticks are length * 60 / (sample size * rate), rounded down: 88200 * 60 / (2 * 44100) = 60.
    // For the largest length, 2147483647 * 60 / 11025 is about 11686985.8 and gives 11686985. A
    // size or rate of zero or below answers 0, which also keeps the division from a zero divisor.
    const struct {
        int32_t length, sample_size, rate, ticks;
    } cases[] = {
        {88200, 2, 44100, 60},
        {2147483647, 1, 11025, 11686985},  // length x 60 passes 32 bits
        {88200, 0, 44100, 0},
        {88200, -2, 44100, 0},
        {88200, 2, 0, 0},
        {88200, 2, -44100, 0},
        {0, 2, 44100, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(soun_duration_ticks(c.length, c.sample_size, c.rate), c.ticks)
            << c.length << " " << c.sample_size << " " << c.rate;
}

TEST_F(Tracks, ClosingATrackStopsItsCrickets) {
    track_file("fx.trak", effects("FX", {"chirp"}));
    track_file("other.trak", effects("Other", {"frog"}));
    // Two crickets use chirp, one of them through a name in capitals, and one uses the frog of the
    // other track. Closing fx must end both chirps, leaving a count of 1 with the frog moved up to
    // index 1. The updates then run with the closed track's sounds already gone.
    ASSERT_EQ(run("opentrackfile(\"fx\")\nopentrackfile(\"other\")\n"
                  "makecricket(\"chirp\", 0, 10, 100, 2, 0)\nmakecricket(\"CHIRP\", 5, 10, 100, 2, 0)\n"
                  "makecricket(\"frog\", 0, 10, 100, 2, 0)\nclosetrackfile(\"fx\")\nmessage(countcrickets())\n"
                  "message(indextocricket(1))\nforceupdate()\nforceupdate()"),
              0);
    EXPECT_EQ(messages(), "1|frog");
    close_title();
    EXPECT_EQ(run("makecricket(\"chirp\", 0, 10, 100, 2, 0)"), SERR_NO_OBJECT) << "no track holds it";
}

TEST_F(Tracks, MemoryTotalCountsTheTableBlocksAndLoadedSounds) {
    track_file("fx.trak", effects("FX", {"a", "b"}, true));
    ASSERT_EQ(run("opentrackfile(\"fx\")"), 0);
    // Both sounds are on demand and unloaded, so the total is the track's image size plus two
    // SoundRef entries, with no sample data in it.
    const int32_t base = soun_memory_total();
    EXPECT_EQ(base, SOUN_TRACK_IMAGE + 2 * int32_t(sizeof(SoundRef)));
    // The same file is opened again in a new title, which gives the same base, so the total can
    // grow by the data of the one sound played and nothing else.
    close_title();
    title("code t()\nopentrackfile(\"fx\")\nendcode\ncode u()\nsinglesound(\"a\")\nendcode\n");
    ASSERT_EQ(send("t()"), 0);
    ASSERT_EQ(send("u()"), 0);
    EXPECT_EQ(soun_memory_total(), base + mem_handle_size(track(0).sounds[0].handle));
}

// The images a saved game keeps: every field at its place, pointers as ids.
TEST_F(Tracks, TrackAndSoundImagesKeepTheirLayout) {
    track_file("music.trak", music("Music", {1, 1}, {2, 1, 2}, 1, {"click", "bell"}));
    ASSERT_EQ(run("opentrackfile(\"music\")\nsoundloop(\"bell\", true)\nsoundvol(\"bell\", 77)"), 0);
    TrackRecord t = track(0);
    // The four bytes 1, 2, 3 and 4 all differ, so a swapped byte order or exchanged fields would
    // show. They are set in the test's copy; the engine's own table keeps its true counts.
    t.sounds_loaded = 0x0102;
    t.themes_loaded = 0x0304;
    uint8_t image[SOUN_TRACK_IMAGE];
    soun_track_to_image(&t, image);
    EXPECT_EQ(le_load_u32(image + 0), static_cast<uint32_t>(t.file->id));
    EXPECT_EQ(le_load_i16(image + 4), 2);       // sounds
    EXPECT_EQ(le_load_i16(image + 6), 2);       // themes
    EXPECT_EQ(le_load_i16(image + 8), 3);       // order entries
    EXPECT_EQ(le_load_i16(image + 10), 0);      // previous entries
    EXPECT_EQ(le_load_i16(image + 12), 0x0102);
    EXPECT_EQ(le_load_i16(image + 14), 0x0304);
    // The blocks of sounds, themes and chain are stored as ids because an address means nothing
    // once the game is loaded again.
    EXPECT_NE(le_load_u32(image + 16), 0u);     // the three blocks' ids
    EXPECT_NE(le_load_u32(image + 20), 0u);
    EXPECT_NE(le_load_u32(image + 24), 0u);
    EXPECT_EQ(image[28], 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(image + 29), 5), "Music");
    EXPECT_EQ(le_load_i32(image + 44), 1);      // loop-back
    // The order has room for 256 entries of two bytes, from offset 48 up to 560, where the
    // previous chain's id follows. Entries past the order count are written as 0.
    EXPECT_EQ(le_load_i16(image + 48), 2);      // the order
    EXPECT_EQ(le_load_i16(image + 50), 1);
    EXPECT_EQ(le_load_i16(image + 52), 2);
    EXPECT_EQ(le_load_i16(image + 54), 0);
    EXPECT_EQ(le_load_u32(image + 560), 0u);    // no previous chain
    TrackRecord back{};
    soun_track_from_image(image, &back);
    // Reading the image turns the ids back into the same pointers, which is why this happens while
    // the title and its blocks are still open.
    EXPECT_EQ(back.file, t.file);
    EXPECT_EQ(back.sounds, t.sounds);
    EXPECT_EQ(back.themes, t.themes);
    EXPECT_EQ(back.chain, t.chain);
    EXPECT_EQ(back.previous, nullptr);
    EXPECT_EQ(back.sounds_loaded, 0x0102);

    // A sound: its next keeps none, itself, another of its list and one
    // outside apart.
    uint8_t s[SOUN_SOUND_IMAGE];
    // The bell was set to loop above, which makes it its own successor, and it is the second sound
    // of track 0, which gives it priority 2.
    const SoundRef &bell = t.sounds[1];
    soun_sound_to_image(&bell, t.sounds, t.sound_count, s);
    EXPECT_EQ(le_load_i32(s + 0), 2);           // priority
    EXPECT_EQ(le_load_i16(s + 4), 77);          // volume
    EXPECT_EQ(le_load_i16(s + 6), 128);         // pan
    EXPECT_EQ(s[8], 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(s + 9), 4), "bell");
    // Places count from 1 so that 0 can mean no successor; the bell at index 1 is written as 2.
    EXPECT_EQ(le_load_u32(s + 24), 2u);         // itself: its place from 1
    // The bell is resident and does have data in memory, but neither its address nor its handle
    // goes into the image. The id and the file's id further on are what identify its resource.
    EXPECT_EQ(le_load_u32(s + 28), 0u);         // data
    EXPECT_EQ(le_load_u32(s + 32), 0u);         // handle
    EXPECT_EQ(le_load_i32(s + 36), bell.id);
    EXPECT_EQ(le_load_u32(s + 40), static_cast<uint32_t>(t.file->id));
    EXPECT_EQ(le_load_i16(s + 44), SOUN_RESIDENT);
    const struct {
        // The click does not loop and has no successor, hence 0. In the chain of order 2,1,2 with
        // loop-back 1, entry 0 leads on to entry 1 and the last entry leads back to it, so both
        // are written as place 2.
        const SoundRef *from;
        uint32_t next;
    } links[] = {{&t.sounds[0], 0u}, {&t.chain[2], 2u}, {&t.chain[0], 2u}};
    for (const auto &l : links) {
        soun_sound_to_image(l.from, l.from == &t.sounds[0] ? t.sounds : t.chain, 3, s);
        EXPECT_EQ(le_load_u32(s + 24), l.next);
    }
    // This successor is in the sounds list while the chain is the list passed in, so it has no
    // place there and is written as all ones, distinct from both 0 and any real place.
    SoundRef outside = t.chain[0];
    outside.next = &t.sounds[0];
    soun_sound_to_image(&outside, t.chain, 3, s);
    EXPECT_EQ(le_load_u32(s + 24), 0xFFFFFFFFu);
    SoundRef read{};
    // The successor comes back as a number, because the reader is not given the list that the
    // place refers to; turning it into a pointer is left to the caller.
    uint32_t next = 0;
    soun_sound_to_image(&bell, t.sounds, t.sound_count, s);
    soun_sound_from_image(s, &read, &next);
    EXPECT_EQ(read.priority, 2);
    EXPECT_EQ(read.volume, 77);
    EXPECT_EQ(read.id, bell.id);
    EXPECT_EQ(read.state, SOUN_RESIDENT);
    EXPECT_EQ(read.data, nullptr);
    EXPECT_EQ(next, 2u);
}

TEST_F(Tracks, WithoutSoundTracksStillOpenPlayAndClose) {
    // The destructor starts sound again even when an ASSERT leaves the test early, and it does so
    // before TearDown and the next test's SetUp, which requires sound to be ready.
    struct Silence {
        Silence() { wave_shutdown_sound(); }
        ~Silence() { wave_init_sound(); }
    } silence;
    ASSERT_FALSE(wave_sound_ready());
    TrackFileSpec spec = music("Music", {1, 2}, {1, 2}, 0, {"click"});
    // The click is loaded when the track opens and the bell at first use, so both ways of loading
    // run without sound.
    spec.sounds.push_back({"bell", tracks_tone(1, 512), true});
    track_file("music.trak", spec);
    ASSERT_EQ(run("opentrackfile(\"music\")\nplaytheme(\"Music\")\nsinglesound(\"click\")\n"
                  "voicesound(\"bell\")\nsoundvol(\"click\", 3)\nmessage(soundvol(\"click\"))\n"
                  "message(soundpan(\"click\"))\nmessage(currentsound(3))\nmessage(currenttheme(2))\n"
                  "message(sounddone())\nmessage(voicedone())\nthemeorder(\"Music\", \"2\", 0, 1)\n"
                  "message(themeorder(\"Music\", 1))\nforceupdate()\nclosetrackfile(\"Music\")\n"
                  "message(counttracks())"),
              0);
    // Without sound the volume answers 0 although 3 was set, and the pan keeps its 128. No channel
    // names a sound or theme, and both done words answer True so that a script waiting for them
    // goes on. The theme order needs no channel and is kept as set.
    EXPECT_EQ(g_world_messages, (std::vector<std::string>{"0", "128", "", "", "True", "True", "2", "0"}));
}

// Track files whose records break their structure: the check refuses the
// record and the module stops through the fatal reporter naming itself,
// never reading past the data.
TEST_F(Tracks, DamagedTrackFilesEndInTheModulesFatalStop) {
    // The mixing thread is running, and a plain fork would copy the process without it, possibly
    // with a lock held. In this style the child starts the program afresh and runs this test up to
    // the statement that must exit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A patch names the resource, the offset, the type and the new value. Resource 0 is the
    // header, 1 the themes and 2 the sound list; the sounds' own data follow, with click at 5
    // behind the two themes. "1:560:i8=20" sets the length byte of the first theme's name, at 554
    // + 6, to 20, one more than its 20-byte field can hold.
    const struct {
        const char *rule;
        const char *patch;
        const char *message;
        const char *source = "Soun";
    } cases[] = {
        {"header under 52 bytes", "0:0:size=51", "Bad file type"},
        {"header name of 16 characters", "0:36:i8=16", "Bad file type"},
        {"header of another kind", "0:4:i32=1", "Bad file type"},
        {"header of another version", "0:0:i32=262144", "Fatal error"},
        {"themes under 554 bytes", "1:0:size=553", "Bad file type"},
        {"order count above 256", "1:28:i16=257", "Bad file type"},
        {"order count below 0", "1:28:i16=-1", "Bad file type"},
        {"theme count below 0", "1:546:i16=-1", "Bad file type"},
        {"theme count past the data", "1:546:i16=4", "Bad file type"},
        {"an order without themes", "1:546:i16=0", "Bad file type"},
        {"theme name past its field", "1:560:i8=20", "Bad file type"},
        {"sound list under 32 bytes", "2:0:size=31", "Bad file type"},
        {"sound count below 0", "2:28:i32=-1", "Bad file type"},
        {"sound count past the data", "2:28:i32=3", "Bad file type"},
        {"sound count past a track's", "2:28:i32=40000", "Bad file type"},
        {"sound name past its field", "2:42:i8=16", "Bad file type"},
        {"a sound of another kind", "5:4:i32=1", "Bad file type", "wave_load"},
    };
    for (const auto &c : cases) {
        // The patch is applied after a valid file has been built, so each case differs from a good
        // file in a single value and the stop can be put down to that rule.
        track_file("bad.trak", music("Music", {1, 2}, {2, 1}, 1, {"click"}), {c.patch});
        EXPECT_EXIT(run("opentrackfile(\"bad\")"), ::testing::ExitedWithCode(1),
                    std::string("Error message:\t") + c.message + "\nSource file:\t" + c.source)
            << c.rule;
    }
    // The same file undamaged opens, and a 19-character theme name is kept
    // as its first 15.
    TrackFileSpec spec = music("Music", {1, 2}, {2, 1}, 1, {"click"});
    // A theme's name has 20 bytes in the file, enough for 19 characters and the length, but 16 in
    // memory. The longer name is therefore legal and gets cut, with its length byte set to 15 to
    // match.
    spec.themes[0].name = "nineteen_characters";
    track_file("good.trak", spec);
    ASSERT_EQ(run("opentrackfile(\"good\")"), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(track(0).themes[0].name + 1), track(0).themes[0].name[0]),
              "nineteen_charac");
}

}  // namespace
