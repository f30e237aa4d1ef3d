/*
 * Turns the sound that the Smacker decoder hands over into stream voices of the host mixer, and
 * opens movies with that sink attached. Write makes a track's voice at its first sound,
 * QorSmackerSinkPause stops and resumes the voices, and MovieClose destroys them; all three share
 * the one SinkState under its lock. SmackerEndWait stands apart and needs Begin before Over can
 * answer true.
 */
#include "SSmackerSound.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "PScreen.h"
#include "host/audio.h"
#include "host/clock.h"
#include "host/files.h"

namespace {

struct TrackVoice {
    host_voice *voice = nullptr;
    bool paused = false;
};

// A pause is kept per movie as well as per voice, because it can arrive before a track has a
// voice; Write then reads it when it makes one.
struct SinkState {
    std::mutex lock;
    std::map<std::pair<const SmackMovie *, int>, TrackVoice> tracks;
    std::map<const SmackMovie *, bool> paused;
};

SinkState &State() {
    static SinkState s;
    return s;
}

void TrackOpen(void *, const SmackMovie *, int, uint32_t) {
    // Voices are made with the first sound, at the track's rate.
}

void Write(void *, const SmackMovie *movie, int track, const int16_t *pcm, size_t frames) {
    SinkState &s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    TrackVoice &t = s.tracks[{movie, track}];
    if (!t.voice) {
        uint32_t rate = movie->tracks[track].rate ? movie->tracks[track].rate : 22050;
        host_voice_format format{rate, 2, HOST_PCM_S16};
        t.voice = host_voice_create_stream(&format, false);
        if (!t.voice) return;
        // At 22050 Hz this is 441 frames of silence, 882 samples for two channels, 1764 bytes.
        std::vector<int16_t> lead(size_t(rate) * kSmackerSoundLeadMs / 1000 * 2, 0);
        host_voice_stream_write(t.voice, lead.data(), static_cast<uint32_t>(lead.size() * 2));
        t.paused = s.paused[movie];
        host_voice_start(t.voice);
        if (t.paused) host_voice_stop(t.voice);
    }
    host_voice_stream_write(t.voice, pcm, static_cast<uint32_t>(frames * 4));
}

// Both maps are keyed by the movie's address and must forget it here, or a later movie at the same
// address would inherit its voices and its pause.
void MovieClose(void *, const SmackMovie *movie) {
    SinkState &s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    for (auto it = s.tracks.begin(); it != s.tracks.end();) {
        if (it->first.first == movie) {
            host_voice_destroy(it->second.voice);
            it = s.tracks.erase(it);
        } else {
            ++it;
        }
    }
    s.paused.erase(movie);
}

const SmackAudioSink kSink = {nullptr, TrackOpen, Write, MovieClose};

}  // namespace

const SmackAudioSink *QorSmackerSink() { return &kSink; }

void QorSmackerSinkPause(const SmackMovie *movie, bool paused) {
    SinkState &s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.paused[movie] = paused;
    for (auto &[key, t] : s.tracks) {
        if (key.first != movie || t.paused == paused) continue;
        t.paused = paused;
        if (paused)
            host_voice_stop(t.voice);
        else
            host_voice_resume(t.voice);
    }
}

SmackMovie *OpenSmackerFile(const char *path, uint32_t flags, uint32_t extraBuffer) {
    std::string native;
    if (!path || !host_path_resolve(path, native)) return nullptr;
    SmackMovie *movie = smack_open(native.c_str(), flags, extraBuffer);
    if (movie) smack_sound_use_sink(movie, QorSmackerSink());
    return movie;
}

SmackMovie *OpenSmackerDescriptor(int fd, uint32_t flags, uint32_t extraBuffer) {
    SmackMovie *movie = smack_open_fd(fd, flags, extraBuffer);
    if (movie) smack_sound_use_sink(movie, QorSmackerSink());
    return movie;
}

void SmackerEndWait::Begin() {
    mWaiting = true;
    mTailStarted = false;
}

void SmackerEndWait::Reset() {
    mWaiting = false;
    mTailStarted = false;
}

bool SmackerEndWait::Over(SmackMovie *movie) {
    if (!mWaiting) return false;
    // The 300 ms count from the first call that finds the frame's time over: if that is at 5000,
    // calls answer true from 5300 on.
    if (!mTailStarted) {
        if (smack_wait(movie) != 0) return false;
        mTailStarted = true;
        mTailEnd = host_clock_ms() + 300;
    }
    return host_clock_ms() >= mTailEnd;
}
