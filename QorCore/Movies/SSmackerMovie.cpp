/*
 * Runs one Smacker player movie from opening to closing. Opening resets the state and gives an
 * off-screen movie its buffer, but the player learns its target only in the first PrepareFrame,
 * where the back buffer's address and stride are known. Once StartPlaying was called, each
 * PrepareFrame decodes a frame if one is due and merges the changed rectangles into the
 * compositor's mask; Draw then copies an off-screen movie through that mask. The end of the movie
 * and Stop merely set the finished flag, and Close releases what the movie holds.
 */
#include "SSmackerMovie.h"

#include <algorithm>
#include <cstdlib>

#include "PlatformServices.h"
#include "SPaletteTable.h"
#include "SPod.h"
#include "SSmackerSound.h"
#include "VFile.h"
#include "VMediaCallback.h"

namespace {
// Every sound track of the file.
constexpr uint32_t kAllTracks = 0xFE000;
}  // namespace

SSmackerMovie::SSmackerMovie(const SBitMask &compositorMask) : mOwnMask(new SBitMask(compositorMask)) {}

SSmackerMovie::~SSmackerMovie() {
    Close();
    delete mOwnMask;
}

void SSmackerMovie::OpenByName(const SString &path, SSoundManager *, uint32_t flags, int32_t offscreen,
                               uint32_t extra) {
    mFinished = 0;
    mPlaying = 0;
    mSetUpPending = 1;
    mEnd.Reset();
    // A scavenger must have been installed before this call, or ScavengeMemory raises an
    // assertion.
    ScavengeMemory(512000);
    mMovie = OpenSmackerFile(path.c_str(), flags | kAllTracks, extra);
    if (!mMovie) ShowAssertion(kAssertGeneral, "m_pMovie", "SSmackerMovie", 121);
    AfterOpen(offscreen);
}

void SSmackerMovie::OpenFromFile(VFile *file, SSoundManager *, uint32_t flags, int32_t offscreen, uint32_t extra) {
    mFinished = 0;
    mPlaying = 0;
    mSetUpPending = 1;
    mEnd.Reset();
    mFile = file;
    int fd = file ? static_cast<int>(file->GetNativeHandle()) : -1;
    // A null file or a negative handle leaves mMovie null, which the assertion below reports.
    mMovie = fd >= 0 ? OpenSmackerDescriptor(fd, flags | kAllTracks | SMACK_FILE_HANDLE, extra) : nullptr;
    if (!mMovie) ShowAssertion(kAssertGeneral, "m_pMovie", "SSmackerMovie", 158);
    AfterOpen(offscreen);
}

void SSmackerMovie::AfterOpen(int32_t offscreen) {
    mOffscreen = offscreen ? 1 : 0;
    if (!mOffscreen) return;
    // Rows rounded up to 4 bytes; the padding stays 0, so it is transparent.
    mRowStride = static_cast<int32_t>((mMovie->width + 3) & ~3u);
    // A movie 317 wide and 200 high gets a stride of 320 and 64000 bytes.
    int32_t bytes = mRowStride * static_cast<int32_t>(mMovie->height);
    mBufferHandle = PMemory::AllocHandle(std::max(bytes, 1), kPMemZeroFill);
    if (!mBufferHandle) ShowAssertion(kAssertMemory, "m_hBuffer", "SSmackerMovie", 140);
    mBuffer = static_cast<uint8_t *>(PMemory::Lock(mBufferHandle));
}

void SSmackerMovie::SetFrameRateOverride(int32_t value) { smack_set_pre_open_rate(value); }

void SSmackerMovie::Stop() {
    mPlaying = 0;
    mFinished = 1;
}

void SSmackerMovie::Pause() { mPaused = 1; }

void SSmackerMovie::Resume() {
    mPaused = 0;
    mStoppedAtFrame = 0;
}

void SSmackerMovie::GoToFrame(int32_t frame) {
    if (mMovie && frame >= 1) {
        smack_goto(mMovie, static_cast<uint32_t>(frame - 1));
        // Dropping the end wait lets a movie that had reached its last frame play on from the new
        // one instead of finishing.
        mEnd.Reset();
    }
}

// Kept zero-based to compare with the player's frame_num: 10 is stored as 9, while 0 or less gives
// -1, no stop frame.
void SSmackerMovie::SetStopFrame(int32_t frame) { mStopFrame = frame > 0 ? frame - 1 : -1; }

int32_t SSmackerMovie::GetCurrentFrame() const { return mMovie ? static_cast<int32_t>(mMovie->frame_num) + 1 : 0; }

void SSmackerMovie::ApplyPalette(SPaletteTable &table) const {
    if (!mMovie) return;
    for (int i = 0; i < 256; ++i) {
        const uint8_t *rgb = mMovie->palette + 3 * i;
        if (!rgb[0] && !rgb[1] && !rgb[2]) continue;
        if (i < table.GetFirst() || i >= table.GetFirst() + table.GetCount()) continue;
        table.SetEntry({rgb[0], rgb[1], rgb[2], static_cast<uint8_t>(i)});
    }
}

void SSmackerMovie::NotifyStopFrame() {
    if (mCallback) mCallback->OnCallback(0);
}

void SSmackerMovie::Close() {
    mPlaying = 0;
    SRect bounds;
    GetBounds(bounds);
    // Taken while the player movie is open, because its width and height come from there.
    // Afterwards GetBounds uses the size saved here, so MarkDirtyOnRemove still covers the right
    // area.
    m_LastDrawn = bounds;
    if (mMovie) smack_close(mMovie);
    mMovie = nullptr;
    if (mPod) mPod->Release();
    mPod = nullptr;
    mPodFile = nullptr;
    if (mBufferHandle) {
        PMemory::Unlock(mBufferHandle);
        PMemory::FreeHandle(mBufferHandle);
    }
    mBufferHandle = nullptr;
    mBuffer = nullptr;
    VMediaCallback *callback = mCallback;
    // Cleared before the delete, so GetCallback already answers null while the callback object is
    // destroyed.
    mCallback = nullptr;
    delete callback;
}

int32_t SSmackerMovie::GetWidth() { return mMovie ? static_cast<int32_t>(mMovie->width) : 0; }
int32_t SSmackerMovie::GetHeight() { return mMovie ? static_cast<int32_t>(mMovie->height) : 0; }

void SSmackerMovie::GetBounds(SRect &out) {
    if (mMovie) {
        out.Set(m_nX, m_nY, m_nX + GetWidth(), m_nY + GetHeight());
    } else {
        out.Set(m_nX, m_nY, m_nX + (m_LastDrawn.right - m_LastDrawn.left),
                m_nY + (m_LastDrawn.bottom - m_LastDrawn.top));
    }
}

int32_t SSmackerMovie::Equals(VDrawable &other) {
    auto *movie = dynamic_cast<SSmackerMovie *>(&other);
    if (!movie) return 0;
    // Without an open player movie only the object itself is equal; comparing the null pointers
    // would make all closed movies equal.
    return mMovie ? movie->mMovie == mMovie : movie == this;
}

void SSmackerMovie::MarkDirtyOnRemove(SBitMask &mask) {
    SRect bounds;
    GetBounds(bounds);
    mask.SetRect(bounds, 1);
    // The movie may have moved since it was last drawn, so its old place is marked as well.
    mask.SetRect(m_LastDrawn, 1);
}

void SSmackerMovie::ClearDirty(SBitMask &mask) {
    // A direct movie's pixels are already in the back buffer. An off-screen movie needs its cells
    // to stay dirty, since Draw copies only where the mask is set.
    if (mOffscreen) return;
    SRect bounds;
    GetBounds(bounds);
    mask.SetRect(bounds, 0);
    mask.SetRect(m_LastDrawn, 0);
}

void SSmackerMovie::MarkChangedRects(SBitMask &mask) {
    // Each call yields one changed rectangle until 0 tells that none is left. For an off-screen
    // movie at (100, 50), a rectangle at (8, 4) is marked at (108, 54).
    while (smack_to_buffer_rect(mMovie, 0)) {
        SRect r(mMovie->last_rect_x, mMovie->last_rect_y, mMovie->last_rect_x + mMovie->last_rect_w,
                mMovie->last_rect_y + mMovie->last_rect_h);
        // A direct movie's rectangles are in screen coordinates already.
        if (mOffscreen) r.Offset(m_nX, m_nY);
        mask.SetRect(r, 1);
    }
}

void SSmackerMovie::PrepareFrame(uint8_t *bits, int32_t stride, int32_t bufferHeight, const SRect &, SBitMask *mask) {
    mDrawn = 0;
    // The own mask holds the changes of this pass only.
    mOwnMask->Clear();
    if (!mMovie) return;
    if (mSetUpPending) {
        // A negative stride means a bottom-up back buffer. The order is remembered because Draw
        // has to find the rows of the own buffer by it.
        mBottomUp = stride < 0 ? 1 : 0;
        uint32_t flags = mBottomUp ? uint32_t(SMACK_BUFFER_BOTTOM_UP) : 0u;
        if (mOffscreen)
            smack_to_buffer(mMovie, 0, 0, static_cast<uint32_t>(mRowStride), mMovie->height, mBuffer, flags);
        else
            smack_to_buffer(mMovie, m_nX, m_nY, static_cast<uint32_t>(std::abs(stride)),
                            static_cast<uint32_t>(bufferHeight), bits, flags);
        MarkChangedRects(*mOwnMask);
        mSetUpPending = 0;
        mDrawn = 1;
    }
    auto *entry = dynamic_cast<SPodFile *>(mFile);
    if (mPlaying) {
        if (entry && !mPod && entry->GetPod()) {
            // The pod stays open while the movie plays from it.
            mPod = entry->GetPod();
            mPodFile = mPod->Acquire();
        } else if (mPodFile && mPodFile->Tell() != mPodPosition) {
            // Another reader moved the shared handle.
            mPodFile->Seek(mPodPosition, kVFileFromStart);
        }
        // The last frame is already decoded; the movie finishes when the end wait is over, and a
        // pause holds that off.
        if (mEnd.IsWaiting()) {
            if (!mPaused && mEnd.Over(mMovie)) {
                mEnd.Reset();
                mFinished = 1;
            }
        } else if (smack_wait(mMovie) == 0 && !mPaused) {
            // The player advances only in the last branch below, so at a stop frame or the last
            // frame frame_num stays on the picture shown.
            smack_do_frame(mMovie);
            MarkChangedRects(*mOwnMask);
            int32_t current = static_cast<int32_t>(mMovie->frame_num);
            // SetStopFrame(10) stops here when frame_num is 9, or at a later frame if a jump went
            // past it. The stop frame is then cleared, so that Resume does not stop at once again.
            if (mStopFrame >= 0 && current >= mStopFrame) {
                Pause();
                mStoppedAtFrame = 1;
                mStopFrame = -1;
                NotifyStopFrame();
            } else if (mMovie->frame_num + 1 >= mMovie->frames) {
                // Frames count from 0: of 100 frames, number 99 is the last and starts the wait.
                mEnd.Begin();
            } else {
                smack_next_frame(mMovie);
            }
            if (mask) mask->Merge(*mOwnMask, 1);
            mDrawn = 1;
        }
    }
    // Recorded after the decoding, so that the next pass can notice a moved handle and seek back
    // before the player reads.
    if (mPodFile) mPodPosition = mPodFile->Tell();
}

void SSmackerMovie::Draw(uint8_t *bits, int32_t stride, int32_t bufferHeight, int32_t, int32_t, const SRect &clip,
                         SBitMask *mask) {
    if (!mOffscreen || !mBuffer || !mMovie) {
        mDrawn = 0;
        return;
    }
    const int32_t h = static_cast<int32_t>(mMovie->height);
    const int32_t s = mRowStride;
    const int32_t absStride = std::abs(stride);
    // The edges are inclusive: at x 100 with a stride of 320, the right edge is 419.
    SRect cut(m_nX, m_nY, m_nX + s - 1, m_nY + h - 1);
    SRect limit = clip;
    // With a mask, its bounds replace the clip.
    if (mask) mask->GetBounds(limit);
    if (!cut.Intersects(limit)) {
        mDrawn = 0;
        return;
    }
    cut.Intersect(limit);
    if (cut.IsEmpty()) {
        mDrawn = 0;
        return;
    }
    // Never outside the back buffer, whatever the mask's bounds.
    cut.Intersect(SRect(0, 0, absStride - 1, bufferHeight - 1));
    if (cut.left > cut.right || cut.top > cut.bottom) {
        mDrawn = 0;
        return;
    }
    bool bandClear = false;
    int32_t rows = 0;
    for (int32_t row = cut.top; row <= cut.bottom && rows < h; ++row, ++rows) {
        // Rows are tested in bands of 32: starting at row 40, the mask is asked at 40, 64, 96 and
        // so on.
        if (mask && (row == cut.top || row % 32 == 0)) bandClear = mask->IsRowClear(row) != 0;
        if (bandClear) continue;
        // In a bottom-up buffer of 480 rows, row 0 lies at 479 strides from the start.
        uint8_t *dst = stride > 0 ? bits + static_cast<ptrdiff_t>(row) * stride
                                  : bits + static_cast<ptrdiff_t>(bufferHeight - 1 - row) * absStride;
        int32_t movieRow = row - m_nY;
        const uint8_t *src = mBuffer + static_cast<ptrdiff_t>(mBottomUp ? h - 1 - movieRow : movieRow) * s;
        int32_t x = cut.left;
        while (x < absStride && x <= cut.right) {
            int32_t state = 1, run = cut.right + 1 - x;
            if (mask) {
                // The run is counted from the start of the 32-pixel cell holding x, so the part
                // before x comes off: at x 40, an answer of 64 leaves 56 pixels, up to 96.
                run = mask->RunAt(x, row, state) - x % 32;
                // Such a run would not move x forward, and the loop would not end.
                if (run <= 0) {
                    DebugTrace("*** Error in render xpbuffer!\n");
                    break;
                }
            }
            if (state) {
                int32_t end = std::min({x + run, cut.right + 1, absStride});
                for (int32_t c = x; c < end; ++c) {
                    uint8_t v = src[c - m_nX];
                    if (v) dst[c] = v;
                }
            }
            x += run;
        }
    }
    mDrawn = 0;
}
