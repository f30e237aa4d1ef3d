// The saved-game file's header and tables, and the checks that judge a
// saved game read whole before anything of the running world changes.
#include "save_format.h"

#include <cstring>
#include <set>

#include "host/bytes.h"
#include "vars.h"
#include "world/soun.h"

namespace {

// Converts the saved game's header and tables to little-endian bytes and back, and walks a loaded
// image resource by resource to judge it. save_check_image advances a running index, because the
// track table decides how many sound lists follow and the walk table how many paths. The small
// predicates judge single records, while the set of open-file keys gathered first is what later
// records are matched against. The header is copied out, but tables, paths and variables stay
// pointers into the image, so the image must outlive the SaveContents filled from it.
FourCharCode tag_code(const char *t) {
    // As fourcc: the first character in the high byte.
    return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(t[3]));
}

// Five 16-byte names take 80 bytes, so they start at 258 - 80 = 178 in an actor and at 254 - 80 =
// 174 in a prop.
constexpr int32_t k_actor_names = 178, k_prop_names = 174;   // the five names close each image

// The 256-byte field is cleared first so that bytes after the text are zero rather than leftovers.
// The length byte counts the characters, hence the extra 1: a text of 12 copies 13 bytes.
void put_pstring(uint8_t *at, const uint8_t *p) {
    std::memset(at, 0, 256);
    std::memcpy(at, p, p[0] + 1u);
}

// The length byte can ask for up to 256 bytes in total, so p needs that much room. Bytes after the
// text are left as they were.
void get_pstring(const uint8_t *at, uint8_t *p) { std::memcpy(p, at, at[0] + 1u); }

// Returns false so that a check can store its reason and leave in one statement; why may be null.
bool fail(std::string *why, const std::string &text) {
    if (why) *why = text;
    return false;
}

std::string tag_text(FourCharCode tag) {
    char text[5];
    fourcc_to_text(tag, text);
    return text;
}

// A table resource of the given tag and record size; count: -1 any, else
// exactly that many.
bool read_table(const std::vector<uint8_t> &r, const char *tag, int32_t size, int32_t count, SaveTable *out,
                std::string *why) {
    const FourCharCode want = tag_code(tag);
    // The size test comes first because the loads below read up to byte 32.
    if (r.size() < SAVE_TABLE_HEADER) return fail(why, std::string("table ") + tag + " too short");
    if (le_load_u32(r.data() + 4) != want) return fail(why, std::string("table ") + tag + " has tag " + tag_text(le_load_u32(r.data() + 4)));
    if (le_load_u32(r.data()) != SAVE_VERSION) return fail(why, std::string("table ") + tag + " of another version");
    const int32_t n = le_load_i32(r.data() + 24), s = le_load_i32(r.data() + 28);
    if (s != size) return fail(why, std::string("table ") + tag + " records of " + std::to_string(s) + " bytes");
    if (n < 0 || (count >= 0 && n != count)) return fail(why, std::string("table ") + tag + " of " + std::to_string(n) + " records");
    // The product is taken in 64 bits, since a damaged count could overflow 32. Three actor
    // records need 3 * 258 = 774 bytes, so the resource must be exactly 806 long.
    if (int64_t{n} * s != static_cast<int64_t>(r.size()) - SAVE_TABLE_HEADER)
        return fail(why, std::string("table ") + tag + " length does not match its count");
    // Nothing is copied: the pointer holds as long as r is neither resized nor destroyed. With a
    // count of 0 it points at the end and must not be read.
    out->records = r.data() + SAVE_TABLE_HEADER;
    out->count = n;
    out->size = s;
    return true;
}

// The length byte takes one byte of the field, so a room of 16 allows at most 15 characters.
bool name_ok(const uint8_t *field, int32_t room = 16) { return field[0] < room; }

// An actor's or prop's own checks: its names, its light group.
bool member_ok(const uint8_t *image, int32_t names) {
    for (int i = 0; i < 5; i++)
        if (!name_ok(image + names + 16 * i)) return false;
    // The group word sits four bytes before the names: at 174 in an actor, at 170 in a prop.
    const int16_t group = le_load_i16(image + names - 4);
    return group >= 0 && group <= 5;
}

bool loop_ok(const uint8_t *slot) {
    // A first word of 0 marks an unused slot; it passes whatever else it holds, as do unused
    // cricket and walk slots.
    if (le_load_i16(slot) == 0) return true;
    const int16_t kind = le_load_i16(slot + 4);
    // The second name has a 128-byte field, which runs from 30 to the end of the 158-byte slot.
    return kind >= 0 && kind <= 4 && name_ok(slot + 14) && name_ok(slot + 30, 128);
}

bool cricket_ok(const uint8_t *slot) {
    if (le_load_i16(slot) == 0) return true;
    return le_load_i32(slot + 12) >= 1 && le_load_i32(slot + 16) >= 0 && le_load_i32(slot + 20) >= -1 &&
           name_ok(slot + 52) && name_ok(slot + 68);
}

bool walk_ok(const uint8_t *slot) {
    if (le_load_i16(slot) == 0) return true;
    const int16_t kind = le_load_i16(slot + 4);
    if (kind < 0 || kind > 5) return false;
    // Only the path-walking kinds own a path.
    if (le_load_u32(slot + SAVE_WALK_PATH_OFFSET) != 0 && kind < 3) return false;
    // Four names, at 64, 80, 96 and 112, fill the slot to its end.
    for (int at = 64; at < 128; at += 16)
        if (!name_ok(slot + at)) return false;
    return true;
}

// A walk path: its header, at least two points, all of them inside, and
// segment lengths that reach its total (a walk along it always ends on its
// last point).
bool path_ok(const std::vector<uint8_t> &r) {
    if (r.size() < 52 || le_load_u32(r.data()) != SAVE_VERSION || le_load_u32(r.data() + 4) != fourcc("DRIV"))
        return false;
    const int32_t n = le_load_i32(r.data() + 32);
    // Points take 16 bytes each after a 52-byte header, so 3 points need 100 bytes. A longer
    // resource is accepted. This bound is what keeps the loop below inside r.
    if (n < 2 || 52 + int64_t{n} * 16 > static_cast<int64_t>(r.size())) return false;
    // Summed in 64 bits so that many large lengths cannot overflow.
    int64_t lengths = 0;
    for (int32_t i = 1; i < n; i++) lengths += le_load_i32(r.data() + 52 + 16 * i + 12);  // point 0 ends none
    return lengths >= le_load_i32(r.data() + 24);
}

}  // namespace

std::vector<uint8_t> save_header_to_bytes(const SaveHeader &h) {
    // Starts zeroed, so header bytes not stored below are 0. Two open files give 2856 + 2 * 260 =
    // 3376 bytes.
    std::vector<uint8_t> out(SAVE_HEADER_SIZE + SAVE_OPEN_FILE_SIZE * h.files.size(), 0);
    uint8_t *p = out.data();
    le_store_u32(p, SAVE_VERSION);
    le_store_u32(p + 4, fourcc("SAVE"));
    put_pstring(p + 24, h.game);
    put_pstring(p + 280, h.cd);
    // Nine fields of 256 bytes from 536 end at 2840, where the theme key follows.
    for (int i = 0; i < 9; i++) put_pstring(p + 536 + 256 * i, h.volumes[i]);
    le_store_u32(p + 2840, h.theme_key);
    le_store_u32(p + 2844, h.effect_key);
    le_store_i32(p + 2848, h.effect_id);
    le_store_i32(p + 2852, static_cast<int32_t>(h.files.size()));
    for (size_t i = 0; i < h.files.size(); i++) {
        uint8_t *e = p + SAVE_HEADER_SIZE + SAVE_OPEN_FILE_SIZE * i;
        le_store_u32(e, h.files[i].key);
        put_pstring(e + 4, h.files[i].path);
    }
    return out;
}

bool save_header_from_bytes(const uint8_t *p, size_t size, SaveHeader *out) {
    if (size < SAVE_HEADER_SIZE || le_load_u32(p) != SAVE_VERSION || le_load_u32(p + 4) != fourcc("SAVE")) return false;
    const int32_t n = le_load_i32(p + 2852);
    // The exact size match also bounds n by the bytes really present before the resize below; out
    // is untouched when this fails.
    if (n < 0 || SAVE_HEADER_SIZE + int64_t{n} * SAVE_OPEN_FILE_SIZE != static_cast<int64_t>(size)) return false;
    get_pstring(p + 24, out->game);
    get_pstring(p + 280, out->cd);
    for (int i = 0; i < 9; i++) get_pstring(p + 536 + 256 * i, out->volumes[i]);
    out->theme_key = le_load_u32(p + 2840);
    out->effect_key = le_load_u32(p + 2844);
    out->effect_id = le_load_i32(p + 2848);
    out->files.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; i++) {
        const uint8_t *e = p + SAVE_HEADER_SIZE + SAVE_OPEN_FILE_SIZE * i;
        out->files[i].key = le_load_u32(e);
        get_pstring(e + 4, out->files[i].path);
    }
    return true;
}

std::vector<uint8_t> save_table_to_bytes(FourCharCode tag, int32_t count, int32_t size, const uint8_t *records) {
    std::vector<uint8_t> out(SAVE_TABLE_HEADER + static_cast<size_t>(count) * size, 0);
    le_store_u32(out.data(), SAVE_VERSION);
    le_store_u32(out.data() + 4, tag);
    le_store_i32(out.data() + 24, count);
    le_store_i32(out.data() + 28, size);
    // Without records the table keeps its zeroed contents; count must not be negative, as it sizes
    // the buffer above.
    if (count > 0 && records) std::memcpy(out.data() + SAVE_TABLE_HEADER, records, static_cast<size_t>(count) * size);
    return out;
}

// Stops at the first failure, by which time c may be partly filled, so the caller must discard it
// on false.
bool save_check_image(const SaveImage &img, SaveContents *c, std::string *why) {
    const auto &res = img.resources;
    if (res.size() < SAVE_FIXED_RESOURCES) return fail(why, "too few resources");
    if (!save_header_from_bytes(res[0].data(), res[0].size(), &c->header)) return fail(why, "no valid header");
    std::set<uint32_t> keys;
    for (const SaveOpenFile &f : c->header.files) {
        // Key 0 stands for no file elsewhere, and a key listed twice would make a lookup
        // ambiguous.
        if (f.key == 0 || !keys.insert(f.key).second) return fail(why, "a file key is 0 or listed twice");
        if (f.path[0] == 0) return fail(why, "an open file without a path");
    }
    const std::vector<uint8_t> &runt = res[1];
    if (runt.size() != SAVE_RUNT_SIZE || le_load_u32(runt.data() + 4) != fourcc("RUNT") ||
        le_load_u32(runt.data()) != SAVE_VERSION)
        return fail(why, "no valid 'RUNT' record");
    c->runt = runt.data();
    if (!read_table(res[2], "ACT*", SAVE_ACTOR_SIZE, -1, &c->actors, why) ||
        !read_table(res[3], "CAS*", SAVE_CONTAINER_SIZE, -1, &c->casts, why) ||
        !read_table(res[4], "PRO*", SAVE_PROP_SIZE, -1, &c->props, why) ||
        !read_table(res[5], "SHP*", SAVE_CONTAINER_SIZE, -1, &c->shops, why) ||
        !read_table(res[6], "TRA*", SAVE_TRACK_SIZE, -1, &c->tracks, why))
        return false;
    // Each track's three sound lists follow the track table, each as many
    // records as the track says, and the track passes its owner's checks.
    const int32_t tracks = c->tracks.count;
    // This bound keeps the index valid through the sound lists, variables and slot tables. With 2
    // tracks at least 12 + 6 = 18 resources are needed: lists at 7 to 12, variables at 13, slot
    // tables at 14 to 16.
    if (res.size() < static_cast<size_t>(SAVE_FIXED_RESOURCES) + 3 * static_cast<size_t>(tracks))
        return fail(why, "too few resources for the tracks");
    size_t at = 7;
    c->sounds.clear();
    std::set<uint32_t> track_keys;
    for (int32_t i = 0; i < tracks; i++) {
        const uint8_t *track = c->tracks.records + i * SAVE_TRACK_SIZE;
        const int32_t want[3] = {le_load_i16(track + 4), le_load_i16(track + 6), le_load_i16(track + 8)};
        const uint8_t *lists[3];
        int32_t counts[3];
        for (int k = 0; k < 3; k++) {
            // Must be refused here, because read_table takes a negative count to mean that any
            // number will do.
            if (want[k] < 0) return fail(why, "a track with a count below 0");
            SaveTable list;
            if (!read_table(res[at++], "SOU*", SAVE_SOUND_SIZE, want[k], &list, why)) return false;
            // Pushed in track order, so list k of track i is found at i * 3 + k; check_files
            // relies on this.
            c->sounds.push_back(list);
            lists[k] = list.records;
            counts[k] = list.count;
        }
        // Runs after the three lists have been read, so their lengths are known to match the
        // counts passed.
        if (!soun_saved_track_ok(track, lists, counts)) return fail(why, "a bad sound track");
        const uint32_t key = le_load_u32(track);
        if (!keys.count(key)) return fail(why, "a track's file is not saved");
        // Remembered for the theme and effect keys, which must belong to a track.
        track_keys.insert(key);
    }
    const std::vector<uint8_t> &vars = res[at++];
    if (vars_check_bytes(vars.data(), static_cast<int32_t>(vars.size())) != 0) return fail(why, "bad variables");
    c->vars = vars.data();
    c->vars_size = static_cast<int32_t>(vars.size());
    if (!read_table(res[at++], "LOO*", SAVE_LOOP_SIZE, SAVE_LOOP_COUNT, &c->loops, why) ||
        !read_table(res[at++], "BAL*", SAVE_CRICKET_SIZE, SAVE_CRICKET_COUNT, &c->crickets, why) ||
        !read_table(res[at++], "WAL*", SAVE_WALK_SIZE, SAVE_WALK_COUNT, &c->walks, why))
        return false;
    for (int32_t i = 0; i < SAVE_LOOP_COUNT; i++)
        if (!loop_ok(c->loops.records + i * SAVE_LOOP_SIZE)) return fail(why, "a bad loop slot");
    for (int32_t i = 0; i < SAVE_CRICKET_COUNT; i++)
        if (!cricket_ok(c->crickets.records + i * SAVE_CRICKET_SIZE)) return fail(why, "a bad cricket slot");
    int32_t paths = 0;
    for (int32_t i = 0; i < SAVE_WALK_COUNT; i++) {
        const uint8_t *w = c->walks.records + i * SAVE_WALK_SIZE;
        if (!walk_ok(w)) return fail(why, "a bad walk slot");
        // The same condition decides in build_resources whether a path is written, so the two must
        // change together.
        if (le_load_i16(w) && le_load_u32(w + SAVE_WALK_PATH_OFFSET)) paths++;
    }
    // The total must match exactly before the paths are read, since it keeps the index in range.
    // With 2 tracks and 1 path it is 12 + 6 + 1 = 19.
    if (res.size() != SAVE_FIXED_RESOURCES + 3 * static_cast<size_t>(tracks) + static_cast<size_t>(paths))
        return fail(why, "the resource count does not match the tracks and walk paths");
    c->paths.clear();
    for (int32_t i = 0; i < paths; i++) {
        const std::vector<uint8_t> &p = res[at++];
        if (!path_ok(p)) return fail(why, "a bad walk path");
        // A path is kept as one record spanning the whole resource, its header included.
        c->paths.push_back(SaveTable{p.data(), 1, static_cast<int32_t>(p.size())});
    }
    // After the paths the index stands on the last resource.
    if (!read_table(res[at], "LOC*", SAVE_LOCAL_SIZE, SAVE_LOCAL_COUNT, &c->locals, why)) return false;
    // The records' own checks and the files they name: every container's
    // file is a saved open file, each one's only once; every member's file
    // is one of its kind's containers.
    std::set<uint32_t> cast_keys, shop_keys;
    // Index 0 pairs casts with actors and index 1 shops with props, here and in the member loop
    // below.
    const SaveTable *containers[2] = {&c->casts, &c->shops};
    std::set<uint32_t> *sets[2] = {&cast_keys, &shop_keys};
    for (int k = 0; k < 2; k++)
        for (int32_t i = 0; i < containers[k]->count; i++) {
            const uint8_t *r = containers[k]->records + i * SAVE_CONTAINER_SIZE;
            const uint32_t key = save_container_file_key(r);
            // Both sets are searched whichever kind is being read, so a cast and a shop cannot
            // share a file either.
            if (!keys.count(key) || cast_keys.count(key) || shop_keys.count(key))
                return fail(why, "a cast or shop names a file not saved, or one twice");
            if (!name_ok(r + 12)) return fail(why, "a cast or shop name too long");
            sets[k]->insert(key);
        }
    const SaveTable *members[2] = {&c->actors, &c->props};
    const int32_t names[2] = {k_actor_names, k_prop_names};
    for (int k = 0; k < 2; k++)
        for (int32_t i = 0; i < members[k]->count; i++) {
            const uint8_t *r = members[k]->records + i * members[k]->size;
            // Needs the finished sets of the loop above. Searching the set of its own kind refuses
            // an actor that names a shop's file.
            if (!sets[k]->count(save_member_file_key(r))) return fail(why, "an actor or prop of no saved cast or shop");
            if (!member_ok(r, names[k])) return fail(why, "a bad actor or prop record");
        }
    // An open set names a saved file of its own.
    if (le_load_i16(c->runt + 208)) {
        // The set record begins at 208 in 'RUNT' and keeps its file key 16 bytes in.
        const uint32_t key = le_load_u32(c->runt + 208 + 16);
        if (!keys.count(key) || cast_keys.count(key) || shop_keys.count(key)) return fail(why, "the set's file is not saved");
    }
    // The theme and effect sounds come from saved tracks, or there are none.
    for (uint32_t key : {c->header.theme_key, c->header.effect_key})
        if (key != 0 && !track_keys.count(key)) return fail(why, "a theme or effect of no saved track");
    for (int32_t i = 0; i < SAVE_LOCAL_COUNT; i++) {
        const uint8_t *e = c->locals.records + i * SAVE_LOCAL_SIZE;
        // An entry holds the local path at 8 and the source path at 264. The restore copies from
        // the source again, so a local path needs one; an entry with no local path is skipped.
        if (e[8] != 0 && e[264] == 0) return fail(why, "a local copy without its source");
    }
    return true;
}
