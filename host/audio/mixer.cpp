// The voices and the mixing loop. Output is 44100 Hz stereo; each voice is
// read at its own rate (linear interpolation when that differs from the
// output rate), scaled by its left and right gains, summed in 32 bits, scaled
// by the master volume and saturated to 16 bits.
#include "audio_internal.h"

#include "host/bytes.h"
#include "host/host.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <thread>
#include <vector>

namespace {

enum VoiceKind { KIND_SAMPLE, KIND_RING, KIND_STREAM };

constexpr uint64_t kUnitStep = uint64_t(1) << 32;  // positions are frames in 32.32 fixed point
constexpr int32_t kGainOne = 32768;                 // gains are Q15
constexpr size_t kBlockFrames = 512;

}  // namespace

struct host_voice {
    VoiceKind kind = KIND_SAMPLE;
    host_voice_format format{HOST_AUDIO_RATE, 1, HOST_PCM_S16};
    uint32_t frame_bytes = 2;
    const uint8_t *data = nullptr;  // sample: the caller's data; ring and stream: storage
    uint32_t data_bytes = 0;
    std::vector<uint8_t> storage;
    // Stream: a ring of storage.size() bytes holding fifo_count bytes from fifo_head.
    size_t fifo_head = 0, fifo_count = 0;
    bool stream_ended = false, end_when_empty = false;

    uint64_t pos = 0;  // next frame to read (stream: relative to fifo_head)
    uint64_t step = kUnitStep;
    uint32_t rate = HOST_AUDIO_RATE;
    int32_t volume_mb = 0, pan_mb = 0;
    int32_t gain_left = kGainOne, gain_right = kGainOne;
    host_voice_status state = HOST_VOICE_FREE;
    uint32_t loop_count = 1, loops_done = 0;
    uint32_t taken_frames = 0;  // ring: frames mixed since play began (saturating)

    host_voice_callback on_start = nullptr, on_end = nullptr;
    void *user = nullptr;
    bool start_pending = false;               // started, not yet mixed
    bool start_notify = false, end_pending = false;  // callbacks to run after the mix
    host_voice *next = nullptr;
};

namespace {

std::recursive_mutex g_lock;
host_voice *g_voices = nullptr;
std::atomic<uint32_t> g_master{HOST_AUDIO_MASTER_MAX};
std::atomic<bool> g_muted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the mute flag is set from signal handlers");
std::atomic<uint32_t> g_device_formats{HOST_AUDIO_FORMATS_ALL};
uint32_t g_lead_frames = 0;
const audio_backend_ops *g_backend = nullptr;
int g_open_count = 0;
host_audio_status g_fail_next = HOST_AUDIO_OK;
std::vector<int32_t> g_accumulator(kBlockFrames * 2);
// The voice behind host_audio_output, and whether it holds an open of the
// output (given back when the layer shuts down).
host_voice *g_output_voice = nullptr;
bool g_output_opened = false;

// Putting an idle device down (back ends with suspend/resume). The mixer
// counts the frames it mixed with no voice playing; after a stretch of
// silence it asks the keeper thread to suspend the device, and a voice that
// starts playing asks it to resume. The keeper does both without the mixer
// lock (closing a device waits for its callback, which takes the lock) and
// waits on its condition with no timeout, so it costs nothing meanwhile.
// Device state and the silent count are under g_lock; the keeper's
// requests under g_keeper_mutex, which is taken after g_lock, never before.
enum DeviceState { DEVICE_UP, DEVICE_GOING_DOWN, DEVICE_DOWN };
constexpr uint64_t kDefaultSuspendFrames = 2 * uint64_t(HOST_AUDIO_RATE);  // two seconds
DeviceState g_device_state = DEVICE_UP;
bool g_resume_wanted = false;
uint64_t g_silent_frames = 0;
uint64_t g_suspend_frames = kDefaultSuspendFrames;
std::atomic<uint32_t> g_suspends{0}, g_resumes{0};
std::mutex g_keeper_mutex;
std::condition_variable g_keeper_cv;
bool g_keeper_poked = false, g_keeper_stop = false;
std::thread g_keeper;

int32_t gain_from_millibels(int32_t mb) {
    if (mb >= 0) return kGainOne;
    return static_cast<int32_t>(std::lround(std::pow(10.0, mb / 2000.0) * kGainOne));
}

void update_gains(host_voice *v) {
    int32_t g = gain_from_millibels(v->volume_mb);
    // Pan attenuates the far side only: a pan to the right lowers the left.
    int32_t left = v->pan_mb > 0 ? gain_from_millibels(-v->pan_mb) : kGainOne;
    int32_t right = v->pan_mb < 0 ? gain_from_millibels(v->pan_mb) : kGainOne;
    v->gain_left = static_cast<int32_t>((int64_t(g) * left) >> 15);
    v->gain_right = static_cast<int32_t>((int64_t(g) * right) >> 15);
}

uint32_t bytes_per_sample(host_pcm_format pcm) { return pcm == HOST_PCM_S16 ? 2 : 1; }

void set_format(host_voice *v, const host_voice_format *f) {
    v->format = *f;
    if (v->format.channels != 2) v->format.channels = 1;
    v->frame_bytes = bytes_per_sample(v->format.pcm) * v->format.channels;
    v->rate = v->format.rate ? v->format.rate : uint32_t(HOST_AUDIO_RATE);
    v->step = (uint64_t(v->rate) << 32) / HOST_AUDIO_RATE;
}

inline int32_t load_sample(host_pcm_format pcm, const uint8_t *p) {
    switch (pcm) {
    case HOST_PCM_S16: return le_load_i16(p);
    case HOST_PCM_S8: return int32_t(int8_t(*p)) * 256;
    default: return (int32_t(*p) - 128) * 256;
    }
}

// Frames of data a voice can read from its current position.
uint32_t voice_frames(const host_voice *v) {
    if (v->kind == KIND_STREAM) return static_cast<uint32_t>(v->fifo_count / v->frame_bytes);
    return v->data_bytes / v->frame_bytes;
}

inline const uint8_t *frame_at(const host_voice *v, uint32_t index) {
    if (v->kind == KIND_STREAM) {
        size_t at = (v->fifo_head + size_t(index) * v->frame_bytes) % v->storage.size();
        return v->storage.data() + at;
    }
    return v->data + size_t(index) * v->frame_bytes;
}

inline void read_frame(const host_voice *v, uint32_t index, int32_t *left, int32_t *right) {
    const uint8_t *p = frame_at(v, index);
    *left = load_sample(v->format.pcm, p);
    *right = v->format.channels == 2 ? load_sample(v->format.pcm, p + v->frame_bytes / 2) : *left;
}

void finish(host_voice *v) {
    v->state = HOST_VOICE_DONE;
    if (v->on_end) v->end_pending = true;
}

// The frame after `index` for interpolation, or `index` itself at the end.
uint32_t following_frame(const host_voice *v, uint32_t index, uint32_t frames) {
    if (index + 1 < frames) return index + 1;
    bool wraps = v->kind == KIND_RING ||
                 (v->kind == KIND_SAMPLE && (v->loop_count == 0 || v->loops_done + 1 < v->loop_count));
    return wraps ? 0 : index;
}

// 16-bit mono at the output rate: the storyrun channels. Straight copy with gains.
size_t mix_unit_mono16(host_voice *v, int32_t *acc, size_t frames, uint32_t total) {
    uint32_t index = static_cast<uint32_t>(v->pos >> 32);
    size_t n = std::min<size_t>(frames, total - index);
    const uint8_t *p = frame_at(v, index);
    const int32_t gl = v->gain_left, gr = v->gain_right;
    for (size_t k = 0; k < n; ++k) {
        int32_t s = le_load_i16(p + 2 * k);
        acc[2 * k] += (s * gl) >> 15;
        acc[2 * k + 1] += (s * gr) >> 15;
    }
    v->pos += uint64_t(n) << 32;
    return n;
}

// 16-bit mono read at another rate (QorCore's 22,050 Hz samples): linear
// interpolation between two frames of contiguous data. Stops before the last
// frame, whose follower depends on looping: mix_general takes that one. The
// same arithmetic as mix_general, so the output is identical.
size_t mix_mono16_resampled(host_voice *v, int32_t *acc, size_t frames, uint32_t total) {
    const uint8_t *d = v->data;
    const int32_t gl = v->gain_left, gr = v->gain_right;
    uint64_t pos = v->pos;
    const uint64_t step = v->step;
    size_t k = 0;
    for (; k < frames; ++k) {
        uint32_t index = static_cast<uint32_t>(pos >> 32);
        if (index + 1 >= total) break;
        int32_t s0 = le_load_i16(d + 2 * size_t(index));
        int32_t frac = static_cast<int32_t>(static_cast<uint32_t>(pos) >> 17);
        if (frac) s0 += ((le_load_i16(d + 2 * size_t(index) + 2) - s0) * frac) >> 15;
        acc[2 * k] += (s0 * gl) >> 15;
        acc[2 * k + 1] += (s0 * gr) >> 15;
        pos += step;
    }
    v->pos = pos;
    return k;
}

size_t mix_general(host_voice *v, int32_t *acc, size_t frames, uint32_t total) {
    size_t k = 0;
    const int32_t gl = v->gain_left, gr = v->gain_right;
    while (k < frames) {
        uint32_t index = static_cast<uint32_t>(v->pos >> 32);
        if (index >= total) break;
        int32_t l0, r0;
        read_frame(v, index, &l0, &r0);
        uint32_t frac = static_cast<uint32_t>(v->pos) >> 17;  // Q15
        if (frac) {
            int32_t l1, r1;
            read_frame(v, following_frame(v, index, total), &l1, &r1);
            l0 += ((l1 - l0) * int32_t(frac)) >> 15;
            r0 += ((r1 - r0) * int32_t(frac)) >> 15;
        }
        acc[2 * k] += (l0 * gl) >> 15;
        acc[2 * k + 1] += (r0 * gr) >> 15;
        v->pos += v->step;
        ++k;
    }
    return k;
}

// Mixes up to `frames` frames of one playing voice into acc.
void mix_voice(host_voice *v, int32_t *acc, size_t frames) {
    if (v->start_pending) {
        v->start_pending = false;
        v->start_notify = v->on_start != nullptr;
    }
    size_t done = 0;
    while (done < frames && v->state == HOST_VOICE_PLAYING) {
        uint32_t total = voice_frames(v);
        if (total == 0 || (v->pos >> 32) >= total) {
            // At the end of the data.
            if (v->kind == KIND_RING) {
                if (total == 0) return;
                v->pos -= uint64_t(total) << 32;
                continue;
            }
            if (v->kind == KIND_STREAM) {
                v->pos &= 0xFFFFFFFFu;
                v->fifo_head = (v->fifo_head + v->fifo_count) % std::max<size_t>(v->storage.size(), 1);
                v->fifo_count = 0;
                if (v->stream_ended || v->end_when_empty) finish(v);
                return;  // starved: silence until more data comes
            }
            ++v->loops_done;
            if (total != 0 && (v->loop_count == 0 || v->loops_done < v->loop_count)) {
                v->pos -= uint64_t(total) << 32;
                continue;
            }
            finish(v);
            return;
        }
        size_t n;
        if (v->step == kUnitStep && v->format.channels == 1 && v->format.pcm == HOST_PCM_S16 &&
            v->kind != KIND_STREAM && (v->pos & 0xFFFFFFFFu) == 0)
            n = mix_unit_mono16(v, acc + 2 * done, frames - done, total);
        else if (v->format.channels == 1 && v->format.pcm == HOST_PCM_S16 && v->kind != KIND_STREAM &&
                 (v->pos >> 32) + 1 < total)
            n = mix_mono16_resampled(v, acc + 2 * done, frames - done, total);
        else
            n = mix_general(v, acc + 2 * done, frames - done, total);
        if (v->kind == KIND_RING) v->taken_frames = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(v->taken_frames) + n, total));
        if (v->kind == KIND_STREAM) {
            // Drop the frames fully read from the queue.
            uint32_t used = std::min<uint32_t>(static_cast<uint32_t>(v->pos >> 32), total);
            v->fifo_head = (v->fifo_head + size_t(used) * v->frame_bytes) % v->storage.size();
            v->fifo_count -= size_t(used) * v->frame_bytes;
            v->pos -= uint64_t(used) << 32;
        }
        done += n;
    }
}

void dispatch_callbacks() {
    for (;;) {
        host_voice *v = g_voices;
        while (v && !v->start_notify && !v->end_pending) v = v->next;
        if (!v) return;
        if (v->start_notify) {
            v->start_notify = false;
            if (v->on_start) v->on_start(v, v->user);
        } else {
            v->end_pending = false;
            if (v->on_end) v->on_end(v, v->user);
        }
    }
}

void catch_up() {
    if (g_backend && g_backend->catch_up) g_backend->catch_up();
}

void poke_keeper() {
    {
        std::lock_guard<std::mutex> k(g_keeper_mutex);
        g_keeper_poked = true;
    }
    g_keeper_cv.notify_one();
}

// A voice began playing. Lock held.
void voice_plays_locked() {
    g_silent_frames = 0;
    if (g_device_state == DEVICE_UP) return;
    g_resume_wanted = true;
    poke_keeper();
}

// After a mix with `playing` voices. Lock held.
void count_silence_locked(size_t frames, bool playing) {
    if (playing || !g_backend || !g_backend->suspend) {
        g_silent_frames = 0;
        return;
    }
    g_silent_frames += frames;
    if (g_device_state == DEVICE_UP && g_silent_frames >= g_suspend_frames) {
        g_device_state = DEVICE_GOING_DOWN;
        g_resume_wanted = false;
        poke_keeper();
    }
}

bool any_voice_playing_locked() {
    for (host_voice *v = g_voices; v; v = v->next)
        if (v->state == HOST_VOICE_PLAYING) return true;
    return false;
}

void keeper_thread() {
    for (;;) {
        {
            std::unique_lock<std::mutex> k(g_keeper_mutex);
            g_keeper_cv.wait(k, [] { return g_keeper_poked || g_keeper_stop; });
            if (g_keeper_stop) return;
            g_keeper_poked = false;
        }
        std::unique_lock<std::recursive_mutex> hold(g_lock);
        const audio_backend_ops *ops = g_backend;
        if (!ops) continue;
        if (g_device_state == DEVICE_GOING_DOWN) {
            if (g_resume_wanted || any_voice_playing_locked()) {
                // Sound came back before the device went down.
                g_device_state = DEVICE_UP;
                g_resume_wanted = false;
                g_silent_frames = 0;
                continue;
            }
            hold.unlock();
            ops->suspend();
            hold.lock();
            g_device_state = DEVICE_DOWN;
            g_suspends.fetch_add(1);
        }
        if (g_device_state == DEVICE_DOWN && (g_resume_wanted || any_voice_playing_locked())) {
            uint32_t lead = 0;
            hold.unlock();
            const host_audio_status status = ops->resume(&lead);
            hold.lock();
            // A device that will not come back leaves the voices unheard,
            // as a failed open would; the next play tries again.
            g_resume_wanted = false;
            if (status == HOST_AUDIO_OK) {
                g_device_state = DEVICE_UP;
                g_lead_frames = lead;
                g_silent_frames = 0;
                g_resumes.fetch_add(1);
            }
        }
    }
}

void start_keeper_locked() {
    g_device_state = DEVICE_UP;
    g_resume_wanted = false;
    g_silent_frames = 0;
    if (!g_backend || !g_backend->suspend) return;
    g_keeper_stop = false;
    g_keeper_poked = false;
    g_keeper = std::thread(keeper_thread);
}

// Called without the lock, before the back end closes.
void stop_keeper() {
    if (!g_keeper.joinable()) return;
    {
        std::lock_guard<std::mutex> k(g_keeper_mutex);
        g_keeper_stop = true;
    }
    g_keeper_cv.notify_one();
    g_keeper.join();
}

void link_voice(host_voice *v) {
    v->next = g_voices;
    g_voices = v;
}

}  // namespace

std::recursive_mutex &audio_lock(void) { return g_lock; }

void audio_set_lead_locked(uint32_t frames) { g_lead_frames = frames; }

void audio_mix_locked(int16_t *out, size_t frames) {
    // Muted output keeps mixing (voices advance and end as usual) at gain 0.
    const int32_t master =
        g_muted.load() ? 0 : static_cast<int32_t>((uint64_t(g_master.load()) * kGainOne) / HOST_AUDIO_MASTER_MAX);
    bool playing = false;
    const size_t mixed = frames;
    while (frames > 0) {
        size_t n = std::min(frames, kBlockFrames);
        // A block in which no voice plays is silence: written as such,
        // without summing and scaling zeros (most of a quiet scene's time).
        host_voice *first = g_voices;
        while (first && first->state != HOST_VOICE_PLAYING) first = first->next;
        if (!first) {
            std::memset(out, 0, 2 * n * sizeof(int16_t));
            out += 2 * n;
            frames -= n;
            continue;
        }
        int32_t *acc = g_accumulator.data();
        std::memset(acc, 0, 2 * n * sizeof(int32_t));
        for (host_voice *v = first; v; v = v->next) {
            if (v->state != HOST_VOICE_PLAYING) continue;
            playing = true;
            mix_voice(v, acc, n);
        }
        for (size_t i = 0; i < 2 * n; ++i) {
            int32_t s = static_cast<int32_t>((int64_t(acc[i]) * master) >> 15);
            out[i] = static_cast<int16_t>(s < -32768 ? -32768 : s > 32767 ? 32767 : s);
        }
        out += 2 * n;
        frames -= n;
    }
    dispatch_callbacks();
    count_silence_locked(mixed, playing || any_voice_playing_locked());
}

void host_audio_render(int16_t *out, size_t frames) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    audio_mix_locked(out, frames);
}

// ---- Output ---------------------------------------------------------------

host_audio_status host_audio_open(void) {
    // Asked before taking the mixer lock: the layer's start-up and shutdown
    // take their own lock first and then the mixer's.
    const host_audio_kind kind = host_audio_backend();
    std::unique_lock<std::recursive_mutex> hold(g_lock);
    if (g_fail_next != HOST_AUDIO_OK) {
        host_audio_status s = g_fail_next;
        g_fail_next = HOST_AUDIO_OK;
        return s;
    }
    if (g_open_count > 0) {
        ++g_open_count;
        return HOST_AUDIO_OK;
    }
    const audio_backend_ops *ops = nullptr;
    switch (kind) {
    case HOST_AUDIO_SDL: ops = &audio_backend_sdl; break;
    case HOST_AUDIO_CAPTURE: ops = &audio_backend_capture; break;
    case HOST_AUDIO_NONE: return HOST_AUDIO_NO_DRIVER;
    }
    uint32_t lead = 0;
    // The SDL back end starts a thread that mixes under the lock: open it
    // without holding the lock.
    hold.unlock();
    host_audio_status status = ops->open(&lead);
    hold.lock();
    if (status != HOST_AUDIO_OK) return status;
    g_backend = ops;
    g_lead_frames = lead;
    g_open_count = 1;
    start_keeper_locked();
    return HOST_AUDIO_OK;
}

void host_audio_close(void) {
    std::unique_lock<std::recursive_mutex> hold(g_lock);
    if (g_open_count == 0 || --g_open_count > 0) return;
    const audio_backend_ops *ops = g_backend;
    g_backend = nullptr;
    hold.unlock();
    stop_keeper();
    ops->close();
}

void audio_force_close(void) {
    std::unique_lock<std::recursive_mutex> hold(g_lock);
    host_voice_destroy(g_output_voice);
    g_output_voice = nullptr;
    g_output_opened = false;
    if (g_open_count == 0) return;
    g_open_count = 0;
    const audio_backend_ops *ops = g_backend;
    g_backend = nullptr;
    hold.unlock();
    stop_keeper();
    ops->close();
}

bool host_audio_is_open(void) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    return g_open_count > 0;
}

void host_audio_output(const int16_t *frames, size_t count) {
    if (!frames || count == 0) return;
    std::unique_lock<std::recursive_mutex> hold(g_lock);
    if (!g_output_opened) {
        hold.unlock();
        bool opened = host_audio_open() == HOST_AUDIO_OK;
        hold.lock();
        if (opened && g_output_opened) host_audio_close();  // another thread opened it meanwhile
        if (opened) g_output_opened = true;
    }
    if (!g_output_opened) return;  // no output: dropped
    if (!g_output_voice) {
        host_voice_format f{HOST_AUDIO_RATE, 2, HOST_PCM_S16};
        g_output_voice = host_voice_create_stream(&f, true);
    }
    host_voice_stream_write(g_output_voice, frames, static_cast<uint32_t>(count * 4));
    if (g_output_voice->state != HOST_VOICE_PLAYING) host_voice_start(g_output_voice);
}

void host_audio_set_idle_suspend_ms(uint32_t ms) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    g_suspend_frames = ms ? uint64_t(ms) * HOST_AUDIO_RATE / 1000 : kDefaultSuspendFrames;
}

uint32_t host_audio_device_suspends(void) { return g_suspends.load(); }
uint32_t host_audio_device_resumes(void) { return g_resumes.load(); }

bool host_audio_device_up(void) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    return g_open_count > 0 && g_device_state != DEVICE_DOWN;
}

void host_audio_fail_next_open(host_audio_status status) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    g_fail_next = status;
}

uint32_t host_audio_master(void) { return g_master.load(); }

const char *host_audio_status_text(host_audio_status status) {
    switch (status) {
    case HOST_AUDIO_OK: return "";
    case HOST_AUDIO_NO_DRIVER: return "No audio driver is available.";
    case HOST_AUDIO_DEVICE_BUSY: return "The audio device cannot be opened (it may be in use).";
    case HOST_AUDIO_NO_OUTPUT: return "The audio output stream cannot be created.";
    case HOST_AUDIO_BAD_FORMAT: return "The audio device does not play 16-bit stereo at 44100 Hz.";
    }
    return "Unknown audio error.";
}

void host_audio_set_muted(bool muted) { g_muted.store(muted); }
bool host_audio_is_muted(void) { return g_muted.load(); }

int host_audio_device_count(void) { return host_audio_is_open() ? 1 : 0; }

uint32_t host_audio_device_formats(void) { return host_audio_is_open() ? g_device_formats.load() : 0; }

void host_audio_set_device_formats(uint32_t formats) { g_device_formats.store(formats & HOST_AUDIO_FORMATS_ALL); }

void host_audio_set_master(uint32_t value) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    catch_up();  // output already due keeps the old volume
    g_master.store(std::min<uint32_t>(value, HOST_AUDIO_MASTER_MAX));
}

int host_audio_active_voices(void) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    catch_up();
    int n = 0;
    for (host_voice *v = g_voices; v; v = v->next) n += v->state == HOST_VOICE_PLAYING;
    return n;
}

// ---- Voices -----------------------------------------------------------------

host_voice *host_voice_create(void) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    host_voice *v = new host_voice;
    link_voice(v);
    return v;
}

host_voice *host_voice_create_ring(const host_voice_format *format, uint32_t bytes) {
    host_voice *v = new host_voice;
    v->kind = KIND_RING;
    set_format(v, format);
    bytes -= bytes % v->frame_bytes;
    if (bytes == 0) {
        delete v;
        return nullptr;
    }
    v->storage.assign(bytes, 0);
    v->data = v->storage.data();
    v->data_bytes = bytes;
    v->state = HOST_VOICE_STOPPED;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    link_voice(v);
    return v;
}

host_voice *host_voice_create_stream(const host_voice_format *format, bool end_when_empty) {
    host_voice *v = new host_voice;
    v->kind = KIND_STREAM;
    set_format(v, format);
    v->end_when_empty = end_when_empty;
    v->state = HOST_VOICE_STOPPED;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    link_voice(v);
    return v;
}

void host_voice_destroy(host_voice *voice) {
    if (!voice) return;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    catch_up();
    for (host_voice **p = &g_voices; *p; p = &(*p)->next) {
        if (*p == voice) {
            *p = voice->next;
            break;
        }
    }
    delete voice;
}

host_voice_status host_voice_get_status(host_voice *voice) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    catch_up();
    return voice->state;
}

void host_voice_set_volume(host_voice *voice, int32_t millibels) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    catch_up();
    voice->volume_mb = std::clamp<int32_t>(millibels, HOST_VOLUME_MIN, 0);
    update_gains(voice);
}

int32_t host_voice_volume(host_voice *voice) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    return voice->volume_mb;
}

void host_voice_set_pan(host_voice *voice, int32_t millibels) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    catch_up();
    voice->pan_mb = std::clamp<int32_t>(millibels, HOST_PAN_LEFT, HOST_PAN_RIGHT);
    update_gains(voice);
}

int32_t host_voice_pan(host_voice *voice) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    return voice->pan_mb;
}

void host_voice_set_rate(host_voice *voice, uint32_t rate) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    catch_up();
    if (rate == 0) rate = 1;
    if (rate > 16 * HOST_AUDIO_RATE) rate = 16 * HOST_AUDIO_RATE;
    voice->rate = rate;
    voice->step = (uint64_t(rate) << 32) / HOST_AUDIO_RATE;
}

uint32_t host_voice_rate(host_voice *voice) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    return voice->rate;
}

uint32_t host_voice_ring_size(host_voice *voice) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    return voice->kind == KIND_RING ? voice->data_bytes : 0;
}

bool host_voice_lock(host_voice *voice, uint32_t offset, uint32_t bytes, void **first, uint32_t *first_bytes,
                     void **second, uint32_t *second_bytes) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    uint32_t size = voice->data_bytes;
    if (voice->kind != KIND_RING || offset >= size || bytes == 0 || bytes > size) return false;
    uint32_t n1 = std::min(bytes, size - offset);
    *first = voice->storage.data() + offset;
    *first_bytes = n1;
    *second = n1 < bytes ? voice->storage.data() : nullptr;
    *second_bytes = bytes - n1;
    return true;
}

void host_voice_unlock(host_voice *voice) {
    // Taking the lock orders the writes before the mixer's next read.
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    (void)voice;
}

void host_voice_play_looping(host_voice *voice) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    catch_up();
    if (voice->kind != KIND_RING || voice->state == HOST_VOICE_PLAYING) return;
    voice->taken_frames = 0;
    voice->state = HOST_VOICE_PLAYING;
    voice_plays_locked();
}

void host_voice_cursors(host_voice *voice, uint32_t *play, uint32_t *write) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    catch_up();
    uint32_t frames = voice_frames(voice);
    uint32_t read = static_cast<uint32_t>(voice->pos >> 32) % std::max<uint32_t>(frames, 1);
    uint32_t behind = voice->state == HOST_VOICE_PLAYING ? std::min(g_lead_frames, voice->taken_frames) : 0;
    uint32_t p = (read + frames - behind % std::max<uint32_t>(frames, 1)) % std::max<uint32_t>(frames, 1);
    if (play) *play = p * voice->frame_bytes;
    if (write) *write = read * voice->frame_bytes;
}

void host_voice_set_position(host_voice *voice, uint32_t byte_offset) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    catch_up();
    uint32_t frames = voice_frames(voice);
    uint32_t frame = byte_offset / voice->frame_bytes;
    if (voice->kind == KIND_STREAM) return;
    if (frame > frames) frame = frames;
    if (voice->kind == KIND_RING && frames) frame %= frames;
    voice->pos = uint64_t(frame) << 32;
    voice->taken_frames = 0;
}

uint32_t host_voice_position(host_voice *voice) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    catch_up();
    if (voice->kind == KIND_STREAM) return 0;
    return static_cast<uint32_t>(voice->pos >> 32) * voice->frame_bytes;
}

void host_voice_set_data(host_voice *voice, const host_voice_format *format, const void *data, uint32_t bytes) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    catch_up();
    if (voice->kind != KIND_SAMPLE) return;
    set_format(voice, format);
    voice->data = static_cast<const uint8_t *>(data);
    voice->data_bytes = data ? bytes - bytes % voice->frame_bytes : 0;
    voice->pos = 0;
    voice->loops_done = 0;
    voice->state = HOST_VOICE_STOPPED;
    voice->start_pending = voice->start_notify = voice->end_pending = false;
}

void host_voice_set_loop_count(host_voice *voice, uint32_t loop_count) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    catch_up();
    voice->loop_count = loop_count;
}

uint32_t host_voice_loop_count(host_voice *voice) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    return voice->loop_count;
}

void host_voice_set_callbacks(host_voice *voice, host_voice_callback on_start, host_voice_callback on_end, void *user) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    voice->on_start = on_start;
    voice->on_end = on_end;
    voice->user = user;
}

uint32_t host_voice_length(host_voice *voice) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    return voice->kind == KIND_SAMPLE ? voice->data_bytes : 0;
}

bool host_voice_stream_write(host_voice *voice, const void *data, uint32_t bytes) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    catch_up();
    if (voice->kind != KIND_STREAM || voice->stream_ended) return false;
    const uint8_t *src = static_cast<const uint8_t *>(data);
    size_t need = voice->fifo_count + bytes;
    if (need > voice->storage.size()) {
        // Grow, unrolling the ring so the queued bytes start at 0.
        std::vector<uint8_t> bigger(std::max(need, voice->storage.size() * 2));
        for (size_t i = 0; i < voice->fifo_count; ++i)
            bigger[i] = voice->storage[(voice->fifo_head + i) % voice->storage.size()];
        voice->storage.swap(bigger);
        voice->fifo_head = 0;
    }
    size_t size = voice->storage.size();
    for (uint32_t i = 0; i < bytes;) {
        size_t at = (voice->fifo_head + voice->fifo_count) % size;
        size_t n = std::min<size_t>(bytes - i, size - at);
        std::memcpy(voice->storage.data() + at, src + i, n);
        voice->fifo_count += n;
        i += static_cast<uint32_t>(n);
    }
    return true;
}

uint32_t host_voice_stream_queued(host_voice *voice) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    catch_up();
    return static_cast<uint32_t>(voice->fifo_count);
}

void host_voice_stream_end(host_voice *voice) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    catch_up();
    voice->stream_ended = true;
    if (voice->state == HOST_VOICE_PLAYING && voice->fifo_count < voice->frame_bytes) finish(voice);
    dispatch_callbacks();
}

void host_voice_start(host_voice *voice) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    catch_up();
    switch (voice->kind) {
    case KIND_RING: voice->taken_frames = 0; break;
    case KIND_SAMPLE:
        if (voice->state == HOST_VOICE_FREE) return;
        voice->pos = 0;
        voice->loops_done = 0;
        break;
    case KIND_STREAM: break;
    }
    voice->end_pending = false;
    voice->start_pending = true;
    voice->state = HOST_VOICE_PLAYING;
    voice_plays_locked();
}

void host_voice_stop(host_voice *voice) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    catch_up();
    if (voice->state != HOST_VOICE_PLAYING) return;
    if (voice->kind == KIND_RING) {
        // Stopping leaves the play cursor where the listener is: what was
        // taken but not yet played will be played again after a restart.
        uint32_t frames = voice_frames(voice);
        uint32_t read = static_cast<uint32_t>(voice->pos >> 32);
        uint32_t behind = std::min(g_lead_frames, voice->taken_frames);
        voice->pos = uint64_t((read + frames - behind) % frames) << 32;
        voice->taken_frames = 0;
    }
    voice->state = HOST_VOICE_STOPPED;
}

void host_voice_resume(host_voice *voice) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    catch_up();
    if (voice->state != HOST_VOICE_STOPPED) return;
    if (voice->kind == KIND_RING) voice->taken_frames = 0;
    voice->state = HOST_VOICE_PLAYING;
    voice_plays_locked();
}

void host_voice_end(host_voice *voice) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    catch_up();
    if (voice->state == HOST_VOICE_FREE) return;
    voice->state = HOST_VOICE_DONE;
    voice->start_pending = voice->start_notify = voice->end_pending = false;
}
