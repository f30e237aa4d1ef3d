// The resource-kind checks.
#include "platform/rsrc.h"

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

int16_t rsrc_check_mhed(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("MHED")); }
int16_t rsrc_check_mthm(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("MTHM")); }
int16_t rsrc_check_msnd(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("MSND")); }
int16_t rsrc_check_mtrg(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("MTRG")); }
int16_t rsrc_check_mfrm(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("MFRM")); }
int16_t rsrc_check_shed(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("SHED")); }
int16_t rsrc_check_sthm(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("STHM")); }
int16_t rsrc_check_ssnd(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("SSND")); }
int16_t rsrc_check_maze(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("MAZE")); }
int16_t rsrc_check_mapr(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("MAPR")); }
int16_t rsrc_check_mark(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("MARK")); }
int16_t rsrc_check_driv(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("DRIV")); }
int16_t rsrc_check_blis(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("BLIS")); }
int16_t rsrc_check_bli3(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("BLI3")); }
int16_t rsrc_check_road(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("ROAD")); }
int16_t rsrc_check_scen(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("SCEN")); }
int16_t rsrc_check_node(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("NODE")); }
int16_t rsrc_check_cmov(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("CMOV")); }
int16_t rsrc_check_stag(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("STAG")); }
int16_t rsrc_check_flat(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("FLAT")); }
int16_t rsrc_check_tile(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("TILE")); }
// The object files' records also have their structure checked, so that
// their readers never read past the data: the data holds the fixed part and
// every entry its count names (a negative count names none), every name is
// at most 15 characters, a frame count lies in 0..256. Anything else is the
// wrong kind of data (111).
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

}  // namespace

int16_t rsrc_check_cast(MemHandle h, int16_t) { return check_structure(h, fourcc("CAST"), container_shape); }
int16_t rsrc_check_acto(MemHandle h, int16_t) { return check_structure(h, fourcc("ACTO"), member_shape); }
int16_t rsrc_check_shop(MemHandle h, int16_t) { return check_structure(h, fourcc("SHOP"), container_shape); }
int16_t rsrc_check_prop(MemHandle h, int16_t) { return check_structure(h, fourcc("PROP"), member_shape); }
int16_t rsrc_check_boot(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("BOOT")); }
int16_t rsrc_check_phed(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("PHED")); }
int16_t rsrc_check_plyr(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("PLYR")); }
int16_t rsrc_check_talk(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("TALK")); }
int16_t rsrc_check_page(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("PAGE")); }
int16_t rsrc_check_base(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("BASE")); }
int16_t rsrc_check_frmr(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("FRMR")); }
int16_t rsrc_check_view(MemHandle h, int16_t) { return check_structure(h, fourcc("VIEW"), anim_shape); }
int16_t rsrc_check_pose(MemHandle h, int16_t) { return check_structure(h, fourcc("POSE"), anim_shape); }
