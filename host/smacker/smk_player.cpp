// The player: opening, the frame cycle, drawing into the caller's buffer,
// changed rectangles, timing and sound hand-over.
#include <algorithm>
#include <cerrno>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/clock.h"
#include "host/files.h"
#include "smk_decoder.h"

namespace {

// Plays a movie one current frame at a time. make_current loads a frame's chunk and applies its
// palette as soon as the frame becomes current; smack_do_frame then decodes it once, hands its
// sound to the sink, lists the changed rectangles and draws them, and smack_next_frame moves on.
// Frames are differences, so catch_up first brings the image to the frame before, and `decoded`
// must always name the picture that image holds. The sink and the pre-open rate are shared by the
// whole process and read when a movie opens; the error text is kept per thread.
std::atomic<const SmackAudioSink *> g_sink{smack_mixer_sink()};
std::atomic<int32_t> g_pre_open_rate{0};
thread_local std::string t_error;

uint64_t now_us() { return host_clock_ms() * 1000; }

// Rate 0 means no such track. Decoding and mixing both go through this test, which keeps tracks
// with zero bits or channels away from their divisions.
bool track_selected(const SmackMovie *m, int t) {
    const SmackTrackInfo &ti = m->tracks[t];
    return ti.rate != 0 && ti.supported && (m->open_flags & SMACK_TRACK(t));
}

// Makes physical frame phys current: reads its chunk and applies its palette.
void make_current(SmackMovie *m, uint32_t phys) {
    SmackDecoder *d = m->decoder;
    d->current_phys = phys;
    d->current_done = false;
    d->chunk_ok = d->load_chunk(phys, d->chunk) && d->parse_layout(d->chunk, phys, d->layout);
    m->new_palette = 0;
    if (d->chunk_ok && d->layout.palette_len) {
        if (!d->apply_palette(d->chunk.data() + d->layout.palette_off, d->layout.palette_len, m->palette))
            d->chunk_ok = false;
        // Set even after a damaged palette, since entries before the damage may already have
        // changed.
        m->new_palette = 1;
    }
}

// Decodes a frame's video without sound or change tracking.
void decode_silently(SmackDecoder *d, uint32_t phys) {
    smk::ChunkLayout layout;
    // Reads into scratch, so the current frame's chunk and layout stay intact for the decode that
    // follows.
    bool ok = d->load_chunk(phys, d->scratch) && d->parse_layout(d->scratch, phys, layout) &&
              d->decode_video(d->scratch.data() + layout.video_off, layout.video_len, false);
    if (ok && d->last_full_paint)
        d->full_paint[phys] = 1;
}

// Brings the picture to the image of logical frame target (-1: all zero).
void catch_up(SmackDecoder *d, int64_t target) {
    if (d->decoded == target)
        return;
    // A frame known to paint every block needs nothing before it. Going
    // forward only frames after the picture's own count.
    int64_t start = -1, floor = d->decoded <= target ? d->decoded : -1;
    // Searches backwards for the latest usable starting frame. With the picture at 10, target 14
    // and frame 12 known to paint everything, decoding runs 12, 13, 14. Going back to 5 searches
    // down to 0 and, if nothing is found, restarts from the zero picture.
    for (int64_t j = target; j > floor; --j) {
        if (d->full_paint[size_t(j)]) {
            start = j;
            break;
        }
    }
    if (start >= 0) {
        decode_silently(d, uint32_t(start));
        d->decoded = start;
    } else if (d->decoded > target) {
        std::fill(d->image.begin(), d->image.end(), 0);
        d->decoded = -1;
    }
    while (d->decoded < target) {
        // Counts the frame even if its data is damaged, so the loop always reaches target.
        ++d->decoded;
        decode_silently(d, uint32_t(d->decoded));
    }
}

// Fills rects in movie pixels and rewinds the cursor that smack_to_buffer_rect reads from.
void build_rects(SmackMovie *m, bool whole) {
    SmackDecoder *d = m->decoder;
    d->rects.clear();
    d->rect_next = 0;
    if (whole) {
        d->rects.push_back({0, 0, int32_t(d->width), int32_t(d->height)});
        return;
    }
    // One rectangle per run of block rows with the same changed span.
    uint32_t bh = d->height >> 2;
    for (uint32_t y = 0; y < bh;) {
        // A maximum of -1 is the mark for a row in which no block was painted.
        if (d->row_max[y] < 0) {
            ++y;
            continue;
        }
        uint32_t e = y + 1;
        while (e < bh && d->row_min[e] == d->row_min[y] && d->row_max[e] == d->row_max[y])
            ++e;
        // Block rows 3 and 4 that both changed in columns 2 to 5 become x 8, y 12, w 16, h 8.
        d->rects.push_back({d->row_min[y] * 4, int32_t(y) * 4, (d->row_max[y] - d->row_min[y] + 1) * 4,
                            int32_t(e - y) * 4});
        y = e;
    }
}

// Clips a movie rectangle to the destination; answers it in destination
// coordinates.
bool clip_to_buffer(const SmackDecoder *d, const smk::Rect &r, smk::Rect &out) {
    // 64-bit sums keep a large destination offset from overflowing.
    int64_t x0 = int64_t(d->buf_left) + r.x, y0 = int64_t(d->buf_top) + r.y;
    int64_t x1 = x0 + r.w, y1 = y0 + r.h;
    // Without a buffer the rectangles are only shifted, so a caller that draws by itself still
    // receives them. The pitch serves as the width limit, one byte being one pixel.
    if (d->buf) {
        x0 = std::max<int64_t>(x0, 0);
        y0 = std::max<int64_t>(y0, 0);
        x1 = std::min<int64_t>(x1, d->buf_pitch);
        y1 = std::min<int64_t>(y1, d->buf_height);
    }
    if (x1 <= x0 || y1 <= y0)
        return false;
    out = {int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
    return true;
}

void draw_rects(SmackDecoder *d) {
    if (!d->buf)
        return;
    for (const smk::Rect &r : d->rects) {
        smk::Rect c;
        if (!clip_to_buffer(d, r, c))
            continue;
        for (int32_t y = c.y; y < c.y + c.h; ++y) {
            uint8_t *row = d->buf + size_t(d->buf_flags & SMACK_BUFFER_BOTTOM_UP ? d->buf_height - 1 - uint32_t(y)
                                                                                 : uint32_t(y)) *
                                        d->buf_pitch;
            // Taking the offsets off again leads back to the picture: with buf_left -10,
            // destination column 0 shows picture column 10.
            const uint8_t *src = d->image.data() + size_t(y - d->buf_top) * d->width + (c.x - d->buf_left);
            uint8_t *dst = row + c.x;
            // Remapping happens only while drawing; image keeps the movie's own indices, which
            // later frames build on.
            if (d->remapped) {
                for (int32_t i = 0; i < c.w; ++i)
                    dst[i] = d->remap[src[i]];
            } else {
                std::memcpy(dst, src, size_t(c.w));
            }
        }
    }
}

int16_t clamp16(int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); }

void play_sound(SmackMovie *m) {
    SmackDecoder *d = m->decoder;
    const SmackAudioSink *sink = d->sink;
    for (int t = 0; t < SMACK_MAX_TRACKS; ++t) {
        if (!track_selected(m, t) || !d->layout.audio_len[t] || d->audio[t].empty())
            continue;
        // Muting skips only the hand-over; the decoded PCM stays available through
        // smack_frame_audio.
        if (!d->sound_on || !sink || !sink->write)
            continue;
        const SmackTrackInfo &ti = m->tracks[t];
        int64_t vol = std::clamp(d->volume[t], 0, 0x10000);
        int64_t pan = std::clamp(d->pan[t], 0, 0x10000);
        // 0x8000 is unity gain. Pan lowers one side and leaves the other full: volume 0x8000 with
        // pan 0xC000 gives 0x4000 left and 0x8000 right.
        int32_t gl = int32_t(vol * std::min<int64_t>(0x8000, 0x10000 - pan) / 0x8000);
        int32_t gr = int32_t(vol * std::min<int64_t>(0x8000, pan) / 0x8000);
        const std::vector<uint8_t> &pcm = d->audio[t];
        size_t samples = pcm.size() / (ti.bits / 8u), frames = samples / ti.channels;
        d->mix.resize(frames * 2);
        for (size_t i = 0; i < frames; ++i) {
            int32_t s[2];
            for (uint32_t c = 0; c < 2; ++c) {
                size_t k = i * ti.channels + (ti.channels == 2 ? c : 0);
                // 8-bit samples are unsigned around 128, so 128 becomes 0 and 255 becomes 32512.
                // Mono feeds the same sample to both sides.
                s[c] = ti.bits == 16 ? int16_t(pcm[2 * k] | (pcm[2 * k + 1] << 8)) : (int32_t(pcm[k]) - 128) << 8;
            }
            // Volume reaches up to 0x10000, twice unity, so a sample of 20000 would come to 40000
            // and is held at 32767.
            d->mix[2 * i] = clamp16(int32_t((int64_t(s[0]) * gl) >> 15));
            d->mix[2 * i + 1] = clamp16(int32_t((int64_t(s[1]) * gr) >> 15));
        }
        // mix is reused for the next track, so the samples are valid only during this call.
        sink->write(sink->user, m, t, d->mix.data(), frames);
    }
}

SmackMovie *finish_open(smk::Source &&src, uint32_t flags) {
    // Noted before src is moved away, so that a failed open can still close the descriptor it was
    // given.
    int owned = src.owns_fd ? src.fd : -1;
    auto *m = new SmackMovie{};
    if (!smk::open_movie(std::move(src), flags, *m, t_error)) {
        if (owned >= 0)
            ::close(owned);
        delete m;
        return nullptr;
    }
    // Has to follow open_movie, which sets frame_us from the header.
    if (flags & SMACK_FRAME_RATE)
        m->frame_us = smk::frame_time_us(g_pre_open_rate.load());
    SmackDecoder *d = m->decoder;
    d->sink = g_sink.load();
    make_current(m, 0);
    if (d->sink && d->sink->track_open)
        for (int t = 0; t < SMACK_MAX_TRACKS; ++t)
            if (track_selected(m, t))
                d->sink->track_open(d->sink->user, m, t, m->tracks[t].rate);
    return m;
}

}  // namespace

// Affects movies opened afterwards. An open movie keeps the pointer it took, so the sink must
// outlive it.
void smack_set_audio_sink(const SmackAudioSink *sink) { g_sink.store(sink); }
void smack_set_pre_open_rate(int32_t rate) { g_pre_open_rate.store(rate); }
const char *smack_last_error(void) { return t_error.c_str(); }

SmackMovie *smack_open(const char *path, uint32_t flags, uint32_t /*extra_buffer*/) {
    if (!path) {
        t_error = "no file name";
        return nullptr;
    }
    // Only a regular file: a FIFO would block the open, a device never end.
    int fd = host_open_regular(path, O_RDONLY);
    if (fd < 0) {
        t_error = std::string("cannot open ") + path + (fd == -EINVAL ? ": not a regular file" : "");
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        t_error = "cannot read the file's size";
        ::close(fd);
        return nullptr;
    }
    smk::Source src;
    src.fd = fd;
    src.owns_fd = true;
    src.extent = uint64_t(st.st_size);
    return finish_open(std::move(src), flags);
}

SmackMovie *smack_open_fd(int fd, uint32_t flags, uint32_t /*extra_buffer*/) {
    struct stat st;
    // The movie starts at the descriptor's current position, so it may lie inside a larger file.
    // The descriptor stays the caller's to close, and pread leaves its position alone. Unless the
    // movie is preloaded, it must stay open as long as the movie plays.
    off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0 || fstat(fd, &st) != 0 || at > st.st_size) {
        t_error = "cannot use the file handle";
        return nullptr;
    }
    smk::Source src;
    src.fd = fd;
    src.start = uint64_t(at);
    src.extent = uint64_t(st.st_size - at);
    return finish_open(std::move(src), flags);
}

SmackMovie *smack_open_memory(const void *data, size_t size, uint32_t flags) {
    smk::Source src;
    const uint8_t *p = static_cast<const uint8_t *>(data);
    // Copies the bytes, so the caller may release its buffer after this call.
    src.memory.assign(p, p + size);
    src.in_memory = true;
    src.extent = size;
    return finish_open(std::move(src), flags);
}

void smack_close(SmackMovie *m) {
    if (!m)
        return;
    SmackDecoder *d = m->decoder;
    // The sink is told first, while the movie it is passed still exists.
    if (d->sink && d->sink->movie_close)
        d->sink->movie_close(d->sink->user, m);
    if (d->src.owns_fd && d->src.fd >= 0)
        ::close(d->src.fd);
    delete d;
    delete m;
}

void smack_to_buffer(SmackMovie *m, int32_t left, int32_t top, uint32_t pitch, uint32_t height, void *buf,
                     uint32_t flags) {
    SmackDecoder *d = m->decoder;
    d->buf = static_cast<uint8_t *>(buf);
    d->buf_left = left;
    d->buf_top = top;
    d->buf_pitch = pitch;
    d->buf_height = height;
    d->buf_flags = flags;
    // Nothing has been drawn into the new buffer yet, so the next smack_do_frame draws the whole
    // picture, even for a frame already decoded.
    d->whole_next = true;
}

// The first call for a frame decodes and plays it; further calls only draw again. Answers 0, or 1
// if the frame's data was damaged.
int smack_do_frame(SmackMovie *m) {
    SmackDecoder *d = m->decoder;
    bool ok = d->chunk_ok;
    if (!d->current_done) {
        // The ring frame becomes current with frame_num already 0, yet builds on the last picture:
        // with 100 frames it needs 99. Ordinary frame 7 needs 6, and frame 0 the zero picture.
        bool ring = d->current_phys == d->frames;
        catch_up(d, ring ? int64_t(d->frames) - 1 : int64_t(m->frame_num) - 1);
        if (ok) {
            ok = d->decode_video(d->chunk.data() + d->layout.video_off, d->layout.video_len, true);
            if (ok && d->last_full_paint)
                d->full_paint[d->current_phys] = 1;
        }
        // After the ring frame this is 0, so frame 1 continues from it without another decode.
        d->decoded = m->frame_num;
        for (int t = 0; t < SMACK_MAX_TRACKS; ++t) {
            d->audio[t].clear();
            if (d->chunk_ok && d->layout.audio_len[t] && track_selected(m, t) &&
                !d->decode_audio(m->tracks[t], d->chunk.data() + d->layout.audio_off[t], d->layout.audio_len[t],
                                 d->audio[t]))
                ok = false;
        }
        play_sound(m);
        // A new palette changes the look of pixels whose index stayed the same, so the whole
        // picture is reported.
        build_rects(m, d->whole_next || m->new_palette);
        d->whole_next = false;
        d->current_done = true;
        d->frame_ok = ok;

        uint64_t now = now_us();
        // Adding to due_us lets a small delay be made up, while a longer one restarts the
        // schedule. With 100000 per frame and due at 500000, now 530000 gives 600000, but now
        // 650000 gives 750000.
        if (!d->timing || d->due_us + m->frame_us < now) {
            d->timing = true;
            d->due_us = now + m->frame_us;
        } else {
            d->due_us += m->frame_us;
        }
    } else if (d->whole_next) {
        build_rects(m, true);
        d->whole_next = false;
    }
    draw_rects(d);
    d->rect_next = 0;
    return d->frame_ok ? 0 : 1;
}

void smack_next_frame(SmackMovie *m) {
    SmackDecoder *d = m->decoder;
    uint32_t k = m->frame_num;
    if (k + 1 < d->frames) {
        m->frame_num = k + 1;
        make_current(m, k + 1);
        return;
    }
    m->frame_num = 0;
    if (d->physical > d->frames) {
        // The ring frame turns the last picture back into the first.
        make_current(m, d->frames);
        return;
    }
    // Without a ring frame the movie starts over as at opening. Palette and picture must both be
    // cleared, because frame 0 is coded against zeros, and decoded must say so.
    std::memset(m->palette, 0, sizeof m->palette);
    std::fill(d->image.begin(), d->image.end(), 0);
    d->decoded = -1;
    d->whole_next = true;
    make_current(m, 0);
}

void smack_goto(SmackMovie *m, uint32_t frame) {
    SmackDecoder *d = m->decoder;
    if (frame >= d->frames)
        return;
    // Palette chunks are relative: replay them from the first frame.
    uint8_t pal[768] = {};
    std::vector<uint8_t> p;
    for (uint32_t i = 0; i < frame; ++i) {
        if (!(d->chunk_type[i] & 1) || d->chunk_len[i] == 0)
            continue;
        uint8_t n;
        // Reads the length byte first, so just the palette part of each earlier chunk is fetched.
        // Unreadable ones are passed over.
        if (!d->src.read(d->chunk_off[i], &n, 1) || n == 0 || uint32_t(n) * 4 > d->chunk_len[i])
            continue;
        p.resize(size_t(n) * 4);
        if (d->src.read(d->chunk_off[i], p.data(), p.size()))
            d->apply_palette(p.data(), uint32_t(p.size()), pal);
    }
    std::memcpy(m->palette, pal, sizeof pal);
    m->frame_num = frame;
    // Applies the target's own palette, which the replay above left out. The picture itself is
    // rebuilt by catch_up at the next smack_do_frame.
    make_current(m, frame);
    // Must come after make_current, which clears the flag when the frame has no palette.
    m->new_palette = 1;
    d->whole_next = true;
    d->timing = false;
}

// Call repeatedly after smack_do_frame until it answers 0. Rectangles that fall wholly outside the
// buffer are passed over.
int smack_to_buffer_rect(SmackMovie *m, uint32_t /*reserved*/) {
    SmackDecoder *d = m->decoder;
    while (d->rect_next < d->rects.size()) {
        smk::Rect c;
        if (!clip_to_buffer(d, d->rects[d->rect_next++], c))
            continue;
        m->last_rect_x = c.x;
        m->last_rect_y = c.y;
        m->last_rect_w = c.w;
        m->last_rect_h = c.h;
        return 1;
    }
    return 0;
}

uint32_t smack_wait(SmackMovie *m) {
    SmackDecoder *d = m->decoder;
    if (!d->timing)
        return 0;
    uint64_t now = now_us();
    if (now >= d->due_us)
        return 0;
    // Rounds up, so 1500 microseconds give 2 and the caller does not return before the frame is
    // due.
    return uint32_t((d->due_us - now + 999) / 1000);
}

void smack_sound_on_off(SmackMovie *m, int on) { m->decoder->sound_on = on != 0; }

void smack_sound_use_sink(SmackMovie *m, const SmackAudioSink *sink) { m->decoder->sink = sink; }

void smack_volume_pan(SmackMovie *m, uint32_t track_mask, int32_t volume, int32_t pan) {
    for (int t = 0; t < SMACK_MAX_TRACKS; ++t) {
        if (track_mask & SMACK_TRACK(t)) {
            // Stored as given; play_sound clamps the values when it mixes the next decoded frame.
            m->decoder->volume[t] = volume;
            m->decoder->pan[t] = pan;
        }
    }
}

void smack_color_remap(SmackMovie *m, const uint8_t *table) {
    SmackDecoder *d = m->decoder;
    d->remapped = table != nullptr;
    // The table is copied, and a null one restores the identity mapping.
    for (int i = 0; i < 256; ++i)
        d->remap[size_t(i)] = table ? table[i] : uint8_t(i);
    d->whole_next = true;
}

// Rows are width bytes apart and hold unremapped indices. The next decode paints over the same
// memory.
const uint8_t *smack_frame_pixels(const SmackMovie *m) { return m->decoder->image.data(); }

// Gives the PCM at the track's own width and channel count, before volume and pan. The pointer
// holds until the next frame is decoded.
size_t smack_frame_audio(const SmackMovie *m, int track, const uint8_t **data) {
    if (track < 0 || track >= SMACK_MAX_TRACKS) {
        *data = nullptr;
        return 0;
    }
    *data = m->decoder->audio[track].data();
    return m->decoder->audio[track].size();
}
