// The entry library: the Smacker player's calls as a table of numbered
// entries, for a plug-in that loads the library by name and takes its
// entries by number.
#include <cstdint>
#include <type_traits>

#include "host/smacker.h"

namespace {

using word = uintptr_t;

// Fills the gaps in the numbering: smackw_entry returns this for a number that is in range but has
// no row in kEntries, so the plug-in gets something callable instead of null.
word unused_entry() { return 0; }

// Each entry has exactly the type the header gives for its number.
word e12_blit(SmackBuffer *b, host_window *dc, int32_t h, int32_t v, int32_t x, int32_t y, int32_t w, int32_t hh) {
    return word(smack_buffer_blit(b, dc, h, v, x, y, w, hh));
}
// The wrapped call yields nothing, so 0 is returned to give this entry the same word-sized result
// as the others.
word e14_buffer_close(SmackBuffer *b) {
    smack_buffer_close(b);
    return 0;
}
word e19_buffer_palette(SmackBuffer *b, const uint8_t *palette, uint32_t changed) {
    smack_buffer_new_palette(b, palette, changed);
    return 0;
}
word e20_buffer_open(host_window *window, uint32_t kind, uint32_t w, uint32_t h, uint32_t dw, uint32_t dh) {
    return word(smack_buffer_open(window, kind, w, h, dw, dh));
}
word e29_close(SmackMovie *m) {
    smack_close(m);
    return 0;
}
// Works out whether the table changes anything before passing it on. A null table, a count of 0 or
// a table that maps each index to itself all end as a null table. With count 2, {0, 1} becomes
// null, while {0, 5} is passed through because index 1 maps to 5. The last parameter takes no part
// and only completes the signature.
word e30_remap(SmackMovie *m, const uint8_t *table, uint32_t count, uint32_t /*kind*/) {
    bool identity = true;
    // A null table ends the loop at once and leaves identity true. The test against count comes
    // before table[i], so this loop reads nothing at or past count.
    for (uint32_t i = 0; table && i < 256; ++i)
        identity = identity && (i >= count || table[i] == i);
    smack_color_remap(m, identity ? nullptr : table);
    return 0;
}
word e33_do_frame(SmackMovie *m) { return word(smack_do_frame(m)); }
word e36_sound_on_off(SmackMovie *m, uint32_t on) {
    smack_sound_on_off(m, int(on));
    return 0;
}
word e38_next_frame(SmackMovie *m) {
    smack_next_frame(m);
    return 0;
}
// The first argument has two meanings. With SMACK_FILE_HANDLE set, the pointer's own value is the
// descriptor and is not dereferenced here, so a pointer value of 5 opens descriptor 5. Otherwise
// it is a path string.
word e39_open(const char *path, uint32_t flags, uint32_t extra) {
    if (flags & SMACK_FILE_HANDLE)
        return word(smack_open_fd(int(reinterpret_cast<intptr_t>(path)), flags, extra));
    return word(smack_open(path, flags, extra));
}
word e48_pre_open_rate(int32_t rate) {
    smack_set_pre_open_rate(rate);
    return 0;
}
word e52_to_buffer(SmackMovie *m, int32_t left, int32_t top, uint32_t pitch, uint32_t height, void *buf,
                   uint32_t flags) {
    smack_to_buffer(m, left, top, pitch, height, buf, flags);
    return 0;
}
word e53_to_buffer_rect(SmackMovie *m, uint32_t kind) { return word(smack_to_buffer_rect(m, kind)); }
word e56_volume_pan(SmackMovie *m, uint32_t mask, int32_t volume, int32_t pan) {
    smack_volume_pan(m, mask, volume, pan);
    return 0;
}
word e57_wait(SmackMovie *m) { return word(smack_wait(m)); }

// The casts to void * in kEntries erase the signatures, so a mismatch with the header would still
// compile and only show up when the plug-in makes the call. These checks stop the build instead,
// so a new entry needs one too.
static_assert(std::is_same_v<decltype(&e12_blit), SmackwBlitFn>);
static_assert(std::is_same_v<decltype(&e14_buffer_close), SmackwBufferCloseFn>);
static_assert(std::is_same_v<decltype(&e19_buffer_palette), SmackwBufferPaletteFn>);
static_assert(std::is_same_v<decltype(&e20_buffer_open), SmackwBufferOpenFn>);
static_assert(std::is_same_v<decltype(&e29_close), SmackwCloseFn>);
static_assert(std::is_same_v<decltype(&e30_remap), SmackwRemapFn>);
static_assert(std::is_same_v<decltype(&e33_do_frame), SmackwMovieFn>);
static_assert(std::is_same_v<decltype(&e36_sound_on_off), SmackwSoundOnOffFn>);
static_assert(std::is_same_v<decltype(&e38_next_frame), SmackwMovieFn>);
static_assert(std::is_same_v<decltype(&e39_open), SmackwOpenFn>);
static_assert(std::is_same_v<decltype(&e48_pre_open_rate), SmackwPreOpenFn>);
static_assert(std::is_same_v<decltype(&e52_to_buffer), SmackwToBufferFn>);
static_assert(std::is_same_v<decltype(&e53_to_buffer_rect), SmackwToBufferRectFn>);
static_assert(std::is_same_v<decltype(&e56_volume_pan), SmackwVolumePanFn>);
static_assert(std::is_same_v<decltype(&e57_wait), SmackwMovieFn>);
static_assert(std::is_same_v<decltype(&unused_entry), SmackwUnusedFn>);

// A number and its function with the type erased. The caller must cast fn back to the type the
// header declares for that number.
struct Entry {
    uint32_t ordinal;
    void *fn;
};
const Entry kEntries[] = {
    {12, reinterpret_cast<void *>(e12_blit)},          {14, reinterpret_cast<void *>(e14_buffer_close)},
    {19, reinterpret_cast<void *>(e19_buffer_palette)}, {20, reinterpret_cast<void *>(e20_buffer_open)},
    {29, reinterpret_cast<void *>(e29_close)},         {30, reinterpret_cast<void *>(e30_remap)},
    {33, reinterpret_cast<void *>(e33_do_frame)},      {36, reinterpret_cast<void *>(e36_sound_on_off)},
    {38, reinterpret_cast<void *>(e38_next_frame)},    {39, reinterpret_cast<void *>(e39_open)},
    {48, reinterpret_cast<void *>(e48_pre_open_rate)}, {52, reinterpret_cast<void *>(e52_to_buffer)},
    {53, reinterpret_cast<void *>(e53_to_buffer_rect)}, {56, reinterpret_cast<void *>(e56_volume_pan)},
    {57, reinterpret_cast<void *>(e57_wait)},
};

}  // namespace

// Has three outcomes: null for 0 or a number above SMACKW_ENTRY_COUNT, the listed function for a
// number in kEntries, and unused_entry for the rest. C linkage and default visibility keep the
// symbol findable by its plain name.
extern "C" __attribute__((visibility("default"))) void *smackw_entry(uint32_t ordinal) {
    if (ordinal == 0 || ordinal > SMACKW_ENTRY_COUNT)
        return nullptr;
    // The scan compares ordinals and does not use positions, so rows may stand in any order and
    // the numbers may have gaps.
    for (const Entry &e : kEntries)
        if (e.ordinal == ordinal)
            return e.fn;
    return reinterpret_cast<void *>(unused_entry);
}
