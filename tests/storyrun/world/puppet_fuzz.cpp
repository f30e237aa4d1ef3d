// The puppet records' checks and readers on arbitrary bytes: a record the
// check accepts is read whole, every entry its count names found within
// the data, every name within its field; refused data is still read
// safely, as the readers bound themselves.
#include <cstring>
#include <vector>

#include "host/bytes.h"
#include "platform/mem.h"
#include "../platform/record_fuzz.h"
#include "platform/rsrc.h"
#include "world/pupp_parse.h"

namespace {

// Reads a count straight from the raw bytes as a yardstick for the parsers. A count that would
// reach past the data, or is negative, is 0: at offset 110 the input needs at least 112 bytes.
int32_t count16(const uint8_t *p, size_t size, size_t at) {
    if (at + 2 > size) return 0;
    const int16_t n = le_load_i16(p + at);
    return n < 0 ? 0 : n;
}

// Walks the parsers over one block of bytes as if it were a record of every kind in turn. It makes
// no use of the checks' verdicts, so its traps hold for refused data too.
void read_all(const uint8_t *p, int32_t n) {
    PuppHeaderInfo h;
    pupp_parse_header(p, n, &h);
    // The length byte of the Pascal name may not exceed 15, and 31 for the names of poses, voices
    // and scripts below; a longer one would send later copies past the field.
    if (h.name[0] > 15) __builtin_trap();
    for (int32_t i = 0; i < h.pose_count; i++) {
        PuppPoseInfo pose;
        pupp_parse_pose(p, n, i, &pose);
        if (pose.name[0] > 31) __builtin_trap();
        const int32_t found = pupp_parse_find_pose(p, n, pose.name);
        // With the same name at entries 2 and 5, searching for entry 5's name must return 2.
        // Unnamed poses are exempt from the lookup.
        if (pose.name[0] && (found < 0 || found > i)) __builtin_trap();  // the first of that name
    }
    for (int32_t i = 0, k = pupp_parse_voice_count(p, n); i < k; i++) {
        PuppVoiceInfo v;
        pupp_parse_voice(p, n, i, &v);
        if (v.name[0] > 31) __builtin_trap();
        // Looser than for poses: a voice that is not found is tolerated here, and just a match
        // later than i traps.
        if (v.name[0] && pupp_parse_find_voice(p, n, v.name) > i) __builtin_trap();
    }
    for (int32_t i = 0, k = pupp_parse_script_count(p, n); i < k; i++) {
        PuppScriptInfo s;
        pupp_parse_script(p, n, i, &s);
        if (s.name[0] > 31) __builtin_trap();
        const int32_t found = pupp_parse_find_script(p, n, s.name);
        // Unlike poses and voices, scripts get no exemption for an empty name; the lookup must
        // succeed for it as well.
        if (found < 0 || found > i) __builtin_trap();
    }
    // Pages run from 0 to 3, so -1 and 4 try both sides of the range. The results are dropped, as
    // the point is that the read stays within the data.
    for (int32_t page = -1; page <= 4; page++) (void)pupp_parse_page_base(p, n, page);
    for (int32_t a = 0; a < 4; a++)
        for (int32_t b = 0; b < 4; b++) {
            const int32_t t = pupp_parse_transition_index(a, b);
            // Four pages form six unordered pairs, so the index runs from 0 to 5, is the same in
            // both directions and is negative exactly when a page meets itself.
            if ((a == b) != (t < 0) || t > 5 || t != pupp_parse_transition_index(b, a)) __builtin_trap();
            // For a == b this passes a negative index on purpose; the count must still lie within
            // its limits.
            const int32_t c = pupp_parse_transition_count(p, n, t);
            if (c < 0 || c > PUPP_TRANSITION_PICTURES) __builtin_trap();
            for (int32_t i = 0; i < c; i++) (void)pupp_parse_transition_picture(p, n, t, i);
        }
    // Asks for each possible slot whatever the stored count says, so the reader itself has to cope
    // with slots that are not filled.
    for (int32_t k = 0; k < PUPP_LAYERS; k++)
        for (int32_t i = 0; i < PUPP_LAYER_PICTURES; i++) (void)pupp_parse_layer_picture(p, n, k, i);
    for (int32_t i = 0, k = pupp_parse_frame_count(p, n); i < k; i++) {
        PuppFrameInfo f;
        pupp_parse_frame(p, n, i, &f);
    }
}

}  // namespace

// One input is tried as each record kind in turn: the checks take the handle, the parsers the
// bytes and size of the same record. An input that take() turns down is dropped without a verdict.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzRecord r;
    if (!r.take(data, size)) return 0;
    const MemHandle h = r.handle;
    const uint8_t *p = r.bytes();
    const int32_t n = r.size();
    // Accepted records: the readers find every entry the counts name.
    if (rsrc_check_phed(h, 0) == 0) {
        PuppHeaderInfo hd;
        pupp_parse_header(p, n, &hd);
        if (hd.pose_count != count16(p, size, 110)) __builtin_trap();
        for (int32_t i = 0; i < hd.pose_count; i++) {
            PuppPoseInfo pose;
            pupp_parse_pose(p, n, i, &pose);
            // The page range is promised by the check alone, so it is tested here and not in
            // read_all.
            if (pose.page < 0 || pose.page > 3) __builtin_trap();
        }
    }
    if (rsrc_check_plyr(h, 0) == 0 && pupp_parse_voice_count(p, n) != count16(p, size, 22)) __builtin_trap();
    // A script record must name at least one script to be accepted, while a voice record may have
    // none.
    if (rsrc_check_talk(h, 0) == 0 &&
        (pupp_parse_script_count(p, n) != count16(p, size, 22) || pupp_parse_script_count(p, n) < 1))
        __builtin_trap();
    // The transition counts start at offset 38 and lie 262 bytes apart, so the sixth is read at 38
    // + 5 * 262 = 1348.
    if (rsrc_check_page(h, 0) == 0)
        for (int32_t t = 0; t < 6; t++)
            if (pupp_parse_transition_count(p, n, t) != count16(p, size, 38 + 262 * size_t(t))) __builtin_trap();
    if (rsrc_check_base(h, 0) == 0)
        for (int32_t k = 0; k < PUPP_LAYERS; k++) {
            const int32_t c = pupp_parse_layer_count(p, n, k);
            if (c < 0 || c > PUPP_LAYER_PICTURES) __builtin_trap();
        }
    // An accepted frame record has at least one frame, which its count at offset 20 must confirm.
    if (rsrc_check_frmr(h, 0) == 0 &&
        (pupp_parse_frame_count(p, n) < 1 || pupp_parse_frame_count(p, n) != count16(p, size, 20)))
        __builtin_trap();
    // Stands outside the checks, so refused bytes go through the readers as well.
    read_all(p, n);
    return 0;
}
