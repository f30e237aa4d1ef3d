// The resource-kind checks.
#include "platform/rsrc.h"

#include <cstdint>
#include <cstring>

#include "host/bytes.h"
#include "platform/err.h"

int16_t rsrc_check_kind(MemHandle h, FourCharCode tag) {
    if (!h || mem_handle_size(h) < RSRC_HEADER_SIZE) return ERR_BAD_FILE_TYPE;
    const uint8_t *data = static_cast<const uint8_t *>(mem_lock_handle(h));
    int32_t version = le_load_i32(data);
    FourCharCode kind = le_load_u32(data + 4);
    mem_unlock_handle(h);
    if (kind != tag) return ERR_BAD_FILE_TYPE;
    if (version != RSRC_VERSION) return ERR_BAD_VERSION;
    return 0;
}

int16_t rsrc_accept_any(MemHandle, int16_t) { return 0; }

void rsrc_read_name(const uint8_t *field, PString out[16]) {
    std::memcpy(out, field, 16);
    if (out[0] > 15) out[0] = 15;
}

int16_t rsrc_check_road(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("ROAD")); }
// The object files' records also have their structure checked, so that
// their readers never read past the data: the data holds the fixed part and
// every entry its count names, every cast or shop name is at most 15
// characters, a frame count lies in 0..256. In casts and shops a negative
// count names none; in stage and set records it is refused. Anything else
// is the wrong kind of data (111).
namespace {

struct Data {
    const uint8_t *p;
    int32_t size;
    int32_t i32(int32_t at) const { return le_load_i32(p + at); }
    bool holds(int32_t fixed, int32_t count_at, int32_t entry) const {
        if (size < fixed) return false;
        const int64_t n = i32(count_at);
        return n <= 0 || fixed + n * entry <= size;
    }
    bool name_ok(int32_t at) const { return p[at] <= 15; }
    // The stage and set records: the fixed part is there, the count at
    // count_at is at least `least`, and the data holds that many entries.
    // Sizes are reckoned in 64 bits, so no count can wrap them.
    bool lists(int32_t count_at, int32_t first, int32_t entry, int32_t least = 0) const {
        if (size < first) return false;
        const int64_t n = i32(count_at);
        return n >= least && first + n * entry <= size;
    }
    int16_t i16(int32_t at) const { return le_load_i16(p + at); }
};

int16_t check_structure(MemHandle h, FourCharCode tag, bool (*shape)(const Data &)) {
    int16_t r = rsrc_check_kind(h, tag);
    if (r) return r;
    Data d{static_cast<const uint8_t *>(mem_lock_handle(h)), mem_handle_size(h)};
    const bool ok = shape(d);
    mem_unlock_handle(h);
    return ok ? 0 : ERR_BAD_FILE_TYPE;
}

// Container header: script at 36, name at 40, member count at 56, 16-byte
// entries from 60.
bool container_shape(const Data &d) { return d.holds(60, 56, 16) && d.name_ok(40); }

// Actor or prop: names at 0x2A, 0x3A, 0x4A, animation count at 0x5A,
// 32-byte entries from 0x5E with a name at 16 of each.
bool member_shape(const Data &d) {
    if (!d.holds(0x5E, 0x5A, 32) || !d.name_ok(0x2A) || !d.name_ok(0x3A) || !d.name_ok(0x4A)) return false;
    for (int32_t i = 0; i < d.i32(0x5A); i++)
        if (!d.name_ok(0x5E + 32 * i + 16)) return false;
    return true;
}

// Pose or view: frame count at 0x230, view count at 0x232, 44-byte views
// from 0x236.
bool anim_shape(const Data &d) {
    if (!d.holds(0x236, 0x232, 44)) return false;
    const int16_t frames = le_load_i16(d.p + 0x230);
    return frames >= 0 && frames <= 256;
}

// Stage header: tile rows, columns, height and width at 24..30, stage
// width and height at 48 and 50, at least one 50-byte flat entry (count at
// 80) from 84. A tiled stage needs a tile of at least one pixel each way.
bool stag_shape(const Data &d) {
    if (!d.lists(80, 84, 50, 1)) return false;
    const int16_t rows = d.i16(24), cols = d.i16(26);
    if (rows < 0 || cols < 0) return false;
    if (d.i16(48) < 1 || d.i16(50) < 1) return false;
    return (rows <= 1 && cols <= 1) || (d.i16(28) >= 1 && d.i16(30) >= 1);
}

// Button list: count at 28, 40-byte buttons from 32.
bool flat_shape(const Data &d) { return d.lists(28, 32, 40); }

// Tile list: count at 28, 28-byte tiles from 32.
bool tile_shape(const Data &d) { return d.lists(28, 32, 28); }

// Set header: every field up to the default view name (294 + 16), and a
// picture of at least one pixel each way (width 136, height 138).
bool maze_shape(const Data &d) { return d.size >= 310 && d.i16(136) >= 1 && d.i16(138) >= 1; }

// Directory: still-scene, node and road counts at 16, 20 and 24, then all
// their 64-byte entries from 28.
bool mapr_shape(const Data &d) {
    if (d.size < 28) return false;
    const int64_t scenes = d.i32(16), nodes = d.i32(20), roads = d.i32(24);
    if (scenes < 0 || nodes < 0 || roads < 0) return false;
    return 28 + (scenes + nodes + roads) * 64 <= d.size;
}

// Star list: count at 24, 66-byte stars from 32.
bool mark_shape(const Data &d) { return d.lists(24, 32, 66); }

// Walk path: at least two 16-byte points (count at 32) from 52; a path of
// one point has no direction to walk.
bool driv_shape(const Data &d) { return d.lists(32, 52, 16, 2); }

// Still scene: view count at 72, 56-byte views from 76.
bool scen_shape(const Data &d) { return d.lists(72, 76, 56); }

// Panorama node: the painting list at 20 and the node number at 48.
bool node_shape(const Data &d) { return d.size >= 52; }

// Painting list: count at 24, 36-byte paintings from 32.
bool blis_shape(const Data &d) { return d.lists(24, 32, 36); }

// Quad list: count at 24, 80-byte quads from 32.
bool bli3_shape(const Data &d) { return d.lists(24, 32, 80); }

// Road movie: at least one 112-byte frame (count at 28) from 36.
bool cmov_shape(const Data &d) { return d.lists(28, 36, 112, 1); }

// The puppet records. Their counts are int16; names live in 16- or 32-byte
// fields and must fit them.

// Header: the name at 94, pose count at 110, 312-byte poses from 112, each
// on page 0..3 with its name (280) in its 32-byte field.
bool phed_shape(const Data &d) {
    if (d.size < 112 || !d.name_ok(94)) return false;
    const int64_t n = d.i16(110);
    if (n < 0 || 112 + n * 312 > d.size) return false;
    for (int32_t i = 0; i < n; i++) {
        const int32_t at = 112 + 312 * i;
        const int16_t page = d.i16(at);
        if (page < 0 || page > 3 || d.p[at + 280] > 31) return false;
    }
    return true;
}

// Int16 count at 22 (at least `least`), entries of `entry` bytes from 24,
// each with a name in the 32 bytes at name_at.
bool named_list(const Data &d, int32_t entry, int32_t name_at, int64_t least) {
    if (d.size < 24) return false;
    const int64_t n = d.i16(22);
    if (n < least || 24 + n * entry > d.size) return false;
    for (int32_t i = 0; i < n; i++)
        if (d.p[24 + entry * i + name_at] > 31) return false;
    return true;
}

// Player voices: 296-byte entries, the name at 264.
bool plyr_shape(const Data &d) { return named_list(d, 296, 264, 0); }

// Scripts: at least one 40-byte entry, the name at 8.
bool talk_shape(const Data &d) { return named_list(d, 40, 8, 1); }

// Pages: four 'BASE' ids at 22, then six transitions of 262 bytes from 38,
// each of 0..64 pictures.
bool page_shape(const Data &d) {
    if (d.size < 38 + 6 * 262) return false;
    for (int32_t t = 0; t < 6; t++) {
        const int16_t n = d.i16(38 + 262 * t);
        if (n < 0 || n > 64) return false;
    }
    return true;
}

// A page's layers: eleven of 262 bytes from 22, each of 0..32 pictures.
bool base_shape(const Data &d) {
    if (d.size < 22 + 11 * 262) return false;
    for (int32_t k = 0; k < 11; k++) {
        const int16_t n = d.i16(22 + 262 * k);
        if (n < 0 || n > 32) return false;
    }
    return true;
}

// An animation: at least one 82-byte frame (int16 count at 20) from 22.
bool frmr_shape(const Data &d) {
    if (d.size < 22) return false;
    const int64_t n = d.i16(20);
    return n >= 1 && 22 + n * 82 <= d.size;
}

// The sound-track records.

// Track header: flags, the theme and sound-list ids, and a name of at most
// 15 characters at 36.
bool shed_shape(const Data &d) { return d.size >= 52 && d.name_ok(36); }

// Themes: the order of 0..256 entries (int16 count at 28; none without
// themes), the theme count at 546 (int16), 26-byte themes from 554, each
// name (at 6 of its entry) within its 20 bytes.
bool sthm_shape(const Data &d) {
    if (d.size < 554) return false;
    const int16_t order = d.i16(28), themes = d.i16(546);
    if (order < 0 || order > 256 || themes < 0 || (themes == 0 && order != 0)) return false;
    if (554 + int64_t{themes} * 26 > d.size) return false;
    for (int32_t i = 0; i < themes; i++)
        if (d.p[554 + 26 * i + 6] > 19) return false;
    return true;
}

// Sound list: a count at 28 that a track record can hold (0..32767),
// 26-byte sounds from 32, each name (at 10 of its entry) within its 16
// bytes.
bool ssnd_shape(const Data &d) {
    if (d.size < 32) return false;
    const int32_t sounds = d.i32(28);
    if (sounds < 0 || sounds > INT16_MAX || 32 + int64_t{sounds} * 26 > d.size) return false;
    for (int32_t i = 0; i < sounds; i++)
        if (!d.name_ok(32 + 26 * i + 10)) return false;
    return true;
}

}  // namespace

int16_t rsrc_check_shed(MemHandle h, int16_t) { return check_structure(h, fourcc("SHED"), shed_shape); }
int16_t rsrc_check_sthm(MemHandle h, int16_t) { return check_structure(h, fourcc("STHM"), sthm_shape); }
int16_t rsrc_check_ssnd(MemHandle h, int16_t) { return check_structure(h, fourcc("SSND"), ssnd_shape); }
int16_t rsrc_check_stag(MemHandle h, int16_t) { return check_structure(h, fourcc("STAG"), stag_shape); }
int16_t rsrc_check_flat(MemHandle h, int16_t) { return check_structure(h, fourcc("FLAT"), flat_shape); }
int16_t rsrc_check_tile(MemHandle h, int16_t) { return check_structure(h, fourcc("TILE"), tile_shape); }
int16_t rsrc_check_maze(MemHandle h, int16_t) { return check_structure(h, fourcc("MAZE"), maze_shape); }
int16_t rsrc_check_mapr(MemHandle h, int16_t) { return check_structure(h, fourcc("MAPR"), mapr_shape); }
int16_t rsrc_check_mark(MemHandle h, int16_t) { return check_structure(h, fourcc("MARK"), mark_shape); }
int16_t rsrc_check_driv(MemHandle h, int16_t) { return check_structure(h, fourcc("DRIV"), driv_shape); }
int16_t rsrc_check_scen(MemHandle h, int16_t) { return check_structure(h, fourcc("SCEN"), scen_shape); }
int16_t rsrc_check_node(MemHandle h, int16_t) { return check_structure(h, fourcc("NODE"), node_shape); }
int16_t rsrc_check_blis(MemHandle h, int16_t) { return check_structure(h, fourcc("BLIS"), blis_shape); }
int16_t rsrc_check_bli3(MemHandle h, int16_t) { return check_structure(h, fourcc("BLI3"), bli3_shape); }
int16_t rsrc_check_cmov(MemHandle h, int16_t) { return check_structure(h, fourcc("CMOV"), cmov_shape); }

int16_t rsrc_check_cast(MemHandle h, int16_t) { return check_structure(h, fourcc("CAST"), container_shape); }
int16_t rsrc_check_acto(MemHandle h, int16_t) { return check_structure(h, fourcc("ACTO"), member_shape); }
int16_t rsrc_check_shop(MemHandle h, int16_t) { return check_structure(h, fourcc("SHOP"), container_shape); }
int16_t rsrc_check_prop(MemHandle h, int16_t) { return check_structure(h, fourcc("PROP"), member_shape); }
int16_t rsrc_check_boot(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("BOOT")); }
int16_t rsrc_check_phed(MemHandle h, int16_t) { return check_structure(h, fourcc("PHED"), phed_shape); }
int16_t rsrc_check_plyr(MemHandle h, int16_t) { return check_structure(h, fourcc("PLYR"), plyr_shape); }
int16_t rsrc_check_talk(MemHandle h, int16_t) { return check_structure(h, fourcc("TALK"), talk_shape); }
int16_t rsrc_check_page(MemHandle h, int16_t) { return check_structure(h, fourcc("PAGE"), page_shape); }
int16_t rsrc_check_base(MemHandle h, int16_t) { return check_structure(h, fourcc("BASE"), base_shape); }
int16_t rsrc_check_frmr(MemHandle h, int16_t) { return check_structure(h, fourcc("FRMR"), frmr_shape); }
int16_t rsrc_check_view(MemHandle h, int16_t) { return check_structure(h, fourcc("VIEW"), anim_shape); }
int16_t rsrc_check_pose(MemHandle h, int16_t) { return check_structure(h, fourcc("POSE"), anim_shape); }

namespace {

// The slide-movie records. Counts are at least 0 and the data holds every
// entry they name, so that the player's readers never run past a record.

// Section header: frame count at 120 (at least one), 46-byte frame entries
// from 124, and a frame Rect (108) with no negative side.
bool mhed_shape(const Data &d) {
    if (!d.lists(120, 124, 46, 1)) return false;
    return d.i16(112) >= d.i16(108) && d.i16(114) >= d.i16(110);
}

// Frame: hotspot count at 90, 68-byte hotspots from 94.
bool mfrm_shape(const Data &d) { return d.lists(90, 94, 68); }

// Cues: count at 28, 48-byte cues from 32.
bool msnd_shape(const Data &d) { return d.lists(28, 32, 48); }

// Music: a play order of 0..258 entries (int16 length at 28, the entries
// from 30 end before the theme count at 546), theme count at 546, 34-byte
// themes from 550.
bool mthm_shape(const Data &d) {
    if (!d.lists(546, 550, 34)) return false;
    const int16_t order = d.i16(28);
    return order >= 0 && order <= 258;
}

// Triggers: count at 24, 32-byte triggers from 28.
bool mtrg_shape(const Data &d) { return d.lists(24, 28, 32); }

}  // namespace

int16_t rsrc_check_mhed(MemHandle h, int16_t) { return check_structure(h, fourcc("MHED"), mhed_shape); }
int16_t rsrc_check_mthm(MemHandle h, int16_t) { return check_structure(h, fourcc("MTHM"), mthm_shape); }
int16_t rsrc_check_msnd(MemHandle h, int16_t) { return check_structure(h, fourcc("MSND"), msnd_shape); }
int16_t rsrc_check_mtrg(MemHandle h, int16_t) { return check_structure(h, fourcc("MTRG"), mtrg_shape); }
int16_t rsrc_check_mfrm(MemHandle h, int16_t) { return check_structure(h, fourcc("MFRM"), mfrm_shape); }

int16_t rsrc_check_mhed_any_version(MemHandle h, int16_t mode) {
    const int16_t r = rsrc_check_kind(h, fourcc("MHED"));
    return r == ERR_BAD_VERSION ? 0 : r ? r : rsrc_check_mhed(h, mode);
}
