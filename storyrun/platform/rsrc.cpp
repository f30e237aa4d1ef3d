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
int16_t rsrc_check_cast(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("CAST")); }
int16_t rsrc_check_acto(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("ACTO")); }
int16_t rsrc_check_shop(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("SHOP")); }
int16_t rsrc_check_prop(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("PROP")); }
int16_t rsrc_check_boot(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("BOOT")); }
int16_t rsrc_check_phed(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("PHED")); }
int16_t rsrc_check_plyr(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("PLYR")); }
int16_t rsrc_check_talk(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("TALK")); }
int16_t rsrc_check_page(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("PAGE")); }
int16_t rsrc_check_base(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("BASE")); }
int16_t rsrc_check_frmr(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("FRMR")); }
int16_t rsrc_check_view(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("VIEW")); }
int16_t rsrc_check_pose(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("POSE")); }
