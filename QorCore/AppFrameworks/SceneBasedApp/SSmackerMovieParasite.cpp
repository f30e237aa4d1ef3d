/*
 * Opens a movie, starts it and reports its stop frame and its end through events. The full
 * constructor creates the movie and makes itself its callback; Start then places it, registers it
 * with the compositor and movie manager, and sets it playing. During play the movie calls
 * OnCallback, and its deletion runs the destructor here, which settles whatever is still held.
 */
#include "SSmackerMovieParasite.h"

#include "PlatformServices.h"
#include "Random.h"
#include "SCompositor.h"
#include "SEvent.h"
#include "SEventManager.h"
#include "SMovieManager.h"
#include "SPaletteTable.h"
#include "SResourceManager.h"
#include "SSmackerMovie.h"

SSmackerMovieParasite::SSmackerMovieParasite(int32_t movieId) : mMovieId(movieId), mKey(1), mDeliver(0) {}

SSmackerMovieParasite::SSmackerMovieParasite(const SString &name, SEventManager *events, SCompositor *compositor,
                                             SPaletteTable *palette, SSoundManager *sound, uint32_t openFlags,
                                             int32_t offscreen, uint32_t extraBuffer, VFile *file, int32_t preOpen)
    : mMovieId(NextObjectId()),
      mKey(0),
      mDeliver(1),
      mName(name),
      mFile(file),
      mEvents(events),
      mCompositor(compositor),
      mPalette(palette) {
    // Stands in when there is no compositor to give a mask. Being static, it outlives the movies
    // built with it.
    static const SBitMask kNoMask(640, 480);
    mMovie = new SSmackerMovie(compositor ? compositor->GetMask() : kNoMask);
    // The movie owns this object from here on, also when opening stops the
    // program.
    mMovie->SetCallback(this);
    // A value of -1 means no override of the frame rate.
    if (preOpen != -1) mMovie->SetFrameRateOverride(preOpen);
    if (file)
        mMovie->OpenFromFile(file, sound, openFlags, offscreen, extraBuffer);
    else
        mMovie->OpenByName(name, sound, openFlags, offscreen, extraBuffer);
}

SSmackerMovieParasite::~SSmackerMovieParasite() {
    if (mKey) return;
    if (mFile && gResourceManager) gResourceManager->ReleaseFile(mFile);
    mFile = nullptr;
    // Post takes the event over; in the other branch it is still owned here and must be deleted.
    if (mEvent && mDeliver && mEvents) {
        mEvents->Post(mEvent);
    } else {
        delete mEvent;
    }
    mEvent = nullptr;
    // A stop event still held here belongs to a stop frame that was not reached, so it is dropped
    // even when delivery is on.
    delete mStopEvent;
    mStopEvent = nullptr;
    // A movie that never started was never added.
    if (mMovie && mCompositor && mCompositor->Contains(mMovie)) mCompositor->Remove(mMovie);
}

int32_t SSmackerMovieParasite::Matches(const VMediaCallback &other) const {
    if (other.TypeId() != kTypeId) return 0;
    const auto &o = static_cast<const SSmackerMovieParasite &>(other);
    if (mGroupKey || o.mGroupKey) return mGroup == o.mGroup ? 1 : 0;
    return mMovieId == o.mMovieId ? 1 : 0;
}

void SSmackerMovieParasite::OnCallback(int32_t flag) {
    if (flag == 0)
        DeliverStopEvent();
    else
        DebugTrace("Unhandled callback in SSmackerMovieParasite\n");
}

void SSmackerMovieParasite::Start(const VEvent &event, int32_t x, int32_t y, int32_t depth, int32_t scale) {
    if (mMovie->GetDepth() != depth) mMovie->SetDepth(depth);
    if (mMovie->GetScale() != scale) mMovie->SetScale(scale);
    if (mMovie->GetX() != x) mMovie->SetX(x);
    if (mMovie->GetY() != y) mMovie->SetY(y);
    if (mPalette) mMovie->ApplyPalette(*mPalette);
    if (mCompositor) {
        mCompositor->Render();
        mCompositor->Add(mMovie);
    }
    if (SMovieManager *movies = GetAppMovieManager()) movies->AddMovie(mMovie);
    // The clone leaves the caller's event with the caller. It is stored before StartPlaying, so
    // the completion event is in place once the movie runs.
    delete mEvent;
    mEvent = event.Clone();
    mMovie->StartPlaying();
}

void SSmackerMovieParasite::SetStopFrame(int32_t frame, VEvent *event) {
    // A new stop event replaces the old one, which is deleted unposted.
    delete mStopEvent;
    mStopEvent = event;
    mMovie->SetStopFrame(frame);
}

void SSmackerMovieParasite::DeliverStopEvent() {
    if (!mStopEvent) return;
    if (mDeliver && mEvents)
        mEvents->Post(mStopEvent);
    else
        delete mStopEvent;
    // Clearing the pointer makes delivery happen once: a repeated callback finds null and returns,
    // and the destructor has nothing left to delete.
    mStopEvent = nullptr;
}

// A lookup key has no movie and answers 0.
int32_t SSmackerMovieParasite::GetCurrentFrame() const { return mMovie ? mMovie->GetCurrentFrame() : 0; }
