// Sound-track files as the runtime reads them.
#include "track_writer.h"

#include "host/bytes.h"
#include "platform/star.h"

namespace {

// Lays out a sound track as three linked records followed by the sound data.
// title_build_track_file checks the whole spec first, works out the resource numbers from the
// counts, fills the records and appends everything in number order. Because nothing is appended
// before the checks pass, a refused spec leaves the output empty. The constants are record sizes,
// list offsets and entry sizes in bytes; the name fields run up to the end of their entries.
enum : size_t { SHED_SIZE = 52, STHM_THEMES = 554, THEME = 26, SSND_SOUNDS = 32, SOUND = 26 };

std::vector<uint8_t> record(size_t size, const char (&kind)[5]) {
    std::vector<uint8_t> d(size, 0);
    le_store_u32(d.data(), 0x50000);
    le_store_u32(d.data() + 4, fourcc(kind));
    return d;
}

void put_name(std::vector<uint8_t> &d, size_t at, const std::string &name) {
    d[at] = static_cast<uint8_t>(name.size());
    for (size_t i = 0; i < name.size(); i++) d[at + 1 + i] = static_cast<uint8_t>(name[i]);
}

// The limit is a parameter because the fields differ: a theme's name starts at 6 in its 26 bytes
// and has room for 19 characters after the length byte, a sound's starts at 10 and has room for
// 15.
bool name_ok(const std::string &name, size_t most, const std::string &what, std::string *error) {
    if (name.size() <= most) return true;
    *error = what + " \"" + name + "\" is longer than " + std::to_string(most) + " characters";
    return false;
}

}  // namespace

bool title_build_track_file(const TrackFileSpec &spec, std::vector<std::vector<uint8_t>> *out, std::string *error) {
    out->clear();
    if (!name_ok(spec.name, 15, "the track", error)) return false;
    // The order starts at 30 with two bytes an entry, so 256 entries end at 542, just short of the
    // theme count at 546. A longer one would overwrite that count.
    if (spec.order.size() > 256) {
        *error = "a theme order has at most 256 entries";
        return false;
    }
    if (!spec.order.empty() && spec.themes.empty()) {
        *error = "a theme order needs themes";
        return false;
    }
    // The theme count is stored as a signed 16-bit number, whose largest value is 32767.
    if (spec.themes.size() > 32767 || spec.sounds.size() > 32767) {
        *error = "a track holds at most 32767 themes and 32767 sounds";
        return false;
    }
    for (const TrackThemeSpec &t : spec.themes)
        if (!name_ok(t.name, 19, "the theme", error)) return false;
    for (const TrackSoundSpec &s : spec.sounds)
        if (!name_ok(s.name, 15, "the sound", error)) return false;
    // The 'SOUN' resources follow the three records: themes, then sounds.
    const int32_t first_theme = 3, first_sound = first_theme + static_cast<int32_t>(spec.themes.size());

    std::vector<uint8_t> shed = record(SHED_SIZE, "SHED");
    le_store_i32(shed.data() + 24, spec.themes_on_demand ? 2 : 0);
    // The numbers of the theme record and the sound list, which must match the order in which they
    // are appended below.
    le_store_i32(shed.data() + 28, 1);
    le_store_i32(shed.data() + 32, 2);
    put_name(shed, 36, spec.name);

    std::vector<uint8_t> sthm = record(STHM_THEMES + THEME * spec.themes.size(), "STHM");
    le_store_i32(sthm.data() + 24, spec.loop_back);
    le_store_i16(sthm.data() + 28, static_cast<int16_t>(spec.order.size()));
    // Slots after the last entry keep the zeros from record; the count at 28 tells how many are in
    // use.
    for (size_t j = 0; j < spec.order.size(); j++) le_store_i16(sthm.data() + 30 + 2 * j, spec.order[j]);
    le_store_i16(sthm.data() + 546, static_cast<int16_t>(spec.themes.size()));
    for (size_t i = 0; i < spec.themes.size(); i++) {
        const size_t at = STHM_THEMES + THEME * i;
        le_store_i32(sthm.data() + at, first_theme + static_cast<int32_t>(i));
        put_name(sthm, at + 6, spec.themes[i].name);
    }

    std::vector<uint8_t> ssnd = record(SSND_SOUNDS + SOUND * spec.sounds.size(), "SSND");
    le_store_i32(ssnd.data() + 28, static_cast<int32_t>(spec.sounds.size()));
    for (size_t j = 0; j < spec.sounds.size(); j++) {
        const size_t at = SSND_SOUNDS + SOUND * j;
        ssnd[at] = spec.sounds[j].on_demand ? 1 : 0;
        le_store_i32(ssnd.data() + at + 4, first_sound + static_cast<int32_t>(j));
        put_name(ssnd, at + 10, spec.sounds[j].name);
    }

    out->push_back(std::move(shed));
    out->push_back(std::move(sthm));
    out->push_back(std::move(ssnd));
    for (const TrackThemeSpec &t : spec.themes) out->push_back(t.sound);
    for (const TrackSoundSpec &s : spec.sounds) out->push_back(s.sound);
    return true;
}
