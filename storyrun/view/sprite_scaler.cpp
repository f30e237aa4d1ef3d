// The row programs of the scaled sprite draws and the table of their
// generators.
#include "view/sprite_scaler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/err.h"

namespace {

// One buffer serves the whole module: a generator fills it and the routine it returns reads it
// back through program(). Run a draw's routine before generating for the next draw.
uint8_t *g_code = nullptr;
// Limits the size test only; the allocation stays at SPRITE_CODE_BYTES, so this may be lowered but
// must not exceed that.
int32_t g_capacity = SPRITE_CODE_BYTES;

// A program: a header, then 16-bit entries.
struct ProgramHeader {
    int32_t entries;
    int32_t reserved[3];
};
constexpr int32_t kHeaderBytes = sizeof(ProgramHeader);

// Makes room for n entries: the buffer on first use, the size test before
// anything is written (stop with message when it does not fit).
uint16_t *begin_program(int32_t n, int16_t message) {
    if (!g_code) {
        g_code = static_cast<uint8_t *>(std::calloc(SPRITE_CODE_BYTES, 1));
        if (!g_code) ERR_FATAL(ERR_MEMORY, 0);
    }
    // The sum is taken in 64 bits so that a large n cannot wrap past the test. With the 16-byte
    // header and 131072 bytes, 65528 entries fit exactly and 65529 stop.
    if (static_cast<int64_t>(kHeaderBytes) + 2 * static_cast<int64_t>(n) > g_capacity) ERR_FATAL(0, message);
    ProgramHeader h{n, {0, 0, 0}};
    std::memcpy(g_code, &h, sizeof h);
    return reinterpret_cast<uint16_t *>(g_code + kHeaderBytes);
}

const uint16_t *program(int32_t *n) {
    *n = reinterpret_cast<const ProgramHeader *>(g_code)->entries;
    return reinterpret_cast<const uint16_t *>(g_code + kHeaderBytes);
}

// ---- combines on whole words ----

struct F565 {
    using Px = uint16_t;
    // After a right shift by 1, 2 or 3, each mask clears the bits that slid in from the field
    // above. Green's lowest bit 0x0020 shifted by 1 lands on 0x0010, blue's top bit, and m1 drops
    // it.
    static constexpr uint32_t m1 = 0x7BEF, m2 = 0x39E7, m3 = 0x18E3;
};
struct F555 {
    using Px = uint16_t;
    static constexpr uint32_t m1 = 0x3DEF, m2 = 0x1CE7, m3 = 0x0C63;
};
struct F32 {
    using Px = uint32_t;
    static constexpr uint32_t m1 = 0x7F7F7F7F, m2 = 0x3F3F3F3F, m3 = 0x1F1F1F1F;
};

// Each ink splits into the source's part (computed once per source pixel
// when enlarging) and its mix with the destination.
template <typename F, int Ink>
struct Blend {
    static uint32_t h1(uint32_t x) { return (x >> 1) & F::m1; }
    static uint32_t h2(uint32_t x) { return (x >> 2) & F::m2; }
    static uint32_t h3(uint32_t x) { return (x >> 3) & F::m3; }
    // The shares are sums or differences of rounded-down parts: a field of 31 gives 15 - 3 = 12
    // for ink 3. A field's h3 is at most its h1, so the subtraction borrows nothing from the
    // neighbour.
    static uint32_t source(uint32_t s) {
        switch (Ink) {
        case 1: return h3(s);
        case 2: return h2(s);
        case 3: return h1(s) - h3(s);
        case 4: return h1(s);
        case 5: return h1(s) + h3(s);
        case 6: return s - h2(s);
        case 7: return s - h3(s);
        default: return s;
        }
    }
    // The destination supplies the remaining eighths, and the two parts together stay within a
    // field's maximum, so no carry reaches the next field. With both fields at 31, ink 3 gives 12
    // + 15 + 3 = 30 and ink 1 gives 31 - 3 + 3 = 31.
    static typename F::Px mix(uint32_t d, uint32_t sp) {
        uint32_t r;
        switch (Ink) {
        case 1: r = d - h3(d) + sp; break;
        case 2: r = d - h2(d) + sp; break;
        case 3: r = sp + h1(d) + h3(d); break;
        case 4: r = h1(d) + sp; break;
        case 5: r = sp + h1(d) - h3(d); break;
        case 6: r = sp + h2(d); break;
        case 7: r = sp + h3(d); break;
        case 9: r = d ^ sp; break;
        default: r = sp; break;
        }
        return static_cast<typename F::Px>(r);
    }
};

// ---- the routines ----

template <typename F, int Ink>
void run_shrink(const void *source, void *dest, int32_t count) {
    using Px = typename F::Px;
    int32_t n = 0;
    const uint16_t *offset = program(&n);
    const Px *s = static_cast<const Px *>(source);
    Px *d = static_cast<Px *>(dest);
    count = std::min(count, n);
    for (int32_t k = 0; k < count; ++k) d[k] = Blend<F, Ink>::mix(d[k], Blend<F, Ink>::source(s[offset[k]]));
}

// Enlarging repeats each source pixel; its part of the blend is computed
// once, then mixed into each destination pixel it covers.
template <typename F, int Ink>
void run_enlarge(const void *source, void *dest, int32_t count) {
    using Px = typename F::Px;
    int32_t n = 0;
    const uint16_t *repeat = program(&n);
    const Px *s = static_cast<const Px *>(source);
    Px *d = static_cast<Px *>(dest);
    int32_t i = 0;
    // Whole source pixels while the count lasts, then the last one cut.
    for (; i < n && repeat[i] <= count; ++i) {
        const uint32_t sp = Blend<F, Ink>::source(s[i]);
        const int32_t r = repeat[i];
        // The first pixel is mixed without a test, which relies on each repeat being at least 1.
        d[0] = Blend<F, Ink>::mix(d[0], sp);
        for (int32_t k = 1; k < r; ++k) d[k] = Blend<F, Ink>::mix(d[k], sp);
        d += r;
        count -= r;
    }
    // With repeats 1, 2, 2 and a count of 4, the loop covers three pixels and leaves count at 1;
    // the third source pixel is then mixed once here.
    if (i < n && count > 0) {
        const uint32_t sp = Blend<F, Ink>::source(s[i]);
        for (int32_t k = 0; k < count; ++k) d[k] = Blend<F, Ink>::mix(d[k], sp);
    }
}

template <typename Px>
void run_copy(const void *source, void *dest, int32_t count) {
    int32_t n = 0;
    const uint16_t *offset = program(&n);
    const Px *s = static_cast<const Px *>(source);
    Px *d = static_cast<Px *>(dest);
    count = std::min(count, n);
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const Px a = s[offset[j]], b = s[offset[j + 1]];
        d[j] = a;
        d[j + 1] = b;
        const Px c = s[offset[j + 2]], e = s[offset[j + 3]];
        d[j + 2] = c;
        d[j + 3] = e;
    }
    for (; j < count; ++j) d[j] = s[offset[j]];
}

// ---- the generators ----

template <typename F, int Ink>
SpriteRowRoutine gen_shrink(int32_t, int32_t w2, const int32_t *, const int32_t *b) {
    uint16_t *out = begin_program(w2, 9013);
    for (int32_t k = 0; k < w2; ++k) out[k] = static_cast<uint16_t>(b[k]);
    return run_shrink<F, Ink>;
}

template <typename F, int Ink>
SpriteRowRoutine gen_enlarge(int32_t w, int32_t, const int32_t *a, const int32_t *) {
    uint16_t *out = begin_program(w, 9014);
    // A[0] is 0 and A[W] is W', so the repeats add up to the destination width. For W = 3 and W' =
    // 5, A is 0, 1, 3, 5 and the repeats are 1, 2, 2.
    for (int32_t s = 0; s < w; ++s) out[s] = static_cast<uint16_t>(a[s + 1] - a[s]);
    return run_enlarge<F, Ink>;
}

// Copies hold the offsets of whole groups of four.
template <typename Px>
SpriteRowRoutine gen_copy_shrink(int32_t, int32_t w2, const int32_t *, const int32_t *b) {
    const int32_t groups = (w2 + 3) / 4;
    uint16_t *out = begin_program(4 * groups, 9011);
    // Entries past the last column repeat its offset rather than read b beyond w2 - 1: for w2 = 5,
    // entries 5 to 7 copy b[4].
    for (int32_t k = 0; k < 4 * groups; ++k) out[k] = static_cast<uint16_t>(b[std::min(k, w2 - 1)]);
    // begin_program stored the padded count; putting w2 back keeps run_copy from drawing the
    // padding.
    reinterpret_cast<ProgramHeader *>(g_code)->entries = w2;
    return run_copy<Px>;
}

template <typename Px>
SpriteRowRoutine gen_copy_enlarge(int32_t w, int32_t w2, const int32_t *a, const int32_t *) {
    const int32_t groups = (w2 + 3) / 4;
    uint16_t *out = begin_program(4 * groups, 9012);
    int32_t k = 0;
    // Spells A out as one source column per destination pixel, with k running on across source
    // columns: A of 0, 1, 3, 5 gives 0, 1, 1, 2, 2.
    for (int32_t s = 0; s < w; ++s)
        for (int32_t e = std::min(a[s + 1], w2); k < e; ++k) out[k] = static_cast<uint16_t>(s);
    for (; k < 4 * groups; ++k) out[k] = static_cast<uint16_t>(w > 0 ? w - 1 : 0);
    reinterpret_cast<ProgramHeader *>(g_code)->entries = w2;
    return run_copy<Px>;
}

} // namespace

#define SPRITE_BLENDS(F, GEN) \
    GEN<F, 1>, GEN<F, 2>, GEN<F, 3>, GEN<F, 4>, GEN<F, 5>, GEN<F, 6>, GEN<F, 7>

// Row order must match the group numbers, less one. The 555 groups take their ink 9 from F565
// because XOR uses no masks and both formats have 16-bit pixels.
const SpriteScalerGenerator sprite_scaler_table[SPRITE_SCALER_GROUPS][SPRITE_SCALER_SLOTS] = {
    {nullptr, SPRITE_BLENDS(F565, gen_shrink), gen_copy_shrink<uint16_t>, gen_shrink<F565, 9>},
    {nullptr, SPRITE_BLENDS(F555, gen_shrink), gen_copy_shrink<uint16_t>, gen_shrink<F565, 9>},
    {nullptr, SPRITE_BLENDS(F32, gen_shrink), gen_copy_shrink<uint32_t>, gen_shrink<F32, 9>},
    {nullptr, SPRITE_BLENDS(F565, gen_enlarge), gen_copy_enlarge<uint16_t>, gen_enlarge<F565, 9>},
    {nullptr, SPRITE_BLENDS(F555, gen_enlarge), gen_copy_enlarge<uint16_t>, gen_enlarge<F565, 9>},
    {nullptr, SPRITE_BLENDS(F32, gen_enlarge), gen_copy_enlarge<uint32_t>, gen_enlarge<F32, 9>},
};

void sprite_free_code_buffer(void) {
    // Clearing the pointer makes the next generation allocate again. A routine returned earlier
    // must not run in between, since program() would read through null.
    std::free(g_code);
    g_code = nullptr;
}

const uint8_t *sprite_code_buffer(void) { return g_code; }

void sprite_set_code_capacity(int32_t bytes) { g_capacity = bytes; }

// Goes through the same Blend code as the row routines, so its result equals what they write for
// that pixel. An ink outside 1 to 9 returns d unchanged, and a format other than 0 or 1 counts as
// 32-bit.
uint32_t sprite_combine(int format, int ink, uint32_t d, uint32_t s) {
#define SPRITE_COMBINE_FORMAT(F)                                             \
    switch (ink) {                                                           \
    case 1: return Blend<F, 1>::mix(d, Blend<F, 1>::source(s));              \
    case 2: return Blend<F, 2>::mix(d, Blend<F, 2>::source(s));              \
    case 3: return Blend<F, 3>::mix(d, Blend<F, 3>::source(s));              \
    case 4: return Blend<F, 4>::mix(d, Blend<F, 4>::source(s));              \
    case 5: return Blend<F, 5>::mix(d, Blend<F, 5>::source(s));              \
    case 6: return Blend<F, 6>::mix(d, Blend<F, 6>::source(s));              \
    case 7: return Blend<F, 7>::mix(d, Blend<F, 7>::source(s));              \
    case 8: return Blend<F, 8>::mix(d, Blend<F, 8>::source(s));              \
    case 9: return Blend<F, 9>::mix(d, Blend<F, 9>::source(s));              \
    default: return d;                                                       \
    }
    if (format == 0) SPRITE_COMBINE_FORMAT(F565)
    if (format == 1) SPRITE_COMBINE_FORMAT(F555)
    SPRITE_COMBINE_FORMAT(F32)
#undef SPRITE_COMBINE_FORMAT
}
