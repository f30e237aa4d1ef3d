// Puppet manifests: what they build (header, poses with frames, pages and
// layers, transitions stored from the lower page, voices, scripts) through
// the puppet writer, and the lines they refuse with their place.
#include <gtest/gtest.h>

#include <cstring>

#include "host/bytes.h"
#include "puppet_manifest.h"

namespace {

// Loaders that stand in for the files: a picture "NAME.png" becomes the
// bytes "c:NAME" or "t:NAME" (centred or top-left), a sound the bytes
// "s:NAME", a script its path; "missing" pictures and sounds cannot be read.
PuppetManifestLoaders fake_loaders() {
    // Makes a loader for one prefix. The returned lambda holds its own copy of the prefix, because
    // the string passed in is gone by the time the parser calls the loader.
    auto fake = [](const std::string &prefix) {
        return [prefix](const std::string &path, std::vector<uint8_t> *out, std::string *error) {
            if (path.find("missing") != std::string::npos) {
                *error = path + ": cannot read";
                return false;
            }
            // Keeps what follows the last slash, so dir/hum.wav gives "s:hum.wav". Without a slash
            // rfind gives npos, and adding 1 wraps to 0, which keeps the whole path.
            const std::string text = prefix + path.substr(path.rfind('/') + 1);
            out->assign(text.begin(), text.end());
            return true;
        };
    };
    PuppetManifestLoaders l;
    l.script = [](const std::string &path, std::vector<uint8_t> *out, std::string *) {
        out->assign(path.begin(), path.end());  // the path stands for the compiled script
        return true;
    };
    l.sound = fake("s:");
    // The prefix records whether the parser asked for a centred picture, so the tests can tell the
    // two placements apart by the bytes alone. The lambda copies fake because it is called after
    // this function has returned.
    l.sprite = [fake](const std::string &path, bool centred, std::vector<uint8_t> *out, std::string *error) {
        return fake(centred ? "c:" : "t:")(path, out, error);
    };
    // A single 'q' marks the silence, so it cannot be confused with a loaded sound, which begins
    // with "s:".
    l.silence = [] { return std::vector<uint8_t>{'q'}; };
    return l;
}

// Gives the empty string when the parse succeeds and the message when it fails, so one comparison
// checks both. The manifest is placed in dir/ to show that its names are resolved from there.
std::string parse(const std::string &text, PuppetFileSpec *spec) {
    std::string error;
    return puppet_manifest_parse("dir/m.txt", text, fake_loaders(), spec, &error) ? "" : error;
}

std::string text_of(const std::vector<uint8_t> &d) { return std::string(d.begin(), d.end()); }
// Reads a string stored as a length byte at `at` followed by that many characters.
std::string pstring(const std::vector<uint8_t> &d, size_t at) { return std::string(d.begin() + long(at) + 1, d.begin() + long(at) + 1 + d[at]); }

// Pages 0 and 3 leave a gap between them, the transition is listed from the higher page, a pose
// name with a space is quoted, and the subtitle has a double space inside it. Each of these is
// checked below.
const char k_manifest[] =
    "# a host\n"
    "puppetfile Host 640 360\n"
    "playervoices\n"
    "idle 1 100 200\n"
    "bevel band.png\n"
    "script talk talk.sls\n"
    "page 0\n"
    "  layer 0 room.png\n"
    "  layer 2 m1.png m2.png\n"
    "page 3\n"
    "  layer 0 far.png\n"
    "transition 3 0 a.png b.png\n"
    "pose rest 0\n"
    "  frame 0=0@0,0 2=1@190,290\n"
    "pose \"idle 1\" 3 hum.wav\n"
    "  subtitle  Hums a  tune\n"
    "  frame 10 20 30 40 0=-1@5,6\n"
    "voice yes yes.wav Yes, please!\n";

}  // namespace

TEST(PuppetManifest, BuildsPosesPagesTransitionsAndVoices) {
    // Comments and blank lines before the first entry do not keep a file from being recognised.
    EXPECT_TRUE(puppet_manifest_is_puppet_file("# x\n\npuppetfile P 1 1\n"));
    EXPECT_FALSE(puppet_manifest_is_puppet_file("stagefile S\n"));
    PuppetFileSpec s;
    ASSERT_EQ(parse(k_manifest, &s), "");
    EXPECT_EQ(s.name, "Host");
    EXPECT_TRUE(s.player_voices);
    // The manifest counts idle times from 1 and the arrays from 0, so "idle 1 100 200" lands at
    // index 0.
    EXPECT_EQ(s.idle_min[0], 100);
    EXPECT_EQ(s.idle_max[0], 200);
    EXPECT_EQ(text_of(s.bevel), "c:band.png");
    ASSERT_EQ(s.scripts.size(), 1u);
    EXPECT_EQ(text_of(s.scripts[0].script), "dir/talk.sls");
    // Pages keep their own numbers and are not packed together: 0 and 3 are used, 1 and 2 stay
    // empty.
    EXPECT_EQ((std::array<bool, 4>{true, false, false, true}), s.page_used);
    ASSERT_EQ(s.pages[0].layers[2].size(), 2u);
    EXPECT_EQ(text_of(s.pages[0].layers[2][1]), "t:m2.png") << "layers are placed by their corner";
    // Listed from page 3 to page 0, stored from 0 up to 3.
    ASSERT_EQ(s.transitions[2].size(), 2u);
    // The manifest lists a.png and then b.png on the way from 3 to 0. Stored from 0 to 3 the order
    // turns round, so b.png comes first. The pair 0 and 3 has index 2.
    EXPECT_EQ(text_of(s.transitions[2][0]), "c:b.png");
    ASSERT_EQ(s.poses.size(), 2u);
    EXPECT_EQ(text_of(s.poses[0].sound), "q") << "a pose without a voice is silent";
    EXPECT_EQ(s.poses[1].name, "idle 1");
    // The blanks before the subtitle are dropped, those within it are kept.
    EXPECT_EQ(s.poses[1].subtitle, "Hums a  tune");
    ASSERT_EQ(s.poses[1].frames.size(), 1u);
    const PuppetFrameSpec &f = s.poses[1].frames[0];
    EXPECT_EQ(f.top, 10);
    EXPECT_EQ(f.right, 40);
    // The entry 0=-1@5,6 reads as layer 0, picture -1, then the vertical place before the
    // horizontal one.
    EXPECT_EQ(f.picture[0], -1);
    EXPECT_EQ(f.v[0], 5);
    EXPECT_EQ(f.h[0], 6);
    // Picture indexes count from 0, so 2=1@190,290 picks m2.png, the second picture of layer 2.
    EXPECT_EQ(s.poses[0].frames[0].picture[2], 1);
    EXPECT_EQ(s.poses[0].frames[0].h[2], 290);
    ASSERT_EQ(s.voices.size(), 1u);
    EXPECT_EQ(s.voices[0].text, "Yes, please!");

    // The writer's records: header, voices, scripts, pages.
    std::vector<std::vector<uint8_t>> r;
    std::string error;
    ASSERT_TRUE(title_build_puppet_file(s, &r, &error)) << error;
    const std::vector<uint8_t> &phed = r[0];
    EXPECT_EQ(le_load_i16(phed.data() + 32), 1);
    // The header stores the height before the width, the other way round from the puppetfile line.
    EXPECT_EQ(le_load_i16(phed.data() + 38), 360);
    EXPECT_EQ(le_load_i16(phed.data() + 40), 640);
    EXPECT_EQ(le_load_i32(phed.data() + 58), 100);
    // The field holds the number of another resource. Following it to the bytes checks both the
    // link and what it leads to.
    EXPECT_EQ(text_of(r[size_t(le_load_i32(phed.data() + 90))]), "c:band.png");
    EXPECT_EQ(pstring(phed, 94), "Host");
    EXPECT_EQ(le_load_i16(phed.data() + 110), 2);
    // Pose records begin at 112 and are 312 bytes long, so 112 + 312 is the second pose, "idle 1",
    // which is on page 3.
    EXPECT_EQ(le_load_i16(phed.data() + 112 + 312), 3);
    EXPECT_EQ(text_of(r[size_t(le_load_i32(phed.data() + 112 + 312 + 8))]), "s:hum.wav");
    EXPECT_EQ(pstring(phed, 112 + 312 + 24), "Hums a  tune");
    EXPECT_EQ(pstring(phed, 112 + 312 + 280), "idle 1");
    // The pose leads to its frames at offset 12 of its record. That resource has a count at 20 and
    // its first frame at 22, where the top (10) and the picture of layer 0 (-1) are read.
    const std::vector<uint8_t> &frmr = r[size_t(le_load_i32(phed.data() + 112 + 312 + 12))];
    EXPECT_EQ(le_load_i16(frmr.data() + 20), 1);
    EXPECT_EQ(le_load_i16(frmr.data() + 22 + 8), 10);
    EXPECT_EQ(le_load_i16(frmr.data() + 22 + 16), -1);
    const std::vector<uint8_t> &plyr = r[1];
    EXPECT_EQ(le_load_i16(plyr.data() + 22), 1);
    // The first voice begins at 24, with its text at 8 and its name at 264 within the record.
    EXPECT_EQ(pstring(plyr, 24 + 8), "Yes, please!");
    EXPECT_EQ(pstring(plyr, 24 + 264), "yes");
    const std::vector<uint8_t> &page = r[3];
    // Four page links follow one another from 22, four bytes each: page 0 at 22, page 1 at 26,
    // page 3 at 34. A page that is not used has 0.
    EXPECT_NE(le_load_i32(page.data() + 22), 0);
    EXPECT_EQ(le_load_i32(page.data() + 26), 0) << "page 1 is not there";
    const std::vector<uint8_t> &base3 = r[size_t(le_load_i32(page.data() + 34))];
    EXPECT_EQ(le_load_i16(base3.data() + 22), 1);
    EXPECT_EQ(text_of(r[size_t(le_load_i32(base3.data() + 28))]), "t:far.png");
    // The transition records begin at 38 and are 262 bytes apart. The third is the one between
    // pages 0 and 3; it has two pictures and b.png is its first.
    EXPECT_EQ(le_load_i16(page.data() + 38 + 262 * 2), 2);
    EXPECT_EQ(text_of(r[size_t(le_load_i32(page.data() + 38 + 262 * 2 + 6))]), "c:b.png");
}

TEST(PuppetManifest, RefusesWhatTheRuntimeCouldNotPlayWithTheLine) {
    // Every text here breaks a rule the parser can check, and the number in the message is the
    // line of the entry that breaks it, counted from 1.
    const struct {
        std::string text, error;
    } cases[] = {
        {"page 0\n", "dir/m.txt:1: the first entry is puppetfile NAME WIDTH HEIGHT"},
        {"puppetfile P 640\n", "dir/m.txt:1: puppetfile NAME WIDTH HEIGHT, sizes 1..4096"},
        {"puppetfile P 640 360\nlayer 0 a.png\n", "dir/m.txt:2: a layer belongs to a page: page N first"},
        {"puppetfile P 640 360\npage 4\n", "dir/m.txt:2: page N, N 0..3"},
        {"puppetfile P 640 360\npage 0\nlayer 11 a.png\n", "dir/m.txt:3: layer K FILE.png ..., K 0..10"},
        {"puppetfile P 640 360\npage 0\nlayer 0 missing.png\n", "dir/m.txt:3: dir/missing.png: cannot read"},
        {"puppetfile P 640 360\ntransition 1 1 a.png\n",
         "dir/m.txt:2: transition A B FILE.png ..., two different pages 0..3"},
        {"puppetfile P 640 360\nframe 0=0@0,0\n", "dir/m.txt:2: a frame belongs to a pose: pose NAME PAGE first"},
        {"puppetfile P 640 360\npose p 0\nframe 0=0@0\n", "dir/m.txt:3: '0=0@0' is not K=INDEX@V,H (K 0..10, INDEX -1..31)"},
        {"puppetfile P 640 360\npose p 0\nframe 11=0@0,0\n", "dir/m.txt:3: '11=0@0,0' is not K=INDEX@V,H (K 0..10, INDEX -1..31)"},
        {"puppetfile P 640 360\npose \"p 0\n", "dir/m.txt:2: a quoted name has no closing quote"},
        {"puppetfile P 640 360\nidle 5 1 2\n", "dir/m.txt:2: idle K MIN MAX, K 1..4, 0 <= MIN <= MAX"},
        {"puppetfile P 640 360\nidle 1 3 2\n", "dir/m.txt:2: idle K MIN MAX, K 1..4, 0 <= MIN <= MAX"},
        {"puppetfile P 640 360\nvoice yes yes.wav\n", "dir/m.txt:2: voice NAME SOUND.wav TEXT"},
        {"puppetfile P 640 360\ndance\n", "dir/m.txt:2: unknown line 'dance'"},
        {"# nothing\n", "dir/m.txt: the first entry is puppetfile NAME WIDTH HEIGHT"},
    };
    // The messages are compared whole, so a changed wording in the parser shows up here. Each case
    // gets a fresh spec, so nothing is carried over from the one before.
    for (const auto &c : cases) {
        PuppetFileSpec s;
        EXPECT_EQ(parse(c.text, &s), c.error) << c.text;
    }
    // What the writer refuses of a parsed manifest.
    const struct {
        std::string text, error;
    } unwritable[] = {
        {"puppetfile P 640 360\nscript s s.sls\npage 0\npose p 0\n", "the pose \"p\" needs 1..32767 frames"},
        {"puppetfile P 640 360\nscript s s.sls\npage 0\npose p 2\nframe 0=0@0,0\n",
         "the pose \"p\" is on a page the puppet does not have"},
        {"puppetfile P 640 360\npage 0\npose p 0\nframe 0=0@0,0\n", "a puppet has at least one script"},
        {"puppetfile ABCDEFGHIJKLMNOP 640 360\nscript s s.sls\n", "the puppet \"ABCDEFGHIJKLMNOP\" is longer than 15 characters"},
    };
    for (const auto &c : unwritable) {
        PuppetFileSpec s;
        // The parse has to succeed first; otherwise the refusal below would not be the writer's.
        ASSERT_EQ(parse(c.text, &s), "") << c.text;
        std::vector<std::vector<uint8_t>> r;
        std::string error;
        EXPECT_FALSE(title_build_puppet_file(s, &r, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}
