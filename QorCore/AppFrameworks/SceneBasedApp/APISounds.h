#pragma once
// The game's sound handle. A handle names its sound, starts one sample at a
// time (starting another stops the one before) with an optional completion
// event, and later finds that sample through the sound manager by id to ask
// whether it is done, pause it, skip it (its event is posted) or stop it (its
// event is dropped). Samples belong to groups that are paused, resumed and
// killed together. Integer parameters take 0x7FFFFFFE for "not given".
#include <cstdint>

#include "PMemory.h"
#include "SString.h"

class VEvent;
class VFile;

class APISounds {
public:
    static constexpr int32_t kNotGiven = 0x7FFFFFFE;

    APISounds();
    ~APISounds();
    APISounds(const APISounds &) = delete;
    APISounds &operator=(const APISounds &) = delete;

    void SetName(const SString &name) { mName = name; }
    const SString &GetName() const { return mName; }
    // Appends extension unless the name's fourth character from the end is
    // a dot.
    void AddDefaultExtension(const char *extension);
    // Holds the sound's asset ahead of time (".aif" added by the rule).
    void LoadResource();
    // The named file with extension added by the rule; a missing one shows
    // the resource manager's alert, then stops the program ("File not found:").
    VFile *OpenFile(const char *extension);
    // The full path of that file (a pod entry answers "VFile").
    SString ResolveFileName(const char *extension);

    // An AIFF sample from the resources.
    void Play(const VEvent &event, int32_t reserved = kNotGiven, int32_t volume = kNotGiven,
              int32_t loopCount = kNotGiven, int32_t group = kNotGiven);
    void PlayWithoutEvent(int32_t reserved = kNotGiven, int32_t volume = kNotGiven, int32_t loopCount = kNotGiven,
                          int32_t group = kNotGiven);
    // The sound track of a Smacker file (a loose file).
    void Stream(const VEvent &event, int32_t reserved = kNotGiven, int32_t volume = kNotGiven,
                int32_t loopCount = kNotGiven, int32_t group = kNotGiven);
    void StreamWithoutEvent(int32_t reserved = kNotGiven, int32_t volume = kNotGiven, int32_t loopCount = kNotGiven,
                            int32_t group = kNotGiven);
    // Plays the handle's kind with event (null: none).
    void StartPlayback(const VEvent *event, int32_t reserved, int32_t volume, int32_t loopCount, int32_t group);

    void Skip();
    void Stop();
    void SetVolume(int32_t volume);
    int32_t IsDone();

    int32_t GetKind() const { return mKind; }
    int32_t GetSampleId() const { return mSampleId; }
    PMemHandle *GetResourceHandle() const { return mSoundResourceHandle; }

    static void PauseGroup(int32_t group);
    static void ResumeGroup(int32_t group);
    static void KillGroup(int32_t group);
    static void SetDefaultReserved(int32_t value) { sReserved = value; }
    static int32_t GetDefaultReserved() { return sReserved; }
    static void SetDefaultVolume(int32_t value) { sVolume = value; }
    static int32_t GetDefaultVolume() { return sVolume; }
    static void SetDefaultLoopCount(int32_t value) { sLoopCount = value; }
    static int32_t GetDefaultLoopCount() { return sLoopCount; }
    static void SetDefaultGroup(int32_t value) { sGroup = value; }
    static int32_t GetDefaultGroup() { return sGroup; }

private:
    void StopWith(int32_t deliver);

    SString mName;
    int32_t mKind = 0;
    PMemHandle *mSoundResourceHandle = nullptr;
    int32_t mSampleId = 0;

    static int32_t sReserved, sVolume, sLoopCount, sGroup;
};

// Appends extension to name unless its fourth character from the end is a
// dot (the rule of sounds and movies).
SString WithDefaultExtension(const SString &name, const char *extension);
