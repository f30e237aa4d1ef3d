// Puppets as scripts drive them: opening and closing with their messages,
// the sizes a puppet may have, the chain puppet script, post script, the
// commands refused without a puppet, the bevel, the parameters and the
// queries, the end of a title and broken files.
#include "puppet_fixture.h"

#include <set>

#include "platform/rsrc.h"

namespace {

// Each test writes a generated puppet file, drives it from script code through run() or send(),
// and compares the error and the joined message log with what is expected. A title stays alive
// between calls, so table-driven tests call close_title() first in each row to drop the puppet
// left by the row before. Shared state such as the open file, the bevel and the message log is
// read through the pupp_ functions and g_world_messages. The last two tests go below the scripts:
// one opens damaged files directly and cleans up by hand, the other runs the record checks on raw
// resource bytes. The constant here is the title's second script, which holds the one handler that
// the puppet scripts lack.
const char k_post[] = "code postonly()\nmessage(me)\nmessage(target)\nendcode\n";

}  // namespace

TEST_F(Puppet, OpeningAndClosingSendTheirMessages) {
    puppet_file("kim.pupp", kim());
    ASSERT_EQ(run("openpuppetfile(\"kim\")\nmessage(currentpuppet())\nmessage(puppetvisible())\n"
                  "closepuppetfile()\nmessage(currentpuppet())\nmessage(puppetvisible())"),
              0);
    // The log is joined with bars, so the empty field before False is currentpuppet() after the
    // close. The order also shows that the open message is handled before openpuppetfile returns
    // to the script.
    EXPECT_EQ(messages(), "openpuppet talk|Kim|True|closepuppet talk||False");
    EXPECT_NE(rec.joined().find("rave_raise_redraw_level(2)"), std::string::npos);
    EXPECT_EQ(pupp_open_file(), nullptr);
}

// The stage is 640 by 480. A full-height puppet leaves a band of 0 and one of 360 leaves 480 - 360
// = 120. A height of 420 would fit but is still refused, so fitting on the stage is not enough.
TEST_F(Puppet, APuppetIsAsLargeAsTheStageOrLeavesTheBandBelowIt) {
    struct Case {
        int16_t width, height;
        ScriptError error;
        // Compared just for rows that open, since a refused file has no band to measure.
        int16_t band;
    } cases[] = {
        {640, 360, 0, 120}, {640, 480, 0, 0}, {640, 420, SERR_BAD_MASTER_SIZE, 0},
        {639, 360, SERR_BAD_MASTER_SIZE, 0}, {640, 481, SERR_BAD_MASTER_SIZE, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Without this the second row would fail with SERR_PUPPET_OPEN, as a puppet stays open
        // until its title ends or a script closes it.
        close_title();
        PuppetFileSpec s = kim(c.height);
        s.width = c.width;
        puppet_file("kim.pupp", s);
        EXPECT_EQ(run("openpuppetfile(\"kim\")"), c.error);
        // A refused size must also leave no file behind as the open puppet.
        EXPECT_EQ(pupp_open_file() != nullptr, c.error == 0);
        if (!c.error) { EXPECT_EQ(pupp_band_height(), c.band); }
    }
}

TEST_F(Puppet, ASecondOpenAndAnOldHeaderAreRefused) {
    puppet_file("kim.pupp", kim());
    PuppetFileSpec other = kim();
    other.name = "Lou";
    puppet_file("lou.pupp", other);
    EXPECT_EQ(run("openpuppetfile(\"kim\")\nopenpuppetfile(\"lou\")"), SERR_PUPPET_OPEN);
    EXPECT_EQ(messages(), "openpuppet talk") << "the second file was never opened";
    close_title();
    // A header of another version closes the file again and tells the
    // script; a second try checks it again.
    puppet_file("old.pupp", kim(), {"0:0:i32=262144"});
    // The patch reads RESOURCE:OFFSET:TYPE=VALUE, so it overwrites the first 32 bits of resource
    // 0, the header, with 262144.
    EXPECT_EQ(run("openpuppetfile(\"old\")"), SERR_OLD_FILE_VERSION);
    EXPECT_EQ(pupp_open_file(), nullptr);
    // Running the same handler again must give the version error once more. SERR_PUPPET_OPEN or
    // success here would mean that the first refusal left something behind.
    EXPECT_EQ(send("t()"), SERR_OLD_FILE_VERSION);
}

TEST_F(Puppet, CommandsWithoutAPuppetFailAndChangeNothing) {
    // Two codes are in use. Most commands answer SERR_NO_OBJECT, while puppetspeak and puppetevent
    // answer SERR_PUPPET_OPEN, the same code that a second open gets.
    const struct {
        const char *call;
        ScriptError error;
    } cases[] = {
        {"closepuppetfile()", SERR_NO_OBJECT},
        {"puppetbevel(\"yes\", 1)", SERR_NO_OBJECT},
        {"puppetclear()", SERR_NO_OBJECT},
        {"puppetscramble()", SERR_NO_OBJECT},
        {"message(countbevels())", SERR_NO_OBJECT},
        {"puppetvisible(true)", SERR_NO_OBJECT},
        {"sendtopuppet(\"talk\", who())", SERR_NO_OBJECT},
        {"message(sendtopuppetfx(\"talk\", value()))", SERR_NO_OBJECT},
        {"puppetscript(\"talk\")", SERR_NO_OBJECT},
        {"message(countpuppetscripts())", SERR_NO_OBJECT},
        {"message(indextopuppetscript(1))", SERR_NO_OBJECT},
        {"message(countpuppetsounds())", SERR_NO_OBJECT},
        {"message(indextopuppetsoundname(1))", SERR_NO_OBJECT},
        {"message(indextopuppetsubtitle(1))", SERR_NO_OBJECT},
        {"puppetspeak(\"rest\")", SERR_PUPPET_OPEN},
        {"message(puppetevent(0))", SERR_PUPPET_OPEN},
    };
    for (const auto &c : cases) {
        close_title();
        EXPECT_EQ(run(c.call), c.error) << c.call;
        // Where a row wraps a query in message(), the failing argument must stop the handler
        // before anything is shown.
        EXPECT_EQ(messages(), "") << c.call;
        g_world_messages.clear();
    }
    // A hidden puppet neither speaks nor waits.
    puppet_file("kim.pupp", kim());
    close_title();
    EXPECT_EQ(run("openpuppetfile(\"kim\")\npuppetvisible(false)\npuppetspeak(\"rest\")"), SERR_PUPPET_OPEN);
    // t() starts again at openpuppetfile, which now fails because the hidden puppet was never
    // closed. The code equals that of the failed puppetspeak, so the two checks look alike but
    // cover different statements.
    EXPECT_EQ(send("t()"), SERR_PUPPET_OPEN) << "still open: a second open is refused the same way";
}

TEST_F(Puppet, MessagesTravelThePuppetScriptAndThePostScript) {
    puppet_file("kim.pupp", kim());
    // The rows show the lookup order. Script names match without regard to case, so "OTHER"
    // reaches other. postonly() is not answered by the puppet script and falls through to the post
    // script, where me is BootFile but target is still other. The fx form hands back the handler's
    // value, here 7.
    const struct {
        const char *call;
        ScriptError error;
        const char *shown;
    } cases[] = {
        {"sendtopuppet(\"talk\", who())", 0, "talk|talk"},
        {"sendtopuppet(\"OTHER\", hi())", 0, "hi other"},
        {"sendtopuppet(\"other\", postonly())", 0, "BootFile|other"},
        {"message(sendtopuppetfx(\"talk\", value()))", 0, "7"},
        {"sendtopuppet(\"nobody\", who())", SERR_NO_OBJECT, ""},
        {"sendtopuppet(\"talk\" who())", SERR_EXPECTED_COMMA, ""},
        {"sendtopuppet(3, who())", SERR_BAD_ARGUMENT_TYPE, ""},
    };
    for (const auto &c : cases) {
        close_title();
        // Opening sits in its own handler so that its messages can be cleared before the row runs,
        // and the title needs k_post as its second script for the postonly() row.
        title(std::string("code t()\n") + c.call + "\nendcode\ncode open()\nopenpuppetfile(\"kim\")\nendcode\n", k_post);
        ASSERT_EQ(send("open()"), 0);
        g_world_messages.clear();
        EXPECT_EQ(send("t()"), c.error) << c.call;
        EXPECT_EQ(messages(), c.shown) << c.call;
    }
}

TEST_F(Puppet, AFailingCloseKeepsThePuppetAndTheEndOfATitleClosesIt) {
    PuppetFileSpec s = kim();
    // The message comes before the failing return, so a "no" in the log proves that the close
    // handler ran even though it ended in an error.
    s.scripts[0].script = world_compile("code closepuppet()\nmessage(\"no\")\nreturn nosuchthing\nendcode\n");
    puppet_file("kim.pupp", s);
    EXPECT_NE(run("openpuppetfile(\"kim\")\nclosepuppetfile()"), 0);
    // The close message is sent before the file is released, so an error in its handler leaves the
    // puppet open and the script can try again.
    EXPECT_NE(pupp_open_file(), nullptr);
    // The end of the title: the close message (its error ignored), then the
    // file closes.
    g_world_messages.clear();
    close_title();
    EXPECT_EQ(messages(), "no");
    EXPECT_EQ(pupp_open_file(), nullptr);
}

TEST_F(Puppet, TheBevelHoldsFiveAnswers) {
    puppet_file("kim.pupp", kim());
    std::string body = "openpuppetfile(\"kim\")\n";
    for (int i = 1; i <= 5; i++) body += "puppetbevel(\"answer " + std::to_string(i) + "\", " + std::to_string(i) + ")\n";
    body += "message(countbevels())\npuppetscramble()\nmessage(countbevels())\n";
    ASSERT_EQ(run(body), 0);
    EXPECT_EQ(messages(), "openpuppet talk|5|5");
    // Scrambled, the same five answers are there with their values.
    const PuppetBevel *b = pupp_bevel();
    std::set<std::string> seen;
    for (int i = 0; i < b->count; i++) {
        // The text is a Pascal string: byte 0 is the length and the characters start at byte 1.
        const std::string text(reinterpret_cast<const char *>(b->answers[i].text + 1), b->answers[i].text[0]);
        EXPECT_EQ(text, "answer " + std::to_string(b->answers[i].value));
        seen.insert(text);
    }
    // The loop alone would pass if one answer appeared five times; five distinct texts rule out
    // duplicates and losses.
    EXPECT_EQ(seen.size(), 5u);
    close_title();
    // A new title starts with an empty bevel.
    title("code t()\n" + body + "endcode\ncode more()\npuppetbevel(\"six\", 6)\nendcode\n"
          "code wrong()\npuppetbevel(3, 1)\nendcode\ncode clear()\npuppetclear()\nmessage(countbevels())\nendcode\n");
    // Success here is itself the proof of an empty start: with answers left over from the old
    // title, one of the five puppetbevel calls would get SERR_BEVEL_FULL.
    ASSERT_EQ(send("t()"), 0);
    EXPECT_EQ(send("more()"), SERR_BEVEL_FULL);
    EXPECT_EQ(pupp_bevel()->count, 5);
    // The bevel is still full at this point, so the argument's type is checked before the room for
    // it.
    EXPECT_EQ(send("wrong()"), SERR_BAD_ARGUMENT_TYPE);
    g_world_messages.clear();
    EXPECT_EQ(send("clear()"), 0);
    EXPECT_EQ(messages(), "0");
}

// No puppet is opened here: parameters and the base name can be set and read without one.
TEST_F(Puppet, ParametersReadBackAndTheFontNameFitsItsField) {
    const std::string long_font(70, 'F');
    std::string body;
    // Reads the nine defaults first, before anything is set, so the expected text starts with nine
    // values.
    for (int selector : {2, 3, 4, 5, 6, 7, 8, 9, 10}) body += "message(puppetparam(" + std::to_string(selector) + "))\n";
    // Values are narrowed to their fields. 33489151 is 0x1FF00FF and keeps its low 24 bits,
    // 0xFF00FF or 16711935. 65545 is 65536 + 9 and reads back as 9. Selector 9 keeps its sign, so
    // -1 stays -1. The font of 70 characters is cut to 63 without an error, while a base name may
    // have 31 and is refused at 32.
    body += "puppetparam(3, 33489151)\npuppetparam(6, 65545)\npuppetparam(9, -1)\npuppetparam(5, \"" + long_font +
            "\")\nmessage(puppetparam(3))\nmessage(puppetparam(6))\nmessage(puppetparam(9))\nmessage(puppetparam(5))\n"
            "puppetbase(\"" + std::string(31, 'b') + "\")\nmessage(puppetbase())";
    ASSERT_EQ(run(body), 0);
    EXPECT_EQ(messages(), "0|16777215|16711680|Arial|8|0|0|2|8|16711935|9|-1|" + std::string(63, 'F') + "|" +
                              std::string(31, 'b'));
    PuppetRecord r;
    runt_get_puppet(&r);
    // The record's length byte must agree with the cut text, not with the 70 characters passed in.
    EXPECT_EQ(r.font[0], 63);
    // Selectors run from 2 to 10, so 1 and 11 are the nearest values outside. Selector 5 takes a
    // string and the numeric ones refuse it.
    const struct {
        const char *call;
        ScriptError error;
    } refused[] = {
        {"puppetparam(1, 1)", SERR_BAD_ARGUMENT_TYPE},     {"puppetparam(11, 1)", SERR_BAD_ARGUMENT_TYPE},
        {"puppetparam(\"3\", 1)", SERR_BAD_ARGUMENT_TYPE}, {"puppetparam(5, 3)", SERR_BAD_ARGUMENT_TYPE},
        {"puppetparam(6, \"x\")", SERR_BAD_ARGUMENT_TYPE}, {"message(puppetparam(1))", SERR_BAD_ARGUMENT_TYPE},
        {"puppetbase(\"" "12345678901234567890123456789012" "\")", SERR_STRING_TOO_LONG},
        {"puppetgrab(1)", SERR_BAD_ARGUMENT_TYPE},
    };
    for (const auto &c : refused) {
        close_title();
        EXPECT_EQ(run(c.call), c.error) << c.call;
    }
}

TEST_F(Puppet, ScriptsAndPosesAreListed) {
    puppet_file("kim.pupp", kim());
    // Indexes count from 1: with two scripts, 0 and 3 both give SERR_NO_OBJECT, while an index of
    // the wrong type gives a type error. Brightness and contrast are set with three values and
    // read back one at a time, so puppetbrightness(2) answers 20.
    const struct {
        const char *call;
        ScriptError error;
        const char *shown;
    } cases[] = {
        {"message(countpuppetscripts())", 0, "2"},
        {"message(indextopuppetscript(2))", 0, "other"},
        {"message(indextopuppetscript(3))", SERR_NO_OBJECT, ""},
        {"message(indextopuppetscript(0))", SERR_NO_OBJECT, ""},
        {"message(indextopuppetscript(\"1\"))", SERR_BAD_ARGUMENT_TYPE, ""},
        {"message(countpuppetsounds())", 0, "2"},
        {"message(indextopuppetsoundname(2))", 0, "wave"},
        {"message(indextopuppetsubtitle(1))", 0, "At rest"},
        {"message(indextopuppetsubtitle(3))", SERR_NO_OBJECT, ""},
        {"puppetscript(\"other\")", 0, ""},
        {"puppetscript(\"nobody\")", SERR_NO_OBJECT, ""},
        {"puppetbrightness(10, 20, 30)\nmessage(puppetbrightness(2))", 0, "20"},
        {"puppetcontrast(1, 2, 3)\nmessage(puppetcontrast(3))", 0, "3"},
    };
    for (const auto &c : cases) {
        close_title();
        title(std::string("code t()\n") + c.call + "\nendcode\ncode open()\nopenpuppetfile(\"kim\")\nendcode\n");
        ASSERT_EQ(send("open()"), 0);
        g_world_messages.clear();
        EXPECT_EQ(send("t()"), c.error) << c.call;
        EXPECT_EQ(messages(), c.shown) << c.call;
    }
}

TEST_F(Puppet, BrokenPuppetFilesAreFatalStops) {
    // Resource 0 'PHED', 1 'PLYR', 2 'TALK', 3 'PAGE', 4 the bevel, 5 and 6
    // the scripts, 7 the 'BASE' of page 0.
    const struct {
        const char *what;
        std::vector<std::string> patches;
    } cases[] = {
        {"a 'TALK' without scripts", {"2:22:i16=0"}},
        {"a layer of 33 pictures", {"7:22:i16=33"}},
        {"a pose on page 4", {"0:112:i16=4"}},
        {"the page of the base pose without its 'BASE'", {"3:22:i32=0"}},
        {"'PLYR' of the wrong kind", {"1:4:i32=0"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        close_title();
        puppet_file("bad.pupp", kim(), c.patches);
        title("");
        // The name is a Pascal string of length 3. The literal is split because b, a and d are hex
        // digits and would otherwise be read as part of the \x03 escape.
        EXPECT_FATAL_WITH(pupp_open_puppet(reinterpret_cast<const uint8_t *>("\x03" "bad")), "");
        // What the stop left: the file open with what it got held (a
        // refused get keeps its resource too), maybe a record marked open.
        PuppetRecord r;
        // The open mark is cleared by hand because the stop cut the open short, and the next row
        // has to start with no puppet open.
        runt_get_puppet(&r);
        r.open = 0;
        runt_put_puppet(&r);
        pupp_reset_state();
        VirtualFile *f = nullptr;
        // Looks for the puppet file among the open files; the boot file is open too and must be
        // left alone.
        for (virt_get_first_file(&f); f; f = f->next_open)
            if (f != runt_boot_file && !f->closed) break;
        ASSERT_NE(f, nullptr);
        for (ResourceId id = 0; id < 32; id++)
            for (int n = 0; n < 4 && virt_lock_count(f, id) > 0; n++) virt_release_and_drop(f, id);
        // The scripts taken from this file are dropped while it is still open, before the close
        // that has to succeed.
        runt_drop_file_scripts(f);
        EXPECT_EQ(virt_close_file(f), 0);
    }
}

TEST_F(Puppet, TheRecordChecksRefuseUnsoundStructure) {
    std::vector<std::vector<uint8_t>> built;
    std::string error;
    ASSERT_TRUE(title_build_puppet_file(kim(), &built, &error)) << error;
    // Resources 0 to 3 have fixed places, but these two are found by kind. The kind is at bytes 4
    // to 7 and reads backwards in memory, so 'FRMR' appears as RMRF and 'BASE' as ESAB. The first
    // match is kept.
    int frmr = -1, base = -1;
    for (size_t i = 0; i < built.size(); i++) {
        if (built[i].size() >= 8 && std::memcmp(built[i].data() + 4, "RMRF", 4) == 0 && frmr < 0) frmr = int(i);
        if (built[i].size() >= 8 && std::memcmp(built[i].data() + 4, "ESAB", 4) == 0 && base < 0) base = int(i);
    }
    // These stop the test instead of just failing it, because an index of -1 would be used on the
    // resource list below.
    ASSERT_GE(frmr, 0);
    ASSERT_GE(base, 0);
    using Check = int16_t (*)(MemHandle, int16_t);
    // Rows sit on both sides of each limit: page 3 passes while 4 and -1 fail, 64 transition
    // pictures pass and 65 fail, 32 layer pictures pass and 33 fail. In the header the pose count
    // is at 110 and the poses start at 112, each 312 bytes long, so the second pose's page is at
    // 112 + 312 = 424. Patching a later element, as at 424, 300 or 2642, shows that a check goes
    // past the first one.
    const struct {
        const char *what;
        Check check;
        int resource;
        std::string patch;  // OFFSET:TYPE=VALUE, or "" for the record as built
        int16_t result;
    } cases[] = {
        {"header", rsrc_check_phed, 0, "", 0},
        {"header of another version", rsrc_check_phed, 0, "0:i32=262144", ERR_BAD_VERSION},
        {"header cut before its poses", rsrc_check_phed, 0, "0:size=100", ERR_BAD_FILE_TYPE},
        {"negative pose count", rsrc_check_phed, 0, "110:i16=-1", ERR_BAD_FILE_TYPE},
        {"more poses than the data holds", rsrc_check_phed, 0, "110:i16=3", ERR_BAD_FILE_TYPE},
        {"puppet name of 16", rsrc_check_phed, 0, "94:i8=16", ERR_BAD_FILE_TYPE},
        {"pose on page 4", rsrc_check_phed, 0, "424:i16=4", ERR_BAD_FILE_TYPE},
        {"pose on page -1", rsrc_check_phed, 0, "112:i16=-1", ERR_BAD_FILE_TYPE},
        {"pose on page 3", rsrc_check_phed, 0, "112:i16=3", 0},
        {"pose name of 32", rsrc_check_phed, 0, "392:i8=32", ERR_BAD_FILE_TYPE},
        {"voices", rsrc_check_plyr, 1, "", 0},
        {"negative voice count", rsrc_check_plyr, 1, "22:i16=-1", ERR_BAD_FILE_TYPE},
        {"a voice the data lacks", rsrc_check_plyr, 1, "22:i16=1", ERR_BAD_FILE_TYPE},
        {"scripts", rsrc_check_talk, 2, "", 0},
        {"no script", rsrc_check_talk, 2, "22:i16=0", ERR_BAD_FILE_TYPE},
        {"a script the data lacks", rsrc_check_talk, 2, "22:i16=3", ERR_BAD_FILE_TYPE},
        {"script name of 32", rsrc_check_talk, 2, "32:i8=32", ERR_BAD_FILE_TYPE},
        {"pages", rsrc_check_page, 3, "", 0},
        {"64 transition pictures", rsrc_check_page, 3, "38:i16=64", 0},
        {"65 transition pictures", rsrc_check_page, 3, "300:i16=65", ERR_BAD_FILE_TYPE},
        {"negative transition count", rsrc_check_page, 3, "38:i16=-1", ERR_BAD_FILE_TYPE},
        {"pages cut", rsrc_check_page, 3, "0:size=1609", ERR_BAD_FILE_TYPE},
        {"layers", rsrc_check_base, base, "", 0},
        {"32 layer pictures", rsrc_check_base, base, "22:i16=32", 0},
        {"33 layer pictures", rsrc_check_base, base, "2642:i16=33", ERR_BAD_FILE_TYPE},
        {"negative layer count", rsrc_check_base, base, "22:i16=-1", ERR_BAD_FILE_TYPE},
        {"layers cut", rsrc_check_base, base, "0:size=2903", ERR_BAD_FILE_TYPE},
        {"frames", rsrc_check_frmr, frmr, "", 0},
        {"no frame", rsrc_check_frmr, frmr, "20:i16=0", ERR_BAD_FILE_TYPE},
        {"frames the data lacks", rsrc_check_frmr, frmr, "20:i16=5", ERR_BAD_FILE_TYPE},
        {"frames as the wrong kind", rsrc_check_base, frmr, "", ERR_BAD_FILE_TYPE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each row keeps one row's patch out of the next.
        std::vector<std::vector<uint8_t>> r = built;
        if (!c.patch.empty()) {
            // The table leaves out the resource number, so it is put in front here: resource 0
            // with "110:i16=3" becomes "0:110:i16=3".
            ASSERT_TRUE(title_apply_patch(std::to_string(c.resource) + ":" + c.patch, &r, &error)) << error;
        }
        const std::vector<uint8_t> &d = r[size_t(c.resource)];
        // The checks take a memory handle, so the bytes are copied into one of exactly their size;
        // that size is what the rows with cut or missing data depend on.
        MemHandle h = mem_new_handle(int32_t(d.size()));
        std::memcpy(mem_lock_handle(h), d.data(), d.size());
        mem_unlock_handle(h);
        EXPECT_EQ(c.check(h, 0), c.result);
        // The handle still belongs to the test after the check, whether the record was accepted or
        // refused.
        mem_dispose_handle(h);
    }
}
