// The movie player on FFmpeg's libraries: libavformat reads the file,
// libavcodec decodes, libswscale scales frames into the window's surface and
// libswresample turns the sound into the mixer's 44.1 kHz 16-bit stereo.
// The libraries are loaded at the first movie opened (ffmpeg_load.h).

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <deque>
#include <mutex>
#include <vector>

#include "host/audio.h"
#include "host/clock.h"
#include "host/movie.h"
#include "host/window.h"
#include "ffmpeg_load.h"

namespace {

// Sound kept queued ahead of the listener, and the most decoded frames
// waiting to be shown while the reader looks for sound.
constexpr int64_t AUDIO_LEAD_MS = 400;
constexpr size_t MAX_QUEUED_FRAMES = 48;
constexpr int BYTES_PER_FRAME = 4;  // 16-bit stereo

// FFmpeg's functions; a movie exists only once they are loaded.
const host_ffmpeg &ff() { return *host_ffmpeg_api(); }

struct QueuedFrame {
    AVFrame *frame;
    int64_t ms;  // presentation time in the file
};

}  // namespace

struct host_movie {
    AVFormatContext *format = nullptr;
    int video_index = -1, audio_index = -1;
    AVCodecContext *video = nullptr, *audio = nullptr;
    SwsContext *scaler = nullptr;
    SwrContext *resampler = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *decoded = nullptr;
    std::deque<QueuedFrame> frames;
    std::vector<uint8_t> scaled;  // a frame scaled, for a target partly outside the surface
    std::vector<int16_t> pcm;

    host_window *window = nullptr;
    int out_x = 0, out_y = 0, out_w = 0, out_h = 0;
    bool waits = true;

    host_voice *voice = nullptr;
    uint64_t audio_bytes = 0;  // written into the voice since start

    int64_t start_ms = 0;          // where playback starts in the file
    int64_t end_ms = INT64_MAX;    // where it stops
    uint64_t clock_start = 0;      // host clock at start
    int64_t last_frame_ms = -1;
    int64_t last_video_ms = -1;    // the latest decoded frame's time (for frames without one)
    uint64_t shown = 0;
    bool started = false, reader_done = false, ended = false, video_done = false;
};

namespace {

// A stream time as milliseconds from the file's start (program streams
// start their clock at half a second, for one).
int64_t to_ms(const host_movie *m, int64_t ts, AVRational base) {
    if (ts == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
    int64_t ms = ff().av_rescale_q(ts, base, AVRational{1, 1000});
    if (m->format->start_time != AV_NOPTS_VALUE) ms -= m->format->start_time / (AV_TIME_BASE / 1000);
    return ms;
}

AVCodecContext *open_decoder(AVStream *stream) {
    const AVCodec *codec = ff().avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext *c = ff().avcodec_alloc_context3(codec);
    if (!c) return nullptr;
    if (ff().avcodec_parameters_to_context(c, stream->codecpar) < 0 || ff().avcodec_open2(c, codec, nullptr) < 0) {
        ff().avcodec_free_context(&c);
        return nullptr;
    }
    c->pkt_timebase = stream->time_base;
    return c;
}

// Milliseconds of playback since start: the sound's position while it
// plays, else the host clock.
int64_t clock_ms(host_movie *m) {
    int64_t host_elapsed = static_cast<int64_t>(host_clock_ms() - m->clock_start);
    if (m->voice && host_voice_get_status(m->voice) == HOST_VOICE_PLAYING) {
        uint64_t queued = host_voice_stream_queued(m->voice);
        if (queued > 0) {
            uint64_t played = m->audio_bytes - std::min<uint64_t>(queued, m->audio_bytes);
            return static_cast<int64_t>(played * 1000 / (HOST_AUDIO_RATE * BYTES_PER_FRAME));
        }
    }
    return host_elapsed;
}

// Resamples a decoded sound frame and queues what lies inside the play range.
void queue_sound(host_movie *m, AVFrame *f) {
    if (!m->resampler) {
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (ff().swr_alloc_set_opts2(&m->resampler, &stereo, AV_SAMPLE_FMT_S16, HOST_AUDIO_RATE, &f->ch_layout,
                                static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr) < 0 ||
            ff().swr_init(m->resampler) < 0) {
            ff().swr_free(&m->resampler);
            m->audio_index = -1;  // sound we cannot convert: the movie plays silent
            return;
        }
    }
    int room = ff().swr_get_out_samples(m->resampler, f->nb_samples);
    if (room <= 0) return;
    m->pcm.resize(static_cast<size_t>(room) * 2);
    uint8_t *out = reinterpret_cast<uint8_t *>(m->pcm.data());
    int n = ff().swr_convert(m->resampler, &out, room, const_cast<const uint8_t **>(f->extended_data), f->nb_samples);
    if (n <= 0) return;
    // The frame's place in the file decides what of it is before the start
    // or after the end.
    int64_t first_ms = to_ms(m, f->best_effort_timestamp, m->format->streams[m->audio_index]->time_base);
    int64_t skip = 0, keep = n;
    if (first_ms != AV_NOPTS_VALUE) {
        if (first_ms < m->start_ms) skip = std::min<int64_t>(n, (m->start_ms - first_ms) * HOST_AUDIO_RATE / 1000);
        if (m->end_ms != INT64_MAX) {
            int64_t until = (m->end_ms - first_ms) * HOST_AUDIO_RATE / 1000;
            keep = std::max<int64_t>(0, std::min<int64_t>(n, until));
        }
    }
    if (keep <= skip || !m->voice) return;
    uint32_t bytes = static_cast<uint32_t>((keep - skip) * BYTES_PER_FRAME);
    if (host_voice_stream_write(m->voice, m->pcm.data() + skip * 2, bytes)) m->audio_bytes += bytes;
}

void drain_decoder(host_movie *m, AVCodecContext *c) {
    while (ff().avcodec_receive_frame(c, m->decoded) == 0) {
        if (c == m->video) {
            int64_t ms = to_ms(m, m->decoded->best_effort_timestamp, m->format->streams[m->video_index]->time_base);
            if (ms == AV_NOPTS_VALUE) {
                // A frame without a time follows the one before by the frame rate.
                AVRational rate = m->format->streams[m->video_index]->avg_frame_rate;
                int64_t step = rate.num > 0 ? ff().av_rescale(1000, rate.den, rate.num) : 40;
                ms = m->last_video_ms < 0 ? m->start_ms : m->last_video_ms + step;
            }
            m->last_video_ms = ms;
            if (ms < m->start_ms) {
                // Decoded only to reach the start; keep it when nothing later comes.
                if (!m->frames.empty()) {
                    ff().av_frame_free(&m->frames.front().frame);
                    m->frames.pop_front();
                }
            }
            m->frames.push_back({ff().av_frame_clone(m->decoded), ms});
        } else {
            queue_sound(m, m->decoded);
        }
        ff().av_frame_unref(m->decoded);
    }
}

// Reads one packet and decodes it; false once the file is used up (or can
// be read no further), after the decoders are flushed.
bool read_more(host_movie *m) {
    if (m->reader_done) return false;
    int r = ff().av_read_frame(m->format, m->packet);
    if (r < 0) {
        m->reader_done = true;
        for (AVCodecContext *c : {m->video, m->audio}) {
            if (!c) continue;
            ff().avcodec_send_packet(c, nullptr);
            drain_decoder(m, c);
        }
        if (m->voice) host_voice_stream_end(m->voice);
        return false;
    }
    AVCodecContext *c = nullptr;
    if (m->packet->stream_index == m->video_index) c = m->video;
    else if (m->packet->stream_index == m->audio_index) c = m->audio;
    if (c) {
        // A damaged packet is skipped; the decoder goes on with the next.
        if (ff().avcodec_send_packet(c, m->packet) >= 0) drain_decoder(m, c);
    }
    ff().av_packet_unref(m->packet);
    return true;
}

bool sound_wants_more(host_movie *m) {
    if (!m->voice || m->audio_index < 0) return false;
    uint64_t queued = host_voice_stream_queued(m->voice);
    return static_cast<int64_t>(queued * 1000 / (HOST_AUDIO_RATE * BYTES_PER_FRAME)) < AUDIO_LEAD_MS;
}

// More to read: no frame at or after the start yet, or the sound runs short
// (bounded by the frames waiting).
bool wants_frames(host_movie *m) {
    if (m->frames.empty() || m->frames.back().ms < m->start_ms) return true;
    return sound_wants_more(m) && m->frames.size() < MAX_QUEUED_FRAMES;
}

// Drops leading frames before the start position, keeping the last of them
// when nothing at or after the start has come yet.
void drop_early(host_movie *m) {
    while (m->frames.size() > 1 && m->frames[1].ms <= m->start_ms && m->frames.front().ms < m->start_ms) {
        ff().av_frame_free(&m->frames.front().frame);
        m->frames.pop_front();
    }
}

void show(host_movie *m, AVFrame *f) {
    m->shown++;
    if (!m->window || m->out_w <= 0 || m->out_h <= 0) return;
    m->scaler = ff().sws_getCachedContext(m->scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), m->out_w,
                                     m->out_h, AV_PIX_FMT_BGR0, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!m->scaler) return;
    host_surface *s = host_window_lock_surface(m->window);
    if (!s) return;
    host_rect drawn{0, 0, 0, 0};
    if (s->format == HOST_PIXEL_XRGB8888) {
        const bool inside = m->out_x >= 0 && m->out_y >= 0 && m->out_x + m->out_w <= s->width &&
                            m->out_y + m->out_h <= s->height;
        if (inside) {
            uint8_t *dst[4] = {s->pixels + static_cast<ptrdiff_t>(m->out_y) * s->pitch + m->out_x * 4, nullptr,
                               nullptr, nullptr};
            int pitch[4] = {s->pitch, 0, 0, 0};
            ff().sws_scale(m->scaler, f->data, f->linesize, 0, f->height, dst, pitch);
        } else {
            m->scaled.resize(static_cast<size_t>(m->out_w) * m->out_h * 4);
            uint8_t *dst[4] = {m->scaled.data(), nullptr, nullptr, nullptr};
            int pitch[4] = {m->out_w * 4, 0, 0, 0};
            ff().sws_scale(m->scaler, f->data, f->linesize, 0, f->height, dst, pitch);
            int x0 = std::max(0, m->out_x), y0 = std::max(0, m->out_y);
            int x1 = std::min(s->width, m->out_x + m->out_w), y1 = std::min(s->height, m->out_y + m->out_h);
            for (int y = y0; y < y1 && x1 > x0; y++)
                std::memcpy(s->pixels + static_cast<ptrdiff_t>(y) * s->pitch + x0 * 4,
                            m->scaled.data() + (static_cast<size_t>(y - m->out_y) * m->out_w + (x0 - m->out_x)) * 4,
                            static_cast<size_t>(x1 - x0) * 4);
        }
        drawn = host_rect{std::max(0, m->out_x), std::max(0, m->out_y), m->out_w, m->out_h};
    }
    host_window_unlock_surface(m->window);
    if (drawn.w > 0) host_window_present(m->window, nullptr);
}

void free_frames(host_movie *m) {
    for (QueuedFrame &q : m->frames) ff().av_frame_free(&q.frame);
    m->frames.clear();
}

}  // namespace

host_movie *host_movie_open(const char *path, host_movie_error *error) {
    auto fail = [&](host_movie *m, host_movie_error e) -> host_movie * {
        if (error) *error = e;
        host_movie_close(m);
        return nullptr;
    };
    struct stat st;
    if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return fail(nullptr, HOST_MOVIE_NOT_FOUND);
    if (!host_ffmpeg_api()) {
        // Without FFmpeg no movie plays; say once what is missing.
        static std::once_flag told;
        std::call_once(told, [] { std::fprintf(stderr, "movie: %s\n", host_ffmpeg_error()); });
        return fail(nullptr, HOST_MOVIE_CANNOT_PLAY);
    }
    host_movie *m = new host_movie;
    ff().av_log_set_level(AV_LOG_QUIET);
    if (ff().avformat_open_input(&m->format, path, nullptr, nullptr) < 0) return fail(m, HOST_MOVIE_CANNOT_PLAY);
    if (ff().avformat_find_stream_info(m->format, nullptr) < 0) return fail(m, HOST_MOVIE_CANNOT_PLAY);
    m->video_index = ff().av_find_best_stream(m->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m->video_index < 0) return fail(m, HOST_MOVIE_CANNOT_PLAY);
    m->video = open_decoder(m->format->streams[m->video_index]);
    if (!m->video || m->video->width <= 0 || m->video->height <= 0) return fail(m, HOST_MOVIE_CANNOT_PLAY);
    m->audio_index = ff().av_find_best_stream(m->format, AVMEDIA_TYPE_AUDIO, -1, m->video_index, nullptr, 0);
    if (m->audio_index >= 0) {
        m->audio = open_decoder(m->format->streams[m->audio_index]);
        if (!m->audio) m->audio_index = -1;  // sound we cannot decode: the movie plays silent
    }
    m->packet = ff().av_packet_alloc();
    m->decoded = ff().av_frame_alloc();
    if (!m->packet || !m->decoded) return fail(m, HOST_MOVIE_CANNOT_PLAY);
    if (error) *error = HOST_MOVIE_OK;
    return m;
}

void host_movie_close(host_movie *m) {
    if (!m) return;
    if (m->voice) host_voice_destroy(m->voice);
    free_frames(m);
    ff().av_frame_free(&m->decoded);
    ff().av_packet_free(&m->packet);
    ff().sws_freeContext(m->scaler);
    ff().swr_free(&m->resampler);
    ff().avcodec_free_context(&m->video);
    ff().avcodec_free_context(&m->audio);
    ff().avformat_close_input(&m->format);
    delete m;
}

int host_movie_width(const host_movie *m) { return m->video->width; }
int host_movie_height(const host_movie *m) { return m->video->height; }
int64_t host_movie_duration_ms(const host_movie *m) {
    return m->format->duration > 0 ? m->format->duration / 1000 : 0;
}
bool host_movie_has_audio(const host_movie *m) { return m->audio_index >= 0; }

bool host_movie_seek(host_movie *m, int64_t ms) {
    if (m->started) return false;
    m->start_ms = ms > 0 ? ms : 0;
    if (ms <= 0) return true;
    // Seeking in a program stream goes by bytes and may land past the
    // start: seek further back until the first frame decoded is not after
    // it, at last from the file's beginning.
    int64_t margin = 0;
    for (int attempt = 0;; attempt++) {
        int64_t at = std::max<int64_t>(0, ms - margin);
        int64_t ts = at * (AV_TIME_BASE / 1000);
        if (m->format->start_time != AV_NOPTS_VALUE) ts += m->format->start_time;
        bool from_start = at == 0 || attempt >= 4;
        int r = from_start ? ff().avformat_seek_file(m->format, -1, INT64_MIN, m->format->start_time == AV_NOPTS_VALUE ? 0 : m->format->start_time, INT64_MAX, 0)
                           : ff().av_seek_frame(m->format, -1, ts, AVSEEK_FLAG_BACKWARD);
        if (r < 0 && from_start) r = ff().av_seek_frame(m->format, -1, 0, AVSEEK_FLAG_BYTE);
        free_frames(m);
        m->reader_done = false;
        m->last_video_ms = -1;
        ff().avcodec_flush_buffers(m->video);
        if (m->audio) ff().avcodec_flush_buffers(m->audio);
        if (r < 0) return false;
        while (m->frames.empty() && read_more(m)) {
        }
        if (from_start || m->frames.empty() || m->frames.front().ms <= ms) return true;
        margin = margin ? margin * 2 : 500;
    }
}

void host_movie_set_end(host_movie *m, int64_t ms) { m->end_ms = ms > 0 ? ms : INT64_MAX; }

void host_movie_set_output(host_movie *m, host_window *window, int x, int y, int width, int height) {
    m->window = window;
    m->out_x = x;
    m->out_y = y;
    m->out_w = width;
    m->out_h = height;
}

void host_movie_set_frame_waits(host_movie *m, bool on) { m->waits = on; }

void host_movie_start(host_movie *m) {
    if (m->started) return;
    m->started = true;
    if (m->audio_index >= 0 && host_audio_is_open()) {
        host_voice_format f{HOST_AUDIO_RATE, 2, HOST_PCM_S16};
        m->voice = host_voice_create_stream(&f, false);
    }
    // Sound and the first frame are decoded before the clock starts, so the
    // picture and the sound begin together.
    while (wants_frames(m) && read_more(m))
        drop_early(m);
    drop_early(m);
    if (m->voice) host_voice_start(m->voice);
    m->clock_start = host_clock_ms();
}

int host_movie_step(host_movie *m) {
    if (!m->started) host_movie_start(m);
    if (m->ended) return HOST_MOVIE_ENDED;
    for (;;) {
        while (wants_frames(m) && read_more(m))
            drop_early(m);
        drop_early(m);
        if (m->frames.empty()) {
            // The picture is over; the sound plays out.
            m->video_done = true;
            if (m->voice && host_voice_get_status(m->voice) == HOST_VOICE_PLAYING &&
                host_voice_stream_queued(m->voice) > 0 && clock_ms(m) + m->start_ms < m->end_ms) {
                return 10;
            }
            host_movie_stop(m);
            return HOST_MOVIE_ENDED;
        }
        QueuedFrame &next = m->frames.front();
        if (next.ms >= m->end_ms) {
            host_movie_stop(m);
            return HOST_MOVIE_ENDED;
        }
        int64_t due = std::max<int64_t>(0, next.ms - m->start_ms);
        int64_t now = clock_ms(m);
        if (m->waits && due > now) return static_cast<int>(std::min<int64_t>(due - now, 1000));
        // A frame whose successor is due too is late: skip to the latest due one.
        if (m->waits && m->frames.size() > 1 && std::max<int64_t>(0, m->frames[1].ms - m->start_ms) <= now &&
            m->frames[1].ms < m->end_ms) {
            ff().av_frame_free(&next.frame);
            m->frames.pop_front();
            continue;
        }
        show(m, next.frame);
        m->last_frame_ms = next.ms;
        ff().av_frame_free(&next.frame);
        m->frames.pop_front();
        if (!m->waits) return 0;
        if (m->frames.empty()) return 0;
        int64_t wait = std::max<int64_t>(0, m->frames.front().ms - m->start_ms) - clock_ms(m);
        return static_cast<int>(std::clamp<int64_t>(wait, 0, 1000));
    }
}

void host_movie_stop(host_movie *m) {
    m->ended = true;
    if (m->voice) host_voice_end(m->voice);
}

int64_t host_movie_position_ms(const host_movie *m) {
    return m->last_frame_ms >= 0 ? m->last_frame_ms : m->start_ms;
}
uint64_t host_movie_frames_shown(const host_movie *m) { return m->shown; }
bool host_movie_ended(const host_movie *m) { return m->ended; }
