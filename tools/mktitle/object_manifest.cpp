// Cast and shop manifests read into the records the cast and shop writer takes.
#include "object_manifest.h"

#include <sstream>

#include "manifest_lines.h"

// Turns the text of a cast or shop manifest into an ObjectFileSpec, and tells from a text's kind
// whether it is such a manifest. The current position is the last member in the spec and that
// member's last animation, so the order of the lines decides where a value lands. Scripts, sprites
// and sounds come as bytes from the caller's loaders, and the first failure ends the parse.
bool object_manifest_is_object_file(const std::string &text) {
    const std::string w = manifest_kind(text);
    return w == "cast" || w == "shop";
}

// Members are appended to *out without clearing it, so the caller passes a fresh spec. After a
// failure *out still holds what the earlier lines put there.
bool object_manifest_parse(const std::string &path, const std::string &text, const ObjectManifestLoaders &load,
                           ObjectFileSpec *out, std::string *error) {
    ManifestLines in(path, text, error);
    auto file = [&](const std::string &f) { return in.file(f); };
    bool have_container = false;
    while (in.next()) {
        std::istringstream &words = in.words;
        const std::string &word = in.word;
        auto fail = [&](const std::string &why) { return in.fail(why); };
        // Looked up again for each line, because a push_back on members or anims can move the
        // elements and leave an older pointer dangling. After a new member line, anim is null
        // until the first anim line.
        ObjectMemberSpec *member = out->members.empty() ? nullptr : &out->members.back();
        ObjectAnimSpec *anim = member && !member->anims.empty() ? &member->anims.back() : nullptr;
        std::string name, source;
        static const char *const known[] = {"cast", "shop",  "member", "size",  "set",   "star",
                                            "anim", "once",  "time",   "frames", "sound", "views", "view"};
        bool is_known = false;
        for (const char *k : known) is_known = is_known || word == k;
        // Tested before the order rules, so a misspelled word is reported as unknown and not as
        // misplaced.
        if (!is_known) return fail("unknown line '" + word + "'");
        if (word == "cast" || word == "shop") {
            if (have_container) return fail("a file holds one cast or shop");
            if (!(words >> name)) return fail(word + " NAME [SCRIPT]");
            have_container = true;
            out->shop = word == "shop";
            out->name = name;
            std::string why;
            // Without SCRIPT the loader still runs, with an empty path, and what it gives for that
            // becomes the script.
            if (!load.script(words >> source ? file(source) : "", &out->script, &why)) return fail(why);
        } else if (!have_container) {
            return fail("the first entry is cast or shop");
        } else if (word == "member") {
            if (!(words >> name)) return fail("member NAME [SCRIPT]");
            ObjectMemberSpec m;
            m.name = name;
            std::string why;
            if (!load.script(words >> source ? file(source) : "", &m.script, &why)) return fail(why);
            out->members.push_back(std::move(m));
        } else if (!member) {
            return fail("'" + word + "' comes after a member line");
        } else if (word == "size") {
            if (!(words >> member->world_size)) return fail("size N");
        } else if (word == "set" || word == "star") {
            if (!(words >> name)) return fail(word + " NAME");
            (word == "set" ? member->set : member->star) = name;
        } else if (word == "anim") {
            if (!(words >> name)) return fail("anim NAME");
            ObjectAnimSpec a;
            a.name = name;
            member->anims.push_back(std::move(a));
        } else if (!anim) {
            return fail("'" + word + "' comes after an anim line");
        } else if (word == "once") {
            anim->play_once = true;
        } else if (word == "time") {
            int t = 0;
            if (!(words >> t) || t < -32768 || t > 32767) return fail("time TICKS (-32768..32767)");
            anim->frame_time = static_cast<int16_t>(t);
        } else if (word == "frames") {
            int cel = 0;
            while (words >> cel) {
                if (cel < 1 || cel > 32767) return fail("a cel number is 1..32767");
                anim->cels.push_back(static_cast<int16_t>(cel));
            }
            // A word that is not a number stops the loop early: in "frames 1 2 next" reading halts
            // at "next", short of the end of the line, and the line is refused.
            if (!words.eof()) return fail("frames CEL ...");
            // Counts all frames lines of the animation together, so 200 cels followed by 100 more
            // fail.
            if (anim->cels.size() > 256) return fail("an animation has at most 256 frames");
        } else if (word == "sound") {
            std::string why;
            if (!(words >> source)) return fail("sound FILE.wav");
            if (!load.sound(file(source), &anim->sound, &why)) return fail(why);
        } else if (word == "views") {
            if (!(words >> name)) return fail("views ANIM");
            int found = -1;
            for (size_t i = 0; i < member->anims.size(); i++)
                if (member->anims[i].name == name) found = static_cast<int>(i);
            // The last animation with the name is taken. The current one is already in the list,
            // so naming itself has to be excluded here.
            if (found < 0 || &member->anims[static_cast<size_t>(found)] == anim)
                return fail("views names another animation of this member, given before it");
            anim->shared_views = found;
        } else if (word == "view") {
            int cel = 0, angle = 0, hot_v = 0, hot_h = 0;
            long heading = 0;
            if (!(words >> cel >> angle >> heading >> source)) return fail("view CEL ANGLE HEADING PNG [HOTV HOTH]");
            // HOTV and HOTH come as a pair: leaving out both keeps them at 0, and HOTV alone is
            // refused.
            if (words >> hot_v && !(words >> hot_h)) return fail("view CEL ANGLE HEADING PNG [HOTV HOTH]");
            if (cel < 0 || cel > 32767 || angle < 0 || angle > 32767) return fail("cel and angle indexes are 0..32767");
            if (heading < 0 || heading > 0xFFFFFF) return fail("a heading is 0..16777215");
            ObjectViewSpec v;
            v.cel = static_cast<int16_t>(cel);
            v.angle = static_cast<int16_t>(angle);
            v.heading = static_cast<int32_t>(heading);
            v.hot_v = static_cast<int16_t>(hot_v);
            v.hot_h = static_cast<int16_t>(hot_h);
            int height = 0, width = 0;
            std::string why;
            if (!load.sprite(file(source), hot_v, hot_h, &v.sprite, &height, &width, &why)) return fail(why);
            // A sprite 32 high and 20 wide gives bottom 32 and right 20; top and left are not set
            // here.
            v.bottom = static_cast<int16_t>(height);
            v.right = static_cast<int16_t>(width);
            anim->views.push_back(std::move(v));
        }
    }
    // True when the text had no entry at all, so the message carries the path but no line number.
    if (!have_container) {
        *error = path + ": the first entry is cast or shop";
        return false;
    }
    return true;
}
