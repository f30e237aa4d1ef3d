#pragma once
// The sound manager: owns the samples that play, services them once per tick
// and deletes those that are done. It plays through the host mixer, whose
// output it opens for its lifetime on the best mono format the device
// offers, and hands the Smacker player QorCore's sink, so that sound tracks
// and movies play through the same mixer. Deleting it silences the program
// (the shell does so on the way out of a failed process).
#include <cstdint>
#include <memory>
#include <vector>

#include "TList.h"

class SSample;
class SSoundDriver;
class VMediaCallback;

// final: the manager is deleted through its own class only.
class SSoundManager final {
public:
    // No device: fatal box 105. An output that cannot be opened: fatal box
    // 106 with the host's reason. HOST_AUDIO=none is the user's choice of
    // silence: the game runs, its samples run their course unheard.
    SSoundManager();
    // Sets the shutting-down flag (completion events are dropped from here
    // on), deletes every sample and closes the output.
    ~SSoundManager();
    SSoundManager(const SSoundManager &) = delete;
    SSoundManager &operator=(const SSoundManager &) = delete;

    // Lists the sample (the manager owns it) and initialises it on the driver.
    virtual void AddSample(SSample *sample);
    // Releases, unlinks and deletes a listed sample.
    virtual void RemoveSample(SSample *sample);
    virtual void PauseAll();
    virtual void DeleteAll();
    virtual void ReleaseAll();
    virtual void ResumeAll();
    // Volumes on the sound library's scale 0..127.
    virtual void SetMasterVolume(int32_t value);
    virtual int32_t GetMasterVolume();
    virtual int32_t GetActiveCount();
    // Services every sample in list order and deletes the ones done.
    virtual void Service();
    virtual SSoundDriver *GetDriver();

    // The first listed sample whose tag matches the key, or null.
    SSample *FindSample(const VMediaCallback &key);
    // Each answers how many samples it acted on. Pause: matching samples that
    // play; resume: matching samples that are paused (counted, so two pauses
    // need two resumes); stop: every matching sample, its event posted when
    // deliver is 1 and dropped otherwise; the next Service deletes them.
    int32_t PauseMatching(const VMediaCallback &key);
    int32_t ResumeMatching(const VMediaCallback &key);
    int32_t StopMatching(const VMediaCallback &key, int32_t deliver);

    int32_t GetSampleCount() const { return mSamples.GetCount(); }
    const TList<SSample *> &GetSamples() const { return mSamples; }

private:
    // Silent output: mixes the voices up to the clock into nowhere.
    void RenderSilently();

    TList<SSample *> mSamples;
    SSoundDriver *mDriver = nullptr;
    int32_t mOutputOpen = 0;
    uint64_t mRenderedMs = 0;
    std::vector<int16_t> mScratch;
};

// 1 from the moment a sound manager starts shutting down until the next one
// is made: completion events of samples are dropped, not posted.
int32_t IsSoundShuttingDown();

// The application's sound manager (null while none exists).
SSoundManager *GetAppSoundManager();
void SetAppSoundManager(SSoundManager *manager);
