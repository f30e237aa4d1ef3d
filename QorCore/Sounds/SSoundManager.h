#pragma once
// The sound manager: owns the samples that play, services them once per tick
// and deletes those that are done. It plays through the host mixer, whose
// output it opens for its lifetime; deleting it silences the program (the
// shell does so on the way out of a failed process).
#include <cstdint>

#include "TList.h"

class SSample;

// final: the manager is deleted through its own class only.
class SSoundManager final {
public:
    SSoundManager();
    ~SSoundManager();
    SSoundManager(const SSoundManager &) = delete;
    SSoundManager &operator=(const SSoundManager &) = delete;

    // Initialises the sample on the driver and lists it (the manager owns it).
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
    // Nonzero while the output is open.
    virtual int32_t GetDriver();

    int32_t GetSampleCount() const { return mSamples.GetCount(); }

private:
    TList<SSample *> mSamples;
    int32_t mDriver = 0;
};
