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

// The end of a movie's or track's last frame, waited out over the frames
// that follow it rather than inside one: the frame's own time, then 300 ms
// more for the sound still on its way to the speakers. Begin at the last
// frame; Over, asked once a frame, answers true once both have passed.
// Meanwhile the frame loop goes on: input is taken and timers fire on time.
class SmackerEndWait {
public:
    void Begin();
    void Reset();
    bool IsWaiting() const { return mWaiting; }
    bool Over(SmackMovie *movie);

private:
    bool mWaiting = false;
    bool mTailStarted = false;
    uint64_t mTailEnd = 0;
};
