#pragma once
// The movie manager: the list of movies that play, in the order they
// started. It answers the movie API's queries by a lookup key, acts on the
// matching movies, and once per dispatch pass removes and deletes the movies
// that finished or were stopped (deleting a movie deletes its callback
// object, which takes it out of the compositor and posts or drops its
// completion event).
#include <cstdint>

#include "TList.h"

class SSmackerMovie;
class VMediaCallback;

class SMovieManager {
public:
    // Operations of ForEachMatching.
    enum : int32_t { kPause = 1, kResume = 2, kGoToFrame = 3, kCountPaused = 4, kCountStoppedAtFrame = 5,
                     kCountFinished = 6 };

    SMovieManager() = default;
    // Deletes every movie still listed.
    virtual ~SMovieManager();
    SMovieManager(const SMovieManager &) = delete;
    SMovieManager &operator=(const SMovieManager &) = delete;

    // 1 while a movie is listed (the shell's movie-priority mode reads it).
    virtual int32_t HasMovies();
    // Once per dispatch pass: removes and deletes the movies that finished.
    virtual void Service();

    void AddMovie(SSmackerMovie *movie);
    // Unlinks the listed movie equal to the given one (none stops the
    // program, "pCurr") and deletes the given movie.
    void RemoveMovie(SSmackerMovie *movie);
    SSmackerMovie *FindMovie(const VMediaCallback &key);
    // Each movie with a callback object (matching the key): its event is
    // posted at its deletion when deliver is 1, dropped otherwise; it stops.
    void StopAll(int32_t deliver);
    void StopMatching(const VMediaCallback &key, int32_t deliver);
    // 1 to 3 act on every matching movie and count them; 4 to 6 count the
    // matching movies that are paused, stopped at their stop frame, finished.
    int32_t ForEachMatching(int32_t operation, const VMediaCallback &key, int32_t value);
    void Pause(const VMediaCallback &key) { ForEachMatching(kPause, key, 0); }
    void Resume(const VMediaCallback &key) { ForEachMatching(kResume, key, 0); }
    void GoToFrame(const VMediaCallback &key, int32_t frame) { ForEachMatching(kGoToFrame, key, frame); }
    int32_t IsStoppedAtFrame(const VMediaCallback &key) { return ForEachMatching(kCountStoppedAtFrame, key, 0) > 0; }
    int32_t IsFinished(const VMediaCallback &key) { return ForEachMatching(kCountFinished, key, 0) > 0; }

    int32_t GetMovieCount() const { return mMovies.GetCount(); }

private:
    TList<SSmackerMovie *> mMovies;
};

// The application's movie manager (null while none exists).
SMovieManager *GetAppMovieManager();
void SetAppMovieManager(SMovieManager *manager);
