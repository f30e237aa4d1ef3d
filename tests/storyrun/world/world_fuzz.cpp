// The object files' resource checks and their readers on arbitrary bytes:
// data a check accepts must hold every entry its counts name, and the
// readers read within it; data it refuses is never read.
#include <cstring>
#include <vector>

#include "host/bytes.h"
#include "platform/mem.h"
#include "../platform/record_fuzz.h"
#include "platform/rsrc.h"
#include "world/obj_parse.h"

namespace {

int32_t declared(const uint8_t *p, size_t size, size_t at) {
    if (at + 4 > size) return 0;
    const int32_t n = le_load_i32(p + at);
    return n < 0 ? 0 : n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzRecord r;
    if (!r.take(data, size)) return 0;
    const MemHandle h = r.handle;
    const uint8_t *p = r.bytes();
    const int32_t n = r.size();
    if (rsrc_check_cast(h, 1) == 0 || rsrc_check_shop(h, 1) == 0) {
        ObjHeaderInfo info;
        obj_parse_header(p, n, &info);
        if (info.count != declared(p, size, 56) || info.name[0] > 15) __builtin_trap();
        for (int32_t i = 0; i < info.count; i++) obj_parse_header_member(p, n, i);
    }
    if (rsrc_check_acto(h, 1) == 0 || rsrc_check_prop(h, 1) == 0) {
        ObjMemberInfo info;
        obj_parse_member(p, n, &info);
        if (info.anim_count != declared(p, size, 0x5A)) __builtin_trap();
        for (int32_t i = 0; i < info.anim_count; i++) {
            ObjAnimEntry e;
            obj_parse_member_anim(p, n, i, &e);
        }
    }
    if (rsrc_check_pose(h, 1) == 0 || rsrc_check_view(h, 1) == 0) {
        ObjAnim a;
        obj_parse_anim(p, n, &a);
        if (a.view_count != declared(p, size, 0x232) || le_load_i16(p + 0x230) != a.frame_count) __builtin_trap();
        for (int32_t i = 0; i < a.view_count; i++) {
            PoseView v;
            obj_parse_view(p, n, i, &v);
        }
    }
    // The readers on refused data too: bounded on their own.
    ObjAnim a;
    obj_parse_anim(p, n, &a);
    for (int32_t i = 0; i < a.view_count; i++) {
        PoseView v;
        obj_parse_view(p, n, i, &v);
    }
    return 0;
}
