#pragma once
// A Smacker movie as a drawable: in each frame's update pass it lets the
// Smacker player decode its next frame when one is due and marks the changed
// rectangles as dirty cells. A direct movie decodes straight into the back
// buffer; an off-screen movie decodes into a buffer of its own, which the
// draw pass copies over the scene with colour 0 transparent (a movie with
// holes). A movie opened from a pod entry reads through the pod file's
// descriptor from the entry's first byte.
#include <cstdint>

#include "PMemory.h"
#include "SBitMask.h"
#include "SSmackerSound.h"
#include "SString.h"
#include "VDrawable.h"
#include "host/smacker.h"

class SPaletteTable;
class SPod;
class SSoundManager;
class VFile;
class VMediaCallback;

class SSmackerMovie : public VDrawable {
public:
    // The own mask starts as a copy of the compositor's.
    explicit SSmackerMovie(const SBitMask &compositorMask);
    // Closes the movie (deleting its callback object).
    ~SSmackerMovie() override;

    void OnLock() override {}
    void OnUnlock() override {}
    void PrepareFrame(uint8_t *bits, int32_t stride, int32_t bufferHeight, const SRect &clip, SBitMask *mask) override;
    void Draw(uint8_t *bits, int32_t stride, int32_t bufferHeight, int32_t, int32_t, const SRect &clip,
              SBitMask *mask) override;
    int32_t GetWidth() override;
    int32_t GetHeight() override;
    int32_t GetOriginX() override { return m_nX; }
    int32_t GetOriginY() override { return m_nY; }
    void GetBounds(SRect &out) override;
    // The same player movie.
    int32_t Equals(VDrawable &other) override;
    void MarkDirty(SBitMask &) override {}
    void MarkDirtyOnRemove(SBitMask &mask) override;
    void ClearDirty(SBitMask &mask) override;
    int32_t TouchesDirty(const SBitMask &) override { return 1; }
    int32_t IsComposited() override { return mOffscreen; }

    // Open flags are the API's; every sound track is added. A file that
    // cannot be opened stops the program ("m_pMovie").
    void OpenByName(const SString &path, SSoundManager *sound, uint32_t flags, int32_t offscreen, uint32_t extra);
    // From a pod entry (or any file): the movie reads the file's descriptor
    // from the file's current byte and holds on to the file.
    void OpenFromFile(VFile *file, SSoundManager *sound, uint32_t flags, int32_t offscreen, uint32_t extra);
    // The player's pre-open frame rate, used by an open with flag 0x80.
    void SetFrameRateOverride(int32_t value);

    void StartPlaying() { mPlaying = 1; }
    void Stop();
    void Pause();
    void Resume();
    // Frames are 1-based here.
    void GoToFrame(int32_t frame);
    void SetStopFrame(int32_t frame);
    int32_t GetCurrentFrame() const;
    // Entries of the movie's palette that are not black and lie in the
    // table's range go into the table.
    void ApplyPalette(SPaletteTable &table) const;
    void NotifyStopFrame();
    void Close();

    // The callback object (owned: Close deletes it).
    void SetCallback(VMediaCallback *callback) { mCallback = callback; }
    VMediaCallback *GetCallback() const { return mCallback; }
    SmackMovie *GetMovie() const { return mMovie; }
    int32_t IsFinished() const { return mFinished; }
    int32_t IsPlaying() const { return mPlaying; }
    int32_t IsPaused() const { return mPaused; }
    int32_t IsStoppedAtFrame() const { return mStoppedAtFrame; }
    int32_t GetRowStride() const { return mRowStride; }
    const uint8_t *GetOwnBuffer() const { return mBuffer; }

private:
    void AfterOpen(int32_t offscreen);
    void MarkChangedRects(SBitMask &mask);

    VMediaCallback *mCallback = nullptr;
    SmackMovie *mMovie = nullptr;
    int32_t mFinished = 0;
    int32_t mPlaying = 0;
    int32_t mSetUpPending = 1;
    int32_t mDrawn = 0;
    int32_t mOffscreen = 0;
    PMemHandle *mBufferHandle = nullptr;
    uint8_t *mBuffer = nullptr;
    int32_t mRowStride = 0;
    int32_t mBottomUp = 0;
    VFile *mFile = nullptr;
    int32_t mPodPosition = -1;
    SPod *mPod = nullptr;
    VFile *mPodFile = nullptr;
    int32_t mPaused = 0;
    int32_t mStopFrame = -1;
    SBitMask *mOwnMask;
    int32_t mStoppedAtFrame = 0;
    // The last frame shown, its time and the tail still running.
    SmackerEndWait mEnd;
};
