// Sound-track manifests read into the record the track writer takes.
#include "track_manifest.h"

#include <sstream>

#include "manifest_lines.h"
#include "tool_args.h"

namespace {

// "2,1,3": theme numbers 1..themes; false on anything else.
bool parse_order(const std::string &text, size_t themes, std::vector<int16_t> *out) {
    out->clear();
    std::istringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        long long n = 0;
        if (!tool_parse_int(item, 1, static_cast<long long>(themes), &n)) return false;
        // The cast keeps the value as long as there are at most 32767 themes, and
        // title_build_track_file refuses more.
        out->push_back(static_cast<int16_t>(n));
    }
    // The length is judged after the whole list is read, so the output can hold numbers even when
    // the answer is false.
    return !out->empty() && out->size() <= 256;
}

}  // namespace

bool track_manifest_is_track_file(const std::string &text) {
    const std::string w = manifest_kind(text);
    return w == "trackfile";
}

// Each pass of the loop handles one entry: it reads the expected words, rejects extra ones, and
// appends to the spec. The spec is not cleared first, so the caller passes a fresh one, and after
// a failure it may be partly filled. Sounds are loaded as their lines are met, which lets a bad
// WAV file be reported at the line naming it. The order is only noted during the loop and is
// turned into numbers afterwards.
bool track_manifest_parse(const std::string &path, const std::string &text, const TrackManifestLoaders &load,
                          TrackFileSpec *out, std::string *error) {
    ManifestLines in(path, text, error);
    auto file = [&](const std::string &f) { return in.file(f); };
    bool have_track = false;
    std::string order_text, order_where;
    long long loop_back = 0;
    while (in.next()) {
        std::istringstream &words = in.words;
        const std::string &word = in.word;
        auto fail = [&](const std::string &why) { return in.fail(why); };
        std::string name, source, extra;
        if (word == "trackfile") {
            if (have_track) return fail("a file holds one track");
            if (!(words >> name) || words >> extra) return fail("trackfile NAME");
            if (name.size() > 15) return fail("the track's name is at most 15 characters");
            out->name = name;
            // Every other entry is refused until this is set, which is what makes trackfile the
            // first entry.
            have_track = true;
        } else if (!have_track) {
            return fail("the first entry is trackfile");
        } else if (word == "ondemand") {
            if (words >> extra) return fail("ondemand takes nothing");
            out->themes_on_demand = true;
        } else if (word == "theme") {
            if (!(words >> name >> source) || words >> extra) return fail("theme NAME FILE.wav");
            if (name.size() > 19) return fail("a theme's name is at most 19 characters");
            TrackThemeSpec t;
            t.name = name;
            std::string why;
            if (!load.sound(file(source), &t.sound, &why)) return fail(why);
            out->themes.push_back(std::move(t));
        } else if (word == "order") {
            // The saved text doubles as the mark that an order was seen; reading a word never
            // leaves it empty.
            if (!order_text.empty()) return fail("a track has one order");
            std::string back;
            if (!(words >> order_text)) return fail("order N,N,... [LOOPBACK]");
            // The loop-back is optional and stays 0 when absent. It counts entries, not themes:
            // "order 2,1,3 1" plays 2, 1, 3 and goes on at entry 1, so 1, 3 repeat.
            if (words >> back && (!tool_parse_int(back, 0, 255, &loop_back) || words >> extra))
                return fail("the loop-back entry is 0..255");
            // Kept because the order is checked after the loop, when the reader has moved past
            // this line.
            order_where = in.where();
        } else if (word == "sound") {
            if (!(words >> name >> source)) return fail("sound NAME FILE.wav [ondemand]");
            if (name.size() > 15) return fail("a sound's name is at most 15 characters");
            TrackSoundSpec s;
            s.name = name;
            if (words >> extra) {
                // extra is used twice: it must first hold "ondemand", and then a further read must
                // find nothing.
                if (extra != "ondemand" || words >> extra) return fail("sound NAME FILE.wav [ondemand]");
                s.on_demand = true;
            }
            std::string why;
            if (!load.sound(file(source), &s.sound, &why)) return fail(why);
            out->sounds.push_back(std::move(s));
        } else {
            return fail("unknown line '" + word + "'");
        }
    }
    // Any other first entry has already failed inside the loop, so this catches a manifest with no
    // entries at all.
    if (!have_track) {
        *error = path + ": the first entry is trackfile";
        return false;
    }
    // The order names themes by number, so it is read once all are known.
    if (!order_text.empty()) {
        if (!parse_order(order_text, out->themes.size(), &out->order)) {
            *error = order_where + "the order is 1 to 256 theme numbers 1.." + std::to_string(out->themes.size()) +
                     " separated by commas";
            return false;
        }
        out->loop_back = static_cast<int32_t>(loop_back);
    }
    return true;
}
