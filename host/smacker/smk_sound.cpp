// The default audio sink: each selected track of a movie plays through a
// stream voice of the host mixer, fed frame by frame as the movie decodes.
#include <map>
#include <mutex>
#include <utility>

#include "host/audio.h"
#include "host/smacker.h"

namespace {

struct MixerTracks {
    std::mutex lock;
    // (movie, track) -> its voice
    std::map<std::pair<const SmackMovie *, int>, host_voice *> voices;
    std::map<const SmackMovie *, bool> opened;  // the movie holds an open of the output
};

MixerTracks &tracks() {
    static MixerTracks t;
    return t;
}

void mixer_track_open(void *, const SmackMovie *movie, int track, uint32_t rate) {
    MixerTracks &t = tracks();
    std::lock_guard<std::mutex> guard(t.lock);
    if (!t.opened.count(movie)) {
        if (host_audio_open() != HOST_AUDIO_OK)
            return;  // no sound device: the movie plays silently
        t.opened[movie] = true;
    }
    host_voice_format format{rate, 2, HOST_PCM_S16};
    host_voice *v = host_voice_create_stream(&format, false);
    if (!v)
        return;
    host_voice_start(v);
    t.voices[{movie, track}] = v;
}

void mixer_write(void *, const SmackMovie *movie, int track, const int16_t *pcm, size_t frames) {
    MixerTracks &t = tracks();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.voices.find({movie, track});
    if (it != t.voices.end())
        host_voice_stream_write(it->second, pcm, uint32_t(frames * 4));
}

void mixer_movie_close(void *, const SmackMovie *movie) {
    MixerTracks &t = tracks();
    std::lock_guard<std::mutex> guard(t.lock);
    for (auto it = t.voices.begin(); it != t.voices.end();) {
        if (it->first.first == movie) {
            host_voice_destroy(it->second);
            it = t.voices.erase(it);
        } else {
            ++it;
        }
    }
    if (t.opened.erase(movie))
        host_audio_close();
}

const SmackAudioSink kMixerSink = {nullptr, mixer_track_open, mixer_write, mixer_movie_close};

}  // namespace

const SmackAudioSink *smack_mixer_sink(void) { return &kMixerSink; }
