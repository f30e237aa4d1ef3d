/*
 * Plays a movie's sound by opening it in Init and decoding at most one due frame in each Service
 * call. Start, Pause and Resume set the flags that Service checks, and after the last frame
 * SmackerEndWait holds back the done state until the sound has run out. Stop closes the movie and
 * marks the sample done, which lets the sound manager delete it.
 */
#include "SSmackerSample.h"

#include "PMemory.h"
#include "PlatformServices.h"
#include "Random.h"
#include "SSmackerSound.h"

namespace {
// Every track, 0x400 and 0x100 as the game opens its tracks.
constexpr uint32_t kTrackOpenFlags = 0xFE500;
}  // namespace

SSmackerSample::SSmackerSample(const SString &path) : mPath(path), mId(NextObjectId()) {}

SSmackerSample::~SSmackerSample() { Stop(); }

// The driver goes unused: the voices are made by the Smacker sink, outside the driver's pool.
void SSmackerSample::Init(SSoundDriver *) {
    mDone = 0;
    mEnd.Reset();
    if (mMovie) smack_close(mMovie);
    mMovie = nullptr;
    ScavengeMemory(512000);
    uint32_t flags = kTrackOpenFlags | (mPreload ? uint32_t(SMACK_PRELOAD_ALL) : 0u);
    mMovie = OpenSmackerFile(mPath.c_str(), flags, 0xFFFFFFFFu);
    if (!mMovie) ShowAssertion(kAssertGeneral, "m_pSmacker", "SSmackerSample", 64);
}

void SSmackerSample::Start() { mStarted = 1; }

void SSmackerSample::Pause() {
    if (mMovie) {
        smack_sound_on_off(mMovie, 0);
        QorSmackerSinkPause(mMovie, true);
    }
    mPaused = 1;
}

void SSmackerSample::Resume() {
    if (mMovie) {
        smack_sound_on_off(mMovie, 1);
        QorSmackerSinkPause(mMovie, false);
    }
    mPaused = 0;
}

void SSmackerSample::Service() {
    SSample::Service();
    if (!mStarted || mPaused || !mMovie || mDone) return;
    if (mEnd.IsWaiting()) {
        if (mEnd.Over(mMovie)) {
            mEnd.Reset();
            mDone = 1;
        }
        return;
    }
    if (smack_wait(mMovie) != 0) return;
    smack_do_frame(mMovie);
    // Of 10 frames, frame_num 9 is the last, so no next frame is asked for and the end wait
    // begins.
    if (mMovie->frame_num + 1 >= mMovie->frames) {
        mEnd.Begin();
    } else {
        smack_next_frame(mMovie);
    }
}

void SSmackerSample::Stop() {
    SetStartPending(0);
    mStarted = 0;
    if (mMovie) smack_close(mMovie);
    mMovie = nullptr;
    mDone = 1;
}

int32_t SSmackerSample::GetState() {
    if (mDone) return kSampleDone;
    if (mStarted) return mPaused ? kSamplePaused : kSamplePlaying;
    return kSampleNotStarted;
}
