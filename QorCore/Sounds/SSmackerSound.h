#pragma once
// How QorCore hears Smacker files: the audio sink the sound manager hands
// the Smacker player at start, and the waits at a movie's last frame.
//
// Each track of a movie plays through a stream voice of the host mixer. A
// voice starts 20 ms after its first sound is queued (it is queued behind
// 20 ms of silence), so sound handed over a tick late still finds the voice
// playing what came before and leaves no gap. A paused sample or movie
// pauses its voices.
#include <cstdint>

#include "host/smacker.h"

// The sink (one for the process).
const SmackAudioSink *QorSmackerSink();
// Pauses or resumes the voices of a movie's tracks.
void QorSmackerSinkPause(const SmackMovie *movie, bool paused);
// Milliseconds of silence queued before a track's first sound.
constexpr uint32_t kSmackerSoundLeadMs = 20;

// Opens a Smacker file by the framework's path (either separator, any case
// of its names) and gives it QorCore's sink. Null when it cannot be opened.
SmackMovie *OpenSmackerFile(const char *path, uint32_t flags, uint32_t extraBuffer);
// The same for a movie that starts at the descriptor's current offset.
SmackMovie *OpenSmackerDescriptor(int fd, uint32_t flags, uint32_t extraBuffer);

// The end of a movie's or track's last frame: the frame's own time (at most
// 2 s, should the movie's clock never get there), then 300 ms more so that
// the sound's tail is heard. Asked at each service once the last frame is
// shown, so the main loop runs on meanwhile; true when the end has come.
struct SmackerLastFrame {
    uint64_t shownAt = 0;  // host clock when the last frame was shown; 0: not yet
    uint64_t endsAt = 0;   // host clock of the end; 0: the frame's time runs
    bool Over(SmackMovie *movie);
    void Reset() { shownAt = endsAt = 0; }
};
