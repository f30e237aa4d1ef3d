// The capture back end: no device. Output advances with the host clock
// (44.1 frames a millisecond since the output was opened) plus whatever
// host_audio_capture_run asks for, and is appended to a buffer that tests
// read. Mixing happens lazily, whenever a query needs the output up to date,
// so a test that steps a virtual clock sees exact, repeatable samples.
#include "audio_internal.h"

#include "../core/internal.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

namespace {

// Ten minutes of output; later output is mixed and counted but not kept
// (until what is kept is taken).
constexpr size_t kMaxKeptFrames = size_t(HOST_AUDIO_RATE) * 600;
constexpr uint32_t kDefaultLead = 1024;  // like SDL's device buffer

bool g_open = false;
uint64_t g_open_ms = 0;
size_t g_extra_frames = 0;  // asked for by host_audio_capture_run
size_t g_produced = 0;      // frames mixed since open
size_t g_first_kept = 0;    // frame number of the first kept frame

// The kept samples (left, right interleaved), at most kMaxKeptFrames
// frames. The whole room is reserved once as address space that is mapped in
// only as samples are written, so the kept output is never moved to a bigger
// buffer nor zero-filled first, and does not sit in the allocator's heap
// (which the leak checker of the sanitizer builds would read through at
// exit). Copies are memcpy: a vector's insert, growth and resize move and
// fill the bytes with loops that the sanitizer builds run sample by sample.
// Taking from the front only moves where the kept samples start; they are
// moved back to the start of the room when an append would run past its end.
class KeptSamples {
public:
    static constexpr size_t kRoom = 2 * kMaxKeptFrames;  // samples

    ~KeptSamples() {
        if (mData) munmap(mData, kRoom * sizeof(int16_t));
    }
    size_t size() const { return mSize; }
    const int16_t *data() const { return mData + mStart; }
    void clear() { mStart = mSize = 0; }
    // Where n more samples go after the kept ones (what is kept is moved to
    // the start of the room first if need be); null when the room has
    // fewer than n left. They are kept once written and counted (Grow).
    int16_t *Tail(size_t n) {
        if (n > kRoom - mSize || !Reserve()) return nullptr;
        if (mStart + mSize + n > kRoom) {
            std::memmove(mData, mData + mStart, mSize * sizeof(int16_t));
            mStart = 0;
        }
        return mData + mStart + mSize;
    }
    void Grow(size_t n) { mSize += n; }
    // Appends up to n samples, as many as the room still has.
    void append(const int16_t *samples, size_t n) {
        n = std::min(n, kRoom - mSize);
        if (int16_t *to = n ? Tail(n) : nullptr) {
            std::memcpy(to, samples, n * sizeof(int16_t));
            Grow(n);
        }
    }
    void drop_front(size_t n) {
        n = std::min(n, mSize);
        mStart = mSize == n ? 0 : mStart + n;
        mSize -= n;
    }

private:
    bool Reserve() {
        if (mData) return true;
        void *p = mmap(nullptr, kRoom * sizeof(int16_t), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) return false;
        mData = static_cast<int16_t *>(p);
        return true;
    }

    int16_t *mData = nullptr;
    size_t mStart = 0, mSize = 0;
};

constexpr size_t kMixChunk = 4096;
KeptSamples g_kept;
int16_t g_scratch[2 * kMixChunk];

void produce(size_t frames) {
    while (frames > 0) {
        size_t n = std::min(frames, kMixChunk);
        // The kept frames are one unbroken stretch from g_first_kept: once
        // output went unkept for want of room, nothing more is kept until
        // what is kept has all been taken.
        if (g_kept.size() == 0) g_first_kept = g_produced;
        const bool keep = g_first_kept + g_kept.size() / 2 == g_produced;
        // Mixed straight into the kept output where it all fits there (the
        // mixer writes every sample of its block and reads none back).
        if (int16_t *to = keep ? g_kept.Tail(2 * n) : nullptr) {
            audio_mix_locked(to, n);
            g_kept.Grow(2 * n);
        } else {
            audio_mix_locked(g_scratch, n);
            if (keep) g_kept.append(g_scratch, 2 * n);
        }
        g_produced += n;
        frames -= n;
    }
}

host_audio_status capture_open(uint32_t *lead_frames) {
    std::lock_guard<std::recursive_mutex> hold(audio_lock());
    g_open = true;
    g_open_ms = audio_clock_ms();
    g_extra_frames = 0;
    g_produced = 0;
    g_first_kept = 0;
    g_kept.clear();
    *lead_frames = kDefaultLead;
    return HOST_AUDIO_OK;
}

void capture_close(void) {
    std::lock_guard<std::recursive_mutex> hold(audio_lock());
    g_open = false;
}

void capture_catch_up(void) {
    if (!g_open) return;
    uint64_t elapsed = audio_clock_ms() - g_open_ms;
    size_t due = static_cast<size_t>(elapsed * HOST_AUDIO_RATE / 1000) + g_extra_frames;
    if (due > g_produced) produce(due - g_produced);
}

}  // namespace

// The capture keeps its time line whole: it is never put down.
const audio_backend_ops audio_backend_capture = {capture_open, capture_close, capture_catch_up, nullptr, nullptr};

// The entries the layer's start-up and shutdown use.
namespace {
bool capture_driver_init(void) { return true; }
void capture_driver_quit(void) { audio_force_close(); }
bool none_driver_init(void) { return true; }
void none_driver_quit(void) {}
}  // namespace
const host_audio_driver host_capture_audio_driver = {"capture", capture_driver_init, capture_driver_quit,
                                                     host_audio_output};
const host_audio_driver host_none_audio_driver = {"none", none_driver_init, none_driver_quit, host_audio_output};

size_t host_audio_captured(void) {
    std::lock_guard<std::recursive_mutex> hold(audio_lock());
    capture_catch_up();
    return g_kept.size() / 2;
}

size_t host_audio_capture_take(int16_t *out, size_t max_frames) {
    std::lock_guard<std::recursive_mutex> hold(audio_lock());
    capture_catch_up();
    size_t n = std::min(max_frames, g_kept.size() / 2);
    if (out && n) std::memcpy(out, g_kept.data(), 2 * n * sizeof(int16_t));
    g_kept.drop_front(2 * n);
    g_first_kept += n;
    return n;
}

size_t host_audio_capture_frames(void) {
    std::lock_guard<std::recursive_mutex> hold(audio_lock());
    capture_catch_up();
    return g_produced;
}

size_t host_audio_capture_read(size_t first, size_t frames, int16_t *out) {
    std::lock_guard<std::recursive_mutex> hold(audio_lock());
    capture_catch_up();
    size_t kept = g_kept.size() / 2;
    if (first < g_first_kept || first - g_first_kept >= kept) return 0;
    size_t from = first - g_first_kept;
    size_t n = std::min(frames, kept - from);
    if (n) std::memcpy(out, g_kept.data() + 2 * from, 2 * n * sizeof(int16_t));
    return n;
}

void host_audio_capture_clear(void) {
    std::lock_guard<std::recursive_mutex> hold(audio_lock());
    capture_catch_up();
    g_first_kept = g_produced;
    g_kept.clear();
}

void host_audio_capture_set_lead(uint32_t frames) {
    std::lock_guard<std::recursive_mutex> hold(audio_lock());
    capture_catch_up();
    audio_set_lead_locked(frames);
}

void host_audio_capture_run(size_t frames) {
    std::lock_guard<std::recursive_mutex> hold(audio_lock());
    if (!g_open) return;
    capture_catch_up();
    g_extra_frames += frames;
    produce(frames);
}
