/*
 * Starts sounds and ties each one to its identity and completion event. PlaySample builds the
 * sample that fits the kind, attaches this object as its tag and hands the sample to the sound
 * manager. From then on the tag lives as long as the sample, and its destructor gives back the
 * source and settles the event.
 */
#include "SSampleEvent.h"

#include "PlatformServices.h"
#include "Random.h"
#include "SEvent.h"
#include "SEventManager.h"
#include "SFileSample.h"
#include "SMemHandleSample.h"
#include "SResourceManager.h"
#include "SSmackerSample.h"
#include "SSoundManager.h"

SSampleEvent::SSampleEvent(int32_t sampleId) : mKey(1), mDeliver(0), mSampleId(sampleId), mGroup(0), mGroupKey(0) {}

SSampleEvent::SSampleEvent(int32_t sampleId, int32_t group)
    : mKey(1), mDeliver(0), mSampleId(sampleId), mGroup(group), mGroupKey(1) {}

SSampleEvent::SSampleEvent(int32_t kind, int32_t group, const SString &name, VFile *file, PMemHandle *handle,
                           SEventManager *events)
    : mKey(0),
      mDeliver(1),
      mSampleId(NextObjectId()),
      mGroup(group),
      mKind(kind),
      mFile(file),
      mHandle(handle),
      mName(name),
      mEvents(events),
      mGroupKey(0) {}

SSampleEvent::~SSampleEvent() {
    // A lookup key owns neither source nor event, so it leaves nothing to give back.
    if (mKey) return;
    if (gResourceManager) {
        if (mKind == kSoundFromMemory) gResourceManager->ReleaseAsset(mHandle);
        if (mKind == kSoundStreamedFile) gResourceManager->ReleaseFile(mFile);
    }
    if (mEvent && mDeliver && !IsSoundShuttingDown() && mEvents) {
        DebugTrace("!Dispatching sample event\n");
        mEvents->Post(mEvent);
    } else {
        DebugTrace("!Discarding sample event\n");
        delete mEvent;
    }
    mEvent = nullptr;
}

int32_t SSampleEvent::Matches(const VMediaCallback &other) const {
    if (other.TypeId() != kTypeId) return 0;
    const auto &o = static_cast<const SSampleEvent &>(other);
    // One group key on either side is enough to compare groups: a key for group 3 matches a tag of
    // group 3 whatever its sample id.
    if (mGroupKey || o.mGroupKey) return mGroup == o.mGroup ? 1 : 0;
    return mSampleId == o.mSampleId ? 1 : 0;
}

void SSampleEvent::SetDeliverEvent(int32_t flag) {
    mDeliver = flag == 1 ? 1 : 0;
    mSampleId = 0;
}

void SSampleEvent::PlaySample(VEvent *event, int32_t, int32_t volume, int32_t, int32_t loopCount) {
    // An event left from an earlier call is dropped unposted.
    delete mEvent;
    mEvent = event;
    SSample *sample = nullptr;
    switch (mKind) {
    case kSoundFromMemory: sample = new SMemHandleSample(mHandle); break;
    case kSoundStreamedFile: sample = new SFileSample(mFile); break;
    default: sample = new SSmackerSample(mName); break;
    }
    // The sample owns this tag from here on. Deleting the sample below therefore deletes this
    // object too, so no member may be touched afterwards.
    sample->SetTag(this);
    SSoundManager *manager = GetAppSoundManager();
    if (!manager) {
        // Nothing plays without a sound manager: the tag goes with its sample.
        delete sample;
        return;
    }
    manager->AddSample(sample);
    sample->SetStartPending(1);
    sample->SetVolume(volume);
    sample->SetLoopCount(loopCount);
}
