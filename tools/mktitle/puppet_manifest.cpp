// Puppet manifests read into the records the puppet writer takes.
#include "puppet_manifest.h"

#include <algorithm>
#include <sstream>

#include "manifest_lines.h"
#include "tool_args.h"

namespace {

// The words of a line; a word in double quotes may hold blanks.
bool split(const std::string &line, std::vector<std::string> *out) {
    // An empty or blank line is not an error: it leaves the list empty and gives true, and both
    // callers skip such a line.
    out->clear();
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
        // Blanks at the end of the line stop here, so they do not add an empty last word.
        if (i >= line.size()) break;
        if (line[i] == '"') {
            // The search starts after the opening quote, so "" gives an empty word. There is no
            // escape: the next double quote ends the word.
            const size_t end = line.find('"', i + 1);
            if (end == std::string::npos) return false;
            out->push_back(line.substr(i + 1, end - i - 1));
            // The next word may start right after the closing quote, without a blank between them.
            i = end + 1;
        } else {
            // A quote counts only at the start of a word; inside one, as in a"b, it is an ordinary
            // character.
            size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t') end++;
            out->push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return true;
}

// The rest of the line after its first n words.
std::string rest_after(const std::string &line, int n) {
    // Steps over words by the same rules as split(), so n counts the same words there and here.
    // The text itself comes back raw: with n = 3, voice "Old man" yes.wav "Yes", he said gives
    // "Yes", he said with its quotes and inner blanks.
    size_t i = 0;
    for (int k = 0; k < n; k++) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
        if (i < line.size() && line[i] == '"') {
            i = line.find('"', i + 1);
            // An unclosed quote runs to the end of the line, which keeps i a valid start for
            // substr().
            i = i == std::string::npos ? line.size() : i + 1;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') i++;
        }
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    // When nothing follows the n words, i equals the line's size and the result is empty.
    return line.substr(i);
}

bool number(const std::string &w, long long min, long long max, long long *out) {
    return tool_parse_int(w, min, max, out);
}

// K=INDEX@V,H
bool placement(const std::string &w, PuppetFrameSpec *f) {
    // For 3=12@-40,25 the marks are at 1, 4 and 8, so picture 12 of layer 3 goes to v -40, h 25.
    // The marks must stand in this order, or the lengths passed to substr() below would wrap
    // around.
    const size_t eq = w.find('='), at = w.find('@'), comma = w.find(',');
    if (eq == std::string::npos || at == std::string::npos || comma == std::string::npos || !(eq < at && at < comma))
        return false;
    // K is held to 0..10 because it indexes the frame's 11-element arrays, and INDEX to 31 because
    // a layer holds at most 32 pictures; -1 means none.
    long long k = 0, index = 0, v = 0, h = 0;
    if (!number(w.substr(0, eq), 0, 10, &k) || !number(w.substr(eq + 1, at - eq - 1), -1, 31, &index) ||
        !number(w.substr(at + 1, comma - at - 1), -32768, 32767, &v) ||
        !number(w.substr(comma + 1), -32768, 32767, &h))
        return false;
    // The frame is changed only after all four numbers have passed. A layer named twice on a line
    // keeps its last placement.
    f->picture[size_t(k)] = static_cast<int16_t>(index);
    f->v[size_t(k)] = static_cast<int16_t>(v);
    f->h[size_t(k)] = static_cast<int16_t>(h);
    return true;
}

}  // namespace

bool puppet_manifest_is_puppet_file(const std::string &text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> w;
        // A line that cannot be split is passed over here, whereas the parser reports it. An empty
        // quoted word is harmless to w[0][0], which then reads the string's terminating zero.
        if (!split(line, &w) || w.empty() || w[0][0] == '#') continue;
        return w[0] == "puppetfile";
    }
    return false;
}

bool puppet_manifest_parse(const std::string &path, const std::string &text, const PuppetManifestLoaders &load,
                           PuppetFileSpec *out, std::string *error) {
    auto file = [&](const std::string &f) { return manifest_file(path, f); };
    *out = PuppetFileSpec{};
    // A fresh spec has page 0 in use; here only a page line may put a page in use.
    out->page_used = {false, false, false, false};
    std::istringstream lines(text);
    std::string line;
    bool have_puppet = false;
    // -1 until the first page line, which is how a layer line without a page is noticed.
    int page = -1;
    PuppetPoseSpec *pose = nullptr;
    // n counts blank and comment lines too, so the number in a message is the line's place in the
    // text.
    for (int n = 1; std::getline(lines, line); n++) {
        // getline() leaves the carriage return of a CRLF line, which would otherwise stick to the
        // last word or end up in a subtitle.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string where = path + ":" + std::to_string(n) + ": ";
        // Gives false, so that an entry can set the error and leave the parser in one return.
        auto fail = [&](const std::string &why) {
            *error = where + why;
            return false;
        };
        std::vector<std::string> w;
        if (!split(line, &w)) return fail("a quoted name has no closing quote");
        if (w.empty() || w[0][0] == '#') continue;
        const std::string &word = w[0];
        if (!have_puppet && word != "puppetfile") return fail("the first entry is puppetfile NAME WIDTH HEIGHT");
        auto picture = [&](const std::string &f, std::vector<uint8_t> *pic, bool centred = true) {
            std::string why;
            if (load.sprite(file(f), centred, pic, &why)) return true;
            return fail(why);
        };
        long long a = 0, b = 0, c = 0;
        if (word == "puppetfile") {
            if (have_puppet) return fail("puppetfile is the first entry and comes once");
            if (w.size() != 4 || !number(w[2], 1, 4096, &a) || !number(w[3], 1, 4096, &b))
                return fail("puppetfile NAME WIDTH HEIGHT, sizes 1..4096");
            out->name = w[1];
            out->width = static_cast<int16_t>(a);
            out->height = static_cast<int16_t>(b);
            have_puppet = true;
        } else if (word == "playervoices") {
            out->player_voices = true;
        } else if (word == "idle") {
            // MIN is parsed first and then serves as the lower bound for MAX, so the order of
            // these conditions matters.
            if (w.size() != 4 || !number(w[1], 1, 4, &a) || !number(w[2], 0, 0x7FFFFFFF, &b) ||
                !number(w[3], b, 0x7FFFFFFF, &c))
                return fail("idle K MIN MAX, K 1..4, 0 <= MIN <= MAX");
            out->idle_min[size_t(a - 1)] = static_cast<int32_t>(b);
            out->idle_max[size_t(a - 1)] = static_cast<int32_t>(c);
        } else if (word == "bevel") {
            if (w.size() != 2) return fail("bevel FILE.png");
            if (!picture(w[1], &out->bevel)) return false;
        } else if (word == "script") {
            if (w.size() != 3) return fail("script NAME FILE");
            PuppetScriptSpec s;
            s.name = w[1];
            std::string why;
            if (!load.script(file(w[2]), &s.script, &why)) return fail(why);
            out->scripts.push_back(std::move(s));
        } else if (word == "page") {
            if (w.size() != 2 || !number(w[1], 0, 3, &a)) return fail("page N, N 0..3");
            page = static_cast<int>(a);
            // The page counts as used even if no layer line follows. A later page line may go back
            // to an earlier page and add to it.
            out->page_used[size_t(page)] = true;
        } else if (word == "layer") {
            if (page < 0) return fail("a layer belongs to a page: page N first");
            if (w.size() < 3 || !number(w[1], 0, 10, &a)) return fail("layer K FILE.png ..., K 0..10");
            // A second line for the same page and layer appends: three pictures and then two more
            // get the indices 0..4 that frames refer to.
            auto &layer = out->pages[size_t(page)].layers[size_t(a)];
            for (size_t i = 2; i < w.size(); i++) {
                std::vector<uint8_t> pic;
                if (!picture(w[i], &pic, false)) return false;
                layer.push_back(std::move(pic));
            }
        } else if (word == "transition") {
            // Refusing A equal to B keeps the lookup below off the -1 entries of the diagonal.
            if (w.size() < 4 || !number(w[1], 0, 3, &a) || !number(w[2], 0, 3, &b) || a == b)
                return fail("transition A B FILE.png ..., two different pages 0..3");
            // Gives the slot of a pair of pages in either order, in the sequence PuppetFileSpec
            // documents: 1 3 and 3 1 both give 4.
            static const int index[4][4] = {{-1, 0, 1, 2}, {0, -1, 3, 4}, {1, 3, -1, 5}, {2, 4, 5, -1}};
            // Listed from A to B; stored from the lower page to the higher.
            std::vector<std::vector<uint8_t>> pictures;
            for (size_t i = 3; i < w.size(); i++) {
                std::vector<uint8_t> pic;
                if (!picture(w[i], &pic)) return false;
                pictures.push_back(std::move(pic));
            }
            // For example, transition 2 0 with pictures x y z is stored in slot 1 as z y x.
            if (a > b) std::reverse(pictures.begin(), pictures.end());
            out->transitions[size_t(index[a][b])] = std::move(pictures);
        } else if (word == "pose") {
            if (w.size() < 3 || w.size() > 4 || !number(w[2], 0, 3, &a)) return fail("pose NAME PAGE [SOUND.wav]");
            PuppetPoseSpec p;
            p.name = w[1];
            p.page = static_cast<int16_t>(a);
            std::string why;
            if (w.size() == 4) {
                if (!load.sound(file(w[3]), &p.sound, &why)) return fail(why);
            } else {
                // The writer refuses a pose whose sound is empty, so a pose without a file still
                // needs a resource.
                p.sound = load.silence();
            }
            out->poses.push_back(std::move(p));
            // Taken again after each push_back, which may move the poses and leave the old pointer
            // dangling.
            pose = &out->poses.back();
        } else if (word == "subtitle") {
            if (!pose) return fail("a subtitle belongs to a pose: pose NAME PAGE first");
            // Cut from the line itself, not joined from the words, to keep the blanks and quotes
            // as typed.
            pose->subtitle = rest_after(line, 1);
        } else if (word == "frame") {
            if (!pose) return fail("a frame belongs to a pose: pose NAME PAGE first");
            PuppetFrameSpec f;
            size_t i = 1;
            // A first word without '=' among at least four operands means the line starts with a
            // rectangle; otherwise the operands are read as placements from the first one on.
            if (w.size() >= 5 && w[1].find('=') == std::string::npos) {
                int16_t r[4];
                for (int k = 0; k < 4; k++) {
                    if (!number(w[size_t(1 + k)], -32768, 32767, &a)) return fail("frame [TOP LEFT BOTTOM RIGHT] K=INDEX@V,H ...");
                    r[k] = static_cast<int16_t>(a);
                }
                f.top = r[0], f.left = r[1], f.bottom = r[2], f.right = r[3];
                i = 5;
            }
            for (; i < w.size(); i++)
                if (!placement(w[i], &f)) return fail("'" + w[i] + "' is not K=INDEX@V,H (K 0..10, INDEX -1..31)");
            // Nothing is carried over from the frame before: a layer this line does not name stays
            // at -1.
            pose->frames.push_back(f);
        } else if (word == "voice") {
            if (w.size() < 4) return fail("voice NAME SOUND.wav TEXT");
            PuppetVoiceSpec v;
            v.name = w[1];
            v.text = rest_after(line, 3);
            std::string why;
            if (!load.sound(file(w[2]), &v.sound, &why)) return fail(why);
            out->voices.push_back(std::move(v));
        } else {
            return fail("unknown line '" + word + "'");
        }
    }
    // The check inside the loop sees only lines with an entry, so an empty or comment-only
    // manifest is caught here.
    if (!have_puppet) {
        *error = path + ": the first entry is puppetfile NAME WIDTH HEIGHT";
        return false;
    }
    // Only the lines are checked here. Name lengths, the need for a script and a pose, and whether
    // a pose's page is in use are left to title_build_puppet_file().
    return true;
}
