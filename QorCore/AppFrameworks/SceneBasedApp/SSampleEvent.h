#pragma once
// The tag of a sound: the sample's id and group by which the sound API finds
// it, what it plays from (given back when the tag goes) and its completion
// event, posted when the tag is deleted with a sample that ended or was
// skipped, dropped when it was stopped or the sound manager shuts down.
// A tag made with one of the key constructors only serves lookups.
#include <cstdint>

#include "PMemory.h"
#include "SString.h"
#include "VMediaCallback.h"

class SEventManager;
class VEvent;
class VFile;

// What a tag's sample plays from.
enum : int32_t { kSoundFromMemory = 1, kSoundStreamedFile = 2, kSoundSmackerTrack = 3 };

class SSampleEvent : public VMediaCallback {
public:
    enum : int32_t { kTypeId = 0x2A4F2815 };

    // A lookup key by sample id.
    explicit SSampleEvent(int32_t sampleId);
    // A lookup key by group (callers pass id 0).
    SSampleEvent(int32_t sampleId, int32_t group);
    // The tag of a new sample, with a new unique id.
    SSampleEvent(int32_t kind, int32_t group, const SString &name, VFile *file, PMemHandle *handle,
                 SEventManager *events);
    ~SSampleEvent() override;

    int32_t TypeId() const override { return kTypeId; }
    int32_t Matches(const VMediaCallback &other) const override;
    // Also forgets the sample id: a stopped sample no longer answers to its
    // handle.
    void SetDeliverEvent(int32_t flag) override;

    // Takes event (or null), makes the sample of the kind, gives it this tag,
    // hands it to the application's sound manager and marks it to start at
    // the next service with the volume and loop count.
    void PlaySample(VEvent *event, int32_t reserved, int32_t volume, int32_t pan, int32_t loopCount);

    int32_t GetSampleId() const { return mSampleId; }
    int32_t GetGroup() const { return mGroup; }
    int32_t GetKind() const { return mKind; }

private:
    int32_t mKey;
    int32_t mDeliver;
    int32_t mSampleId;
    int32_t mGroup;
    int32_t mKind = 0;
    VFile *mFile = nullptr;
    PMemHandle *mHandle = nullptr;
    SString mName;
    VEvent *mEvent = nullptr;
    SEventManager *mEvents = nullptr;
    int32_t mGroupKey;
};
