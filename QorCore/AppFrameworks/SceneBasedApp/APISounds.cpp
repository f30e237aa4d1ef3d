/*
 * Starts samples and later reaches them through the sound manager. The play and stream calls
 * choose a kind and share StartPlayback, which stops the handle's previous sample, fills in
 * defaults, finds the file or asset and gives it to a new tag with a clone of the event. The
 * handle then keeps the sample's id, and controls look the sample up afresh on each call.
 */
#include "APISounds.h"

#include "PlatformServices.h"
#include "SEvent.h"
#include "SEventManager.h"
#include "SResourceManager.h"
#include "SSample.h"
#include "SSampleEvent.h"
#include "SSoundManager.h"

int32_t APISounds::sReserved = 0;
int32_t APISounds::sVolume = 0;
int32_t APISounds::sLoopCount = 0;
int32_t APISounds::sGroup = 0;

SString WithDefaultExtension(const SString &name, const char *extension) {
    int32_t n = name.GetLength();
    // "rain" becomes "rain.aif", while "a.aif" stays as it is. A longer extension is not
    // recognised: "a.aiff" becomes "a.aiff.aif". Applying the rule twice is harmless for
    // four-character extensions, which StartPlayback relies on when it resolves the name and then
    // loads it.
    if (n >= 4 && name.GetAt(n - 4) == '.') return name;
    return ConcatText(name, extension);
}

APISounds::APISounds() = default;

APISounds::~APISounds() { Stop(); }

void APISounds::AddDefaultExtension(const char *extension) { mName = WithDefaultExtension(mName, extension); }

void APISounds::LoadResource() {
    AddDefaultExtension(".aif");
    mKind = kSoundFromMemory;
    // An asset already held is kept, so repeated calls do not take it twice.
    if (mSoundResourceHandle) return;
    if (gResourceManager) mSoundResourceHandle = gResourceManager->FindAsset(mName);
    if (!mSoundResourceHandle) ShowAssertion(kAssertGeneral, "mSoundResourceHandle", "APISounds", 106);
}

VFile *APISounds::OpenFile(const char *extension) {
    AddDefaultExtension(extension);
    VFile *file = gResourceManager ? gResourceManager->FindFile(mName) : nullptr;
    if (!file) ShowFatalError(0, ConcatText(SString("File not found:"), mName.c_str()).c_str());
    return file;
}

SString APISounds::ResolveFileName(const char *extension) {
    VFile *file = OpenFile(extension);
    // The path is copied out before the file is given back.
    SString path = file->GetPath();
    gResourceManager->ReleaseFile(file);
    return path;
}

void APISounds::Play(const VEvent &event, int32_t reserved, int32_t volume, int32_t loopCount, int32_t group) {
    mKind = kSoundFromMemory;
    DebugTrace("Starting sound: %s\n", mName.c_str());
    StartPlayback(&event, reserved, volume, loopCount, group);
}

void APISounds::PlayWithoutEvent(int32_t reserved, int32_t volume, int32_t loopCount, int32_t group) {
    mKind = kSoundFromMemory;
    StartPlayback(nullptr, reserved, volume, loopCount, group);
}

void APISounds::Stream(const VEvent &event, int32_t reserved, int32_t volume, int32_t loopCount, int32_t group) {
    mKind = kSoundSmackerTrack;
    DebugTrace("Streaming smacker: %s\n", mName.c_str());
    StartPlayback(&event, reserved, volume, loopCount, group);
}

void APISounds::StreamWithoutEvent(int32_t reserved, int32_t volume, int32_t loopCount, int32_t group) {
    mKind = kSoundSmackerTrack;
    StartPlayback(nullptr, reserved, volume, loopCount, group);
}

void APISounds::StartPlayback(const VEvent *event, int32_t reserved, int32_t volume, int32_t loopCount,
                              int32_t group) {
    int32_t kind = mKind;
    // Stop also releases an asset held ahead by LoadResource, so the memory branch below has to
    // load it again.
    Stop();
    mKind = kind;
    if (reserved == kNotGiven) reserved = sReserved;
    if (volume == kNotGiven) volume = sVolume;
    if (loopCount == kNotGiven) loopCount = sLoopCount;
    if (group == kNotGiven) group = sGroup;
    SEventManager *events = GetAppEventManager();
    SSampleEvent *tag = nullptr;
    if (mKind == kSoundFromMemory) {
        SString path = ResolveFileName(".aif");
        LoadResource();
        tag = new SSampleEvent(kSoundFromMemory, group, path, nullptr, mSoundResourceHandle, events);
        mSoundResourceHandle = nullptr;  // the tag holds the asset now
    } else if (mKind == kSoundStreamedFile) {
        VFile *file = OpenFile(".aif");
        // Here the file stays open and goes to the tag, unlike in the other branches, which need
        // only its path.
        tag = new SSampleEvent(kSoundStreamedFile, group, file->GetPath(), file, nullptr, events);
    } else {
        SString path = ResolveFileName(".smk");
        tag = new SSampleEvent(kSoundSmackerTrack, group, path, nullptr, nullptr, events);
    }
    // The id is read before the sample starts; after PlaySample the tag is not touched again.
    mSampleId = tag->GetSampleId();
    // The caller keeps its own event; a null or none event leads to a sample without one.
    VEvent *clone = event && !IsNoneEvent(*event) ? event->Clone() : nullptr;
    tag->PlaySample(clone, reserved, volume, 50, loopCount);
}

void APISounds::StopWith(int32_t deliver) {
    SSoundManager *manager = GetAppSoundManager();
    if (manager) {
        SSampleEvent key(mSampleId);
        // An id of 0 means that nothing was started. The group calls below put 0 in their keys as
        // well, so it must not be used to search for a single sample.
        if (mSampleId) manager->StopMatching(key, deliver);
    }
    // Only an asset that no tag has taken is still held here, since StartPlayback clears the
    // pointer when it hands one over.
    if (mSoundResourceHandle && gResourceManager) gResourceManager->ReleaseAsset(mSoundResourceHandle);
    mSoundResourceHandle = nullptr;
}

void APISounds::Skip() { StopWith(1); }
void APISounds::Stop() { StopWith(0); }

void APISounds::SetVolume(int32_t volume) {
    SSoundManager *manager = GetAppSoundManager();
    if (!manager || !mSampleId) return;
    SSample *s = manager->FindSample(SSampleEvent(mSampleId));
    // The volume is applied to a playing or paused sample only and is not remembered for the next
    // start.
    if (s && (s->GetState() == kSamplePlaying || s->GetState() == kSamplePaused)) s->SetVolume(volume);
}

int32_t APISounds::IsDone() {
    SSoundManager *manager = GetAppSoundManager();
    // A handle that never started a sample counts as done, as does one whose sample is gone, so
    // waiting for 1 ends in these cases too.
    if (!manager || !mSampleId) return 1;
    SSample *s = manager->FindSample(SSampleEvent(mSampleId));
    return !s || s->GetState() == kSampleDone ? 1 : 0;
}

// The key carries a group and no id, so samples started by other handles are reached as well.
void APISounds::PauseGroup(int32_t group) {
    if (SSoundManager *m = GetAppSoundManager()) m->PauseMatching(SSampleEvent(0, group));
}

void APISounds::ResumeGroup(int32_t group) {
    if (SSoundManager *m = GetAppSoundManager()) m->ResumeMatching(SSampleEvent(0, group));
}

void APISounds::KillGroup(int32_t group) {
    if (SSoundManager *m = GetAppSoundManager()) m->StopMatching(SSampleEvent(0, group), 0);
}
