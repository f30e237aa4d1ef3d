#pragma once
// The callback object of a movie: it makes and opens the movie, carries the
// movie's id for lookups, its completion and stop-frame events, and the file
// it plays from. The movie owns it; when the movie is deleted this object
// gives the file back, posts or drops the completion event and takes the
// movie out of the compositor.
#include <cstdint>

#include "SString.h"
#include "VMediaCallback.h"

class SCompositor;
class SEventManager;
class SPaletteTable;
class SSmackerMovie;
class SSoundManager;
class VEvent;
class VFile;

class SSmackerMovieParasite : public VMediaCallback {
public:
    enum : int32_t { kTypeId = 0x2A4F2816 };

    // A lookup key by movie id.
    explicit SSmackerMovieParasite(int32_t movieId);
    // Makes the movie and opens it from file (a pod entry) or by name.
    SSmackerMovieParasite(const SString &name, SEventManager *events, SCompositor *compositor, SPaletteTable *palette,
                          SSoundManager *sound, uint32_t openFlags, int32_t offscreen, uint32_t extraBuffer,
                          VFile *file, int32_t preOpen);
    ~SSmackerMovieParasite() override;

    int32_t TypeId() const override { return kTypeId; }
    int32_t Matches(const VMediaCallback &other) const override;
    void SetDeliverEvent(int32_t flag) override { mDeliver = flag == 1 ? 1 : 0; }
    // 0: the movie reached its stop frame.
    void OnCallback(int32_t flag) override;

    // Places the movie, applies its palette, adds it to the compositor and
    // the movie manager, keeps a clone of event and starts it.
    void Start(const VEvent &event, int32_t x, int32_t y, int32_t depth, int32_t scale);
    // Keeps event (owned, or null) for the stop frame (1-based).
    void SetStopFrame(int32_t frame, VEvent *event);
    void DeliverStopEvent();
    int32_t GetCurrentFrame() const;

    int32_t GetMovieId() const { return mMovieId; }
    SSmackerMovie *GetMovie() const { return mMovie; }

private:
    int32_t mMovieId;
    int32_t mKey;
    int32_t mDeliver;
    int32_t mGroupKey = 0;
    int32_t mGroup = 0;
    SSmackerMovie *mMovie = nullptr;
    SString mName;
    VFile *mFile = nullptr;
    SEventManager *mEvents = nullptr;
    VEvent *mEvent = nullptr;
    VEvent *mStopEvent = nullptr;
    SCompositor *mCompositor = nullptr;
    SPaletteTable *mPalette = nullptr;
};
