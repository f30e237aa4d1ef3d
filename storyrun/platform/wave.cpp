// Sound output and the sound mixing thread. Each channel is a ring voice of
// the host mixer; the thread (and a start on the main thread) writes decoded
// segments ahead of the play cursor. A pass that comes too late to keep
// ahead restarts the channel instead of letting old data play again.
#include "platform/wave.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "host/audio.h"
#include "host/host.h"
#include "host/clock.h"
#include "host/fatal.h"
#include "host/thread.h"
#include "platform/err.h"
#include "platform/wave_decode.h"
#include "platform/wins.h"

namespace {

// Plays sounds on a fixed set of looping ring buffers: channels 0 and 1 take effects, 2 the theme
// and 3 the voice. A play call attaches a SoundRef to a channel and fills its ring at once; the
// mixing thread then tops up the rings every WAVE_REFILL_MS, follows next links and retires
// finished channels. While the thread runs, g_lock guards the channels and the SoundRef fields
// both sides use. Channels hold plain pointers, so a sound must outlive its use there. Until
// wave_init_sound succeeds, play calls do nothing and queries give neutral answers.
constexpr int kSegmentBytes = WAVE_SEGMENT_BYTES;
constexpr int kMaxChainHops = 256;  // a chain of sounds without data ends here

bool g_ready = false;  // main thread only
bool g_paused = false;  // under g_lock
std::atomic<bool> g_stop{false};
SoundChannel g_channels[WAVE_CHANNELS];
std::mutex g_lock;  // the channel lock
host_thread *g_thread = nullptr;
host_signal *g_wake = nullptr;
int32_t g_boost = 0;

// Separate from g_lock, so that waiting for a pass does not hold up the channels.
std::mutex g_pass_mutex;
std::condition_variable g_pass_done;
uint32_t g_passes = 0;

// A fatal stop the thread met under the throwing test hook, handed to the
// next operation on the main thread.
std::mutex g_fault_mutex;
std::optional<host_fatal_error> g_fault;

// A fault found with the channel lock held, reported once it is released.
struct Fault {
    int16_t message = 0;
    // Where the fault was found, since report runs later and elsewhere.
    int32_t line = 0;
    explicit operator bool() const { return message != 0; }
};

uint32_t now_ms() { return static_cast<uint32_t>(host_clock_ms()); }

// Signed difference, so that the comparisons survive the clock's wrap.
bool is_before(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

// The stored fault is swapped out under the mutex and thrown after its release, so it is raised
// once, on the caller's thread.
void raise_thread_fault() {
    std::optional<host_fatal_error> fault;
    {
        std::lock_guard<std::mutex> hold(g_fault_mutex);
        fault.swap(g_fault);
    }
    if (fault) throw *fault;
}

void report(const Fault &f) {
    if (f) err_fatal(ERR_LOGIC, f.message, __FILE__, f.line);
}

// A null sound, missing data or data too short to reach the table counts as 0 segments.
// write_segment then treats it as already finished and moves along the chain or writes silence.
int32_t segments_of(const SoundRef *s) {
    if (!s || !s->data || s->data_size < WAVE_OFF_TABLE) return 0;
    return wave_segment_count(s->data);
}

// Milliseconds from now until the play cursor P reaches segment w.
uint32_t time_until_segment(int w, uint32_t play) {
    uint32_t at = static_cast<uint32_t>(w) * kSegmentBytes;
    // Equality means a whole lap, not zero: after a restart every segment is filled and the next
    // one to write is 0 again, where the cursor may still stand. Otherwise the unsigned sum
    // handles the wrap: at 0 and play 1000 give WAVE_BUFFER_BYTES - 1000.
    uint32_t d = at == play ? uint32_t(WAVE_BUFFER_BYTES) : (at - play + WAVE_BUFFER_BYTES) % WAVE_BUFFER_BYTES;
    // The result is a point on the clock, not a duration, so it can be stored as a deadline or end
    // time.
    return now_ms() + d * 1000 / WAVE_OUTPUT_BYTES_PER_SECOND;
}

uint32_t play_cursor(SoundChannel &c) {
    uint32_t play = 0;
    host_voice_cursors(c.buffer, &play, nullptr);
    return play;
}

void set_sound_levels(SoundChannel &c, const SoundRef *s) {
    host_voice_set_volume(c.buffer, wave_volume_to_millibels(s->volume));
    host_voice_set_pan(c.buffer, wave_pan_to_millibels(s->pan));
}

// Writes the channel's next segment. Lock held.
Fault write_segment(SoundChannel &c) {
    const int w = c.write_segment;
    void *first, *second;
    uint32_t first_bytes, second_bytes;
    // The span begins on a segment boundary and is one segment long, so it does not wrap round the
    // ring and only the first part is written.
    host_voice_lock(c.buffer, static_cast<uint32_t>(w) * kSegmentBytes, kSegmentBytes, &first, &first_bytes, &second,
                    &second_bytes);
    uint8_t *out = static_cast<uint8_t *>(first);
    Fault fault;
    int32_t count = segments_of(c.current);
    // True for the first segment after the sound's data, so end_time is when the cursor will have
    // played all of it. Later silent segments have a higher position and leave the time alone.
    if (c.position == count) c.end_time = time_until_segment(w, play_cursor(c));
    if (c.position >= count) {
        int hops = 0;
        // A looping sound is its own next, so it goes back to position 0 here. Sounds without data
        // are passed over, and the hop limit ends a circle made up of them. The >= lets a next
        // that is set while silence is being written still be picked up.
        while (c.position >= segments_of(c.current) && c.current->next && hops < kMaxChainHops) {
            c.current = c.current->next;
            c.position = 0;
            ++hops;
        }
        // The new sound brings its own volume and pan; a chain that ends without data leaves the
        // levels as they were.
        if (hops > 0 && c.position < segments_of(c.current)) set_sound_levels(c, c.current);
    }
    if (c.position < segments_of(c.current)) {
        const SoundRef *s = c.current;
        // An overrun is only noted here, so that the voice is still unlocked below before the
        // caller acts on it.
        if (wave_decode_segment(s->data, static_cast<size_t>(s->data_size), c.position, out) == WAVE_DECODE_OVERRUN)
            fault = {1665, __LINE__};
    } else {
        std::memset(out, 0, kSegmentBytes);
    }
    // Counts on through the silence too, because retire_channel waits for a position beyond the
    // segment count.
    c.position += 1;
    c.write_segment = static_cast<int16_t>((w + 1) % WAVE_SEGMENTS_PER_BUFFER);
    host_voice_unlock(c.buffer);
    return fault;
}

void stop_buffer(SoundChannel &c) { host_voice_stop(c.buffer); }

// Tops up one channel. Lock held.
Fault refill_channel(SoundChannel &c) {
    // While paused, a channel keeps its sound and position but gets no data.
    if (g_paused || !c.active) return {};
    uint32_t now = now_ms();
    int n;
    if (c.deadline == 0 || is_before(c.deadline, now)) {
        // Too late: whatever the ring holds may already have played. Start
        // again from segment 0 with freshly decoded data.
        stop_buffer(c);
        c.write_segment = 0;
        host_voice_set_position(c.buffer, 0);
        // Marks the voice as stopped, so that the block after the loop starts it again once the
        // ring is full. If a segment fails first, the channel simply stays inactive.
        c.active = 0;
        n = WAVE_SEGMENTS_PER_BUFFER;
    } else {
        uint32_t play, write;
        host_voice_cursors(c.buffer, &play, &write);
        int p = static_cast<int>(play / kSegmentBytes);
        // Rounds the write cursor up to the next segment boundary, as the segment it stands in can
        // no longer be replaced. Cursor 0 gives the last segment plus 1, which wraps to 0; cursor
        // 1 gives segment 1.
        int h = static_cast<int>((((write + WAVE_BUFFER_BYTES - 1) % WAVE_BUFFER_BYTES) / kSegmentBytes + 1) %
                                 WAVE_SEGMENTS_PER_BUFFER);
        WaveRefillPlan plan = wave_refill_plan(p, h, c.write_segment);
        // Segments the plan leaves out are skipped in the sound as well, so its position keeps
        // step with the place in the ring.
        c.position += plan.skipped;
        c.write_segment = static_cast<int16_t>(plan.first);
        n = plan.n;
    }
    for (int k = 0; k < n; ++k) {
        if (Fault f = write_segment(c)) {
            // A segment the check let through cannot be decoded: the channel
            // stops rather than play on.
            stop_buffer(c);
            c.active = 0;
            return f;
        }
    }
    // Only a restart gets here with the flag clear. Playing begins after the fill, so the cursor
    // does not run over stale data.
    if (!c.active) {
        host_voice_play_looping(c.buffer);
        c.active = 1;
    }
    // The cursor is read again because decoding took time. Once it reaches the next unwritten
    // segment, old data would repeat, so a refill after this moment restarts the channel.
    c.deadline = time_until_segment(c.write_segment, play_cursor(c));
    if (c.deadline == 0) c.deadline = 1;  // 0 means "restart"
    return {};
}

// Lock held.
void retire_channel(SoundChannel &c) {
    if (!c.active || !c.current || c.position <= segments_of(c.current)) return;
    if (!is_before(c.end_time + WAVE_RETIRE_SLACK_MS, now_ms())) return;
    c.active = 0;
    c.current = nullptr;
    stop_buffer(c);
    c.write_segment = 0;
    c.deadline = 0;
}

// Lock held.
Fault start_channel(SoundChannel &c, SoundRef *s) {
    c.current = s;
    c.position = 0;
    c.deadline = 0;
    set_sound_levels(c, s);
    if (!c.active) {
        host_voice_set_position(c.buffer, 0);
        // refill_channel ignores inactive channels, so the flag has to be set before the first
        // fill.
        c.active = 1;
    }
    Fault f = refill_channel(c);
    // While paused nothing plays; the resume restarts the channel.
    if (!f && !g_paused) host_voice_play_looping(c.buffer);
    return f;
}

void mixing_thread(void *) {
    while (!g_stop.load()) {
        Fault fault;
        {
            std::lock_guard<std::mutex> hold(g_lock);
            for (SoundChannel &c : g_channels) {
                Fault f = refill_channel(c);
                // One fault is kept for each pass; a channel that fails after it has still been
                // stopped by refill_channel.
                if (f && !fault) fault = f;
                retire_channel(c);
            }
        }
        // Reported with the channel lock released, so the fatal sink cannot
        // deadlock on it. Under the test hook the stop is handed to the main
        // thread's next operation.
        if (fault) {
            try {
                report(fault);
            } catch (const host_fatal_error &e) {
                std::lock_guard<std::mutex> hold(g_fault_mutex);
                if (!g_fault) g_fault.emplace(e);
            }
        }
        {
            std::lock_guard<std::mutex> hold(g_pass_mutex);
            // Counted after the channels are done, so a higher count tells wave_wait_for_pass that
            // a whole pass has finished.
            ++g_passes;
        }
        g_pass_done.notify_all();
        // Checked again before the wait, so a stop requested during the pass does not cost another
        // wait.
        if (g_stop.load()) break;
        host_signal_wait(g_wake, WAVE_REFILL_MS);
    }
}

// Five steps: -10 and below gives -2, -9 to -1 gives -1, 0 gives 0, 1 to 9 gives 1, and 10 and
// above gives 2.
int thread_priority_of(int32_t boost) {
    if (boost <= -10) return -2;
    if (boost < 0) return -1;
    if (boost >= 10) return 2;
    if (boost > 0) return 1;
    return 0;
}

// Copies a length byte and at most 15 characters, so the target needs 16 bytes. A null source
// gives the empty name.
void copy_name(uint8_t *to, const uint8_t *from) {
    uint8_t n = from ? from[0] : 0;
    if (n > 15) n = 15;
    to[0] = n;
    if (n) std::memcpy(to + 1, from + 1, n);
}

void show_start_failure(int32_t text) {
    std::string title = wins_load_text(110);
    std::string body = wins_load_text(text);
    body += wins_load_text(113);
    wins_error_box(title.c_str(), body.c_str());
}

// The results are set to empty before the first test, so each early return leaves them defined. A
// stopped channel keeps its current pointer, which is why active is tested as well.
void channel_sound(int c, PString *name, VirtualFile **file, ResourceId *id) {
    name[0] = 0;
    *file = nullptr;
    *id = 0;
    if (!g_ready) return;
    std::lock_guard<std::mutex> hold(g_lock);
    const SoundChannel &ch = g_channels[c];
    if (!ch.active || !ch.current) return;
    copy_name(name, ch.current->name);
    *file = ch.current->file;
    *id = ch.current->id;
}

}  // namespace

// Does nothing when sound is already running. If the device cannot be opened, g_ready stays false
// and a later call tries again.
void wave_init_sound(void) {
    raise_thread_fault();
    if (g_ready) return;
    switch (host_audio_open()) {
    case HOST_AUDIO_OK: break;
    case HOST_AUDIO_NO_DRIVER:
        // Silence the user chose (HOST_AUDIO=none) is no failure: the box
        // is for sound that should play and cannot.
        if (!host_audio_silence_chosen()) show_start_failure(114);
        return;
    case HOST_AUDIO_DEVICE_BUSY: show_start_failure(115); return;
    case HOST_AUDIO_NO_OUTPUT: show_start_failure(116); return;
    case HOST_AUDIO_BAD_FORMAT: show_start_failure(117); return;
    }
    g_ready = true;
    const host_voice_format mono{44100, 1, HOST_PCM_S16};
    // The channels are set up without g_lock, which holds only because the thread is started after
    // this loop.
    for (SoundChannel &c : g_channels) {
        c = SoundChannel{};
        c.buffer = host_voice_create_ring(&mono, WAVE_BUFFER_BYTES);
        if (!c.buffer) ERR_FATAL(ERR_MEMORY, 1598);
    }
    g_paused = false;
    // A shutdown leaves the flag set, and a new thread that found it so would end at once.
    g_stop.store(false);
    g_wake = host_signal_create(false);
    g_thread = host_thread_start("sound mixing", mixing_thread, nullptr);
    if (!g_thread) ERR_FATAL(ERR_LOGIC, 0);
    // Applies a boost that was given before the thread existed.
    host_thread_set_priority(g_thread, thread_priority_of(g_boost));
}

// The thread is joined before the signal and the voices are destroyed, because it uses both until
// it ends.
void wave_shutdown_sound(void) {
    if (!g_ready) return;
    wave_stop_channels(1, 1, 1, 1);
    g_stop.store(true);
    // Cuts short the wait between passes, so the join need not sit out the interval.
    host_signal_raise(g_wake);
    host_thread_join(g_thread);
    g_thread = nullptr;
    host_signal_destroy(g_wake);
    g_wake = nullptr;
    for (SoundChannel &c : g_channels) {
        host_voice_destroy(c.buffer);
        c = SoundChannel{};
    }
    g_ready = false;
    g_paused = false;
    host_audio_close();
    // Comes last, so a fault from the thread's final pass is thrown after everything has been torn
    // down.
    raise_thread_fault();
}

bool wave_sound_ready(void) { return g_ready; }

int16_t wave_get_master_volume(void) {
    raise_thread_fault();
    if (!g_ready) return 0;
    // Our own gain, 0..HOST_AUDIO_MASTER_MAX, on the 0..9 scale.
    double level = static_cast<double>(host_audio_master()) * 9 / double(HOST_AUDIO_MASTER_MAX) + 0.5;
    // Cutting off after the added 0.5 rounds to the nearest step: half of HOST_AUDIO_MASTER_MAX
    // gives 4.5 + 0.5, so 5.
    int16_t result = static_cast<int16_t>(level);
    return result > 9 ? 9 : result;
}

void wave_set_master_volume(int16_t level) {
    raise_thread_fault();
    if (!g_ready) return;
    if (level < 0) level = 0;
    if (level > 9) level = 9;
    host_audio_set_master(static_cast<uint32_t>(double(HOST_AUDIO_MASTER_MAX) * level / 9 + 0.5));
}

// A non-zero flag stops its channel. Only active is cleared; current stays set, so readers must
// test active before they use it.
void wave_stop_channels(int16_t c0, int16_t c1, int16_t c2, int16_t c3) {
    raise_thread_fault();
    if (!g_ready) return;
    const int16_t flags[WAVE_CHANNELS] = {c0, c1, c2, c3};
    std::lock_guard<std::mutex> hold(g_lock);
    for (int i = 0; i < WAVE_CHANNELS; ++i) {
        SoundChannel &c = g_channels[i];
        if (flags[i] && c.active) {
            c.active = 0;
            stop_buffer(c);
        }
    }
}

// The flags are collected under the lock, which is then released, because wave_stop_channels takes
// g_lock itself and a std::mutex must not be locked twice by one thread.
void wave_stop_file_sounds(VirtualFile *file) {
    raise_thread_fault();
    if (!g_ready) return;
    int16_t flags[WAVE_CHANNELS] = {};
    {
        std::lock_guard<std::mutex> hold(g_lock);
        for (int i = 0; i < WAVE_CHANNELS; ++i)
            flags[i] = g_channels[i].active && g_channels[i].current && g_channels[i].current->file == file;
    }
    wave_stop_channels(flags[0], flags[1], flags[2], flags[3]);
}

void wave_stop_file_theme(VirtualFile *file) {
    raise_thread_fault();
    if (!g_ready) return;
    if (wave_is_file_theme_playing(file)) wave_stop_channels(0, 0, 1, 0);
}

void wave_stop_sound(SoundRef *sound) {
    raise_thread_fault();
    if (!g_ready) return;
    int16_t flags[WAVE_CHANNELS] = {};
    {
        std::lock_guard<std::mutex> hold(g_lock);
        for (int i = 0; i < WAVE_CHANNELS; ++i) flags[i] = g_channels[i].active && g_channels[i].current == sound;
    }
    wave_stop_channels(flags[0], flags[1], flags[2], flags[3]);
}

// Compares with the sound being written, which runs ahead of the one being heard, so in a chain
// the next sound can count as playing slightly early.
int16_t wave_is_playing(SoundRef *sound) {
    raise_thread_fault();
    if (!g_ready) return 0;
    std::lock_guard<std::mutex> hold(g_lock);
    for (const SoundChannel &c : g_channels)
        if (c.active && c.current == sound) return 1;
    return 0;
}

int16_t wave_is_file_theme_playing(VirtualFile *file) {
    raise_thread_fault();
    if (!g_ready) return 0;
    std::lock_guard<std::mutex> hold(g_lock);
    const SoundChannel &c = g_channels[2];
    return c.active && c.current && c.current->file == file;
}

namespace {

void play_on(int channel, SoundRef *sound) {
    raise_thread_fault();
    if (!g_ready || !sound) return;
    // Lives outside the locked block, so that report runs after g_lock has been released.
    Fault f;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        f = start_channel(g_channels[channel], sound);
    }
    report(f);
}

// Effect allocation; `restart` picks the rules of wave_play_effect_restart.
void play_effect(SoundRef *s, bool restart) {
    raise_thread_fault();
    if (!g_ready || !s) return;
    Fault f;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        SoundChannel &c0 = g_channels[0], &c1 = g_channels[1];
        // Frees channels whose sound has run out, so that a finished effect neither blocks a new
        // one nor has to be outranked.
        retire_channel(c0);
        retire_channel(c1);
        // wave_prepare_sound sets the priority to the resource id, so until it is changed, equal
        // priority means the same id.
        const bool same0 = c0.active && c0.current->priority == s->priority;
        const bool same1 = c1.active && c1.current->priority == s->priority;
        SoundChannel *target = nullptr;
        // An effect whose priority is already sounding is dropped. Otherwise a free channel is
        // used, then the first one with a lower priority: with 5 and 3 playing, a 4 takes channel
        // 1; with 3 and 2 it takes channel 0, although channel 1 is lower.
        if (!restart) {
            if (same0 || same1)
                target = nullptr;
            else if (!c0.active)
                target = &c0;
            else if (!c1.active)
                target = &c1;
            else if (c0.current->priority < s->priority)
                target = &c0;
            else if (c1.current->priority < s->priority)
                target = &c1;
        } else {
            // Here an effect of equal priority is started over on its own channel instead of being
            // dropped.
            if (same0)
                target = &c0;
            else if (same1)
                target = &c1;
            else if (!c0.active)
                target = &c0;
            else if (!c1.active)
                target = &c1;
            else {
                // Only the lower of the two may give way: with 3 and 2 playing, a 4 replaces the
                // 2. On a tie channel 1 is considered, and a new effect that is not higher is
                // dropped.
                SoundChannel *lower = c0.current->priority < c1.current->priority ? &c0 : &c1;
                if (lower->current->priority < s->priority) target = lower;
            }
        }
        if (target) f = start_channel(*target, s);
    }
    report(f);
}

}  // namespace

void wave_play_theme(SoundRef *sound) { play_on(2, sound); }
void wave_play_voice(SoundRef *sound) { play_on(3, sound); }
void wave_play_effect(SoundRef *sound) { play_effect(sound, false); }
void wave_play_effect_restart(SoundRef *sound) { play_effect(sound, true); }

// Answers 1 without sound, so a caller waiting for the effects does not wait for ever. Retiring
// first gives a current answer without waiting for the thread's next pass.
int16_t wave_effects_done(void) {
    raise_thread_fault();
    if (!g_ready) return 1;
    std::lock_guard<std::mutex> hold(g_lock);
    retire_channel(g_channels[0]);
    retire_channel(g_channels[1]);
    return !g_channels[0].active && !g_channels[1].active;
}

int16_t wave_voice_done(void) {
    raise_thread_fault();
    if (!g_ready) return 1;
    std::lock_guard<std::mutex> hold(g_lock);
    retire_channel(g_channels[3]);
    return !g_channels[3].active;
}

void wave_get_channel0_sound(PString *name, VirtualFile **file, ResourceId *id) { channel_sound(0, name, file, id); }
void wave_get_channel1_sound(PString *name, VirtualFile **file, ResourceId *id) { channel_sound(1, name, file, id); }
void wave_get_theme_sound(PString *name, VirtualFile **file, ResourceId *id) { channel_sound(2, name, file, id); }
void wave_get_voice_sound(PString *name, VirtualFile **file, ResourceId *id) { channel_sound(3, name, file, id); }

// When both effect channels sound, the higher priority is reported, and on a tie channel 1.
void wave_get_effect_sound(PString *name, VirtualFile **file, ResourceId *id) {
    raise_thread_fault();
    int channel = -1;
    if (g_ready) {
        std::lock_guard<std::mutex> hold(g_lock);
        const SoundChannel &c0 = g_channels[0], &c1 = g_channels[1];
        if (c0.active && c1.active)
            channel = c0.current->priority > c1.current->priority ? 0 : 1;
        else if (c0.active)
            channel = 0;
        else if (c1.active)
            channel = 1;
    }
    if (channel < 0) {
        name[0] = 0;
        *file = nullptr;
        *id = 0;
        return;
    }
    // The channel may have been retired in between; then this reports it empty.
    channel_sound(channel, name, file, id);
}

int32_t wave_get_priority(SoundRef *sound) {
    raise_thread_fault();
    if (!g_ready) return 0;
    std::lock_guard<std::mutex> hold(g_lock);
    return sound->priority;
}

void wave_set_priority(SoundRef *sound, int32_t priority) {
    raise_thread_fault();
    if (!g_ready) return;
    std::lock_guard<std::mutex> hold(g_lock);
    sound->priority = priority;
}

int16_t wave_get_volume(SoundRef *sound) {
    raise_thread_fault();
    if (!g_ready) return 0;
    std::lock_guard<std::mutex> hold(g_lock);
    return sound->volume;
}

void wave_set_volume(SoundRef *sound, int16_t volume) {
    raise_thread_fault();
    if (!g_ready) return;
    std::lock_guard<std::mutex> hold(g_lock);
    sound->volume = volume;
    // Changes what is sounding now; a sound that is not current gets the stored value when a
    // channel starts it or its chain reaches it.
    for (SoundChannel &c : g_channels)
        if (c.active && c.current == sound) host_voice_set_volume(c.buffer, wave_volume_to_millibels(volume));
}

int16_t wave_get_pan(SoundRef *sound) {
    raise_thread_fault();
    // The same value that wave_prepare_sound gives a new sound.
    if (!g_ready) return 128;
    std::lock_guard<std::mutex> hold(g_lock);
    return sound->pan;
}

void wave_set_pan(SoundRef *sound, int16_t pan) {
    raise_thread_fault();
    if (!g_ready) return;
    std::lock_guard<std::mutex> hold(g_lock);
    sound->pan = pan;
    for (SoundChannel &c : g_channels)
        if (c.active && c.current == sound) host_voice_set_pan(c.buffer, wave_pan_to_millibels(pan));
}

int16_t wave_get_loop(SoundRef *sound) {
    raise_thread_fault();
    if (!g_ready) return 0;
    std::lock_guard<std::mutex> hold(g_lock);
    // Answers 1 for a link to another sound too, not only for a sound that repeats itself.
    return sound->next != nullptr;
}

void wave_set_loop(SoundRef *sound, int16_t loop) {
    raise_thread_fault();
    if (!g_ready) return;
    std::lock_guard<std::mutex> hold(g_lock);
    // A loop is a sound linked to itself, which write_segment follows like any other link. Both
    // settings therefore overwrite a successor given through wave_set_next.
    sound->next = loop ? sound : nullptr;
}

// Stores the link even without sound, unlike the setters above; no thread reads it then, so no
// lock is needed.
void wave_set_next(SoundRef *sound, SoundRef *next) {
    raise_thread_fault();
    if (!g_ready) {
        sound->next = next;
        return;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    sound->next = next;
}

// The channels stay active and keep their sounds, so that wave_resume_all can tell which ones to
// continue.
void wave_pause_all(void) {
    raise_thread_fault();
    if (!g_ready) return;
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_paused) return;
    g_paused = true;
    for (SoundChannel &c : g_channels)
        if (c.active) stop_buffer(c);
}

void wave_resume_all(void) {
    raise_thread_fault();
    if (!g_ready) return;
    std::lock_guard<std::mutex> hold(g_lock);
    // Without this test, resuming sound that was never paused would restart each active channel
    // and lose the segments already queued.
    if (!g_paused) return;
    g_paused = false;
    // The next refill restarts each channel from the segment after the last
    // one written before the pause.
    for (SoundChannel &c : g_channels)
        if (c.active) c.deadline = 0;
}

// Fills in the playback fields only; the data, its size and the file are left as they are.
void wave_prepare_sound(ResourceId id, const PString *name, SoundRef *sound) {
    sound->priority = id;
    sound->volume = 255;
    sound->pan = 128;
    copy_name(sound->name, name);
    sound->next = nullptr;
    sound->id = id;
}

// The boost is remembered even when no thread runs, and wave_init_sound applies it later.
void wave_set_mixing_priority(int32_t boost) {
    g_boost = boost;
    if (g_thread) host_thread_set_priority(g_thread, thread_priority_of(boost));
}

bool wave_has_mixing_thread(void) { return g_thread != nullptr; }

// Does not retire channels first, so one whose sound has ended can still count until the thread's
// next pass.
bool wave_any_channel_active(void) {
    if (!g_ready) return false;
    std::lock_guard<std::mutex> hold(g_lock);
    for (const SoundChannel &c : g_channels)
        if (c.active) return true;
    return false;
}

// The copy is taken under the lock, so its fields belong together, but its pointers still refer to
// the live voice and sound.
SoundChannel wave_channel_snapshot(int c) {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_channels[c];
}

uint32_t wave_mixing_passes(void) {
    std::lock_guard<std::mutex> hold(g_pass_mutex);
    return g_passes;
}

// Returns false on a timeout, and at once when the count is already higher. A pass under way when
// the count was read satisfies it too: after reading 7, waiting for more than 7 may catch that
// one, while waiting for more than 8 needs a pass begun afterwards.
bool wave_wait_for_pass(uint32_t passes, uint32_t timeout_ms) {
    std::unique_lock<std::mutex> hold(g_pass_mutex);
    return g_pass_done.wait_for(hold, std::chrono::milliseconds(timeout_ms), [passes] { return g_passes > passes; });
}
