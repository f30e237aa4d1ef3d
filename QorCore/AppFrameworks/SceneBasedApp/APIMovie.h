#pragma once
// The game's movie handle and the movie defaults. A handle names its movie
// and where it plays; Open makes the movie ahead of time, Play starts it
// (the movie manager and the movie own it from then on) with an optional
// completion event, and every later call finds the movie by id through the
// movie manager. Skip posts the completion event, Stop drops it. Integer
// parameters take 0x7FFFFFFE for "not given".
#include <cstdint>

#include "SString.h"

class SSmackerMovieParasite;
class VEvent;
class VFile;

class APIMovie {
public:
    static constexpr int32_t kNotGiven = 0x7FFFFFFE;

    APIMovie();
    // Stops the movie (dropping its event); a movie made but never started
    // is closed and deleted, its file given back.
    ~APIMovie();
    APIMovie(const APIMovie &) = delete;
    APIMovie &operator=(const APIMovie &) = delete;

    // A file that cannot be found shows the resource manager's alert, then
    // stops the program ("File not found:").
    void Set(const SString &name, int32_t depth = kNotGiven, int32_t scale = kNotGiven, int32_t x = kNotGiven,
             int32_t y = kNotGiven, int32_t openFlags = kNotGiven, int32_t offscreen = kNotGiven,
             int32_t extraBuffer = kNotGiven, int32_t preOpen = -1);
    void CreateObject();
    void Open();
    void Play(const VEvent &event, int32_t depth = kNotGiven, int32_t scale = kNotGiven, int32_t x = kNotGiven,
              int32_t y = kNotGiven);
    void PlayWithOpenFlag(const VEvent &event, int32_t depth, int32_t scale, int32_t x, int32_t y, int32_t preload);
    void GoToFrame(int32_t frame);
    void Pause();
    void Resume();
    void Skip();
    void Stop();
    // The movie pauses once the frame (1-based) is shown and posts a clone
    // of event (none for gNoneEvent); kept until the movie plays.
    void StopAtFrame(int32_t frame, const VEvent &event);
    void ApplyStopFrame();
    int32_t IsStoppedAtFrame();
    // 1 from the movie's end or stop until the next service deletes it.
    int32_t IsFinished();
    // 1-based; 0 when the movie is not found.
    int32_t GetCurrentFrame();

    const SString &GetName() const { return mName; }
    int32_t GetOpenFlags() const { return mOpenFlags; }
    int32_t GetMovieId() const { return mMovieId; }
    int32_t IsPlaying() const { return mPlaying; }
    // 1 when the movie lies in a pod (it is opened from the entry).
    int32_t HoldsFile() const { return mFileKept; }
    SSmackerMovieParasite *GetObject() const { return mObject; }

private:
    VFile *FindMovieFile();

    int32_t mPlaying = 0;
    int32_t mPendingStopFrame = -1;
    VEvent *mPendingStopEvent = nullptr;
    SString mName;
    SSmackerMovieParasite *mObject = nullptr;
    int32_t mScale = kNotGiven;
    int32_t mX = kNotGiven;
    int32_t mY = kNotGiven;
    int32_t mDepth = kNotGiven;
    int32_t mPreOpen = -1;
    int32_t mExtraBuffer = -1;
    int32_t mOpenFlags = 0;
    int32_t mOffscreen = 0;
    int32_t mFileKept = 0;
    VFile *mFile = nullptr;
    int32_t mMovieId = 0;
    SString mEntryName;  // the name looked up (with its extension)
};

class APIMovies {
public:
    // The preload switch: Play opens movies with the whole file read first.
    static void SetDefaultOpenFlag(int32_t value) { sPreload = value; }
    static int32_t GetDefaultOpenFlag() { return sPreload; }
    static void SetDefaultFlags(int32_t value) { sFlags = value; }
    static int32_t GetDefaultFlags() { return sFlags; }
    // Every movie stops and drops its completion event.
    static void StopAll();

private:
    static int32_t sPreload;
    static int32_t sFlags;
};
