/*
 * Connects game code to cel animations through handles that outlast the animation objects they
 * control. Settings pass through three levels: a value given in the call, the one stored in the
 * handle, then the shared defaults. Load and Start create the object when there is none, while the
 * other controls leave a missing object missing. A new object joins the application's animation
 * list if there is one, and the handle keeps a plain pointer that Release or Detach clears.
 * Queries on a handle without an object therefore answer fixed values.
 */
#include "APIAnimation.h"

#include "PlatformServices.h"
#include "SAnimation.h"
#include "SEvent.h"
#include "SEventManager.h"
#include "SHotspots.h"
#include "SPaletteManager.h"
#include "SResourceManager.h"

namespace {

// One set shared by all handles. A change reaches a handle only where a setting is still to be
// resolved, not where a value is already stored.
struct AnimationDefaults {
    int32_t depth = 0;
    int32_t playCount = 1;
    int32_t mode = 0;
    int32_t scale = 100;
    int32_t group = 0;
    float fps = 10.0f;
    int32_t moveDuration = 0;
    int32_t autoRelease = 0;
};
AnimationDefaults sDefaults;

// The caller's event is only a reference, so the animation gets a copy of its own, or null when
// nothing is to be signalled.
VEvent *CloneUnlessNone(const VEvent &event) { return IsNoneEvent(event) ? nullptr : event.Clone(); }
}  // namespace

// ---- defaults and groups ---------------------------------------------------------------

void APIAnimations::SetDefaultDepth(int32_t depth) { sDefaults.depth = depth; }
// A default of 0 means endless play, because Start converts 0 after it has taken the default.
void APIAnimations::SetDefaultPlayCount(int32_t count) { sDefaults.playCount = count; }
void APIAnimations::SetDefaultMode(int32_t mode) { sDefaults.mode = mode; }
void APIAnimations::SetDefaultScale(int32_t scale) { sDefaults.scale = scale; }
void APIAnimations::SetDefaultGroup(int32_t group) { sDefaults.group = group; }
void APIAnimations::SetDefaultFps(float fps) { sDefaults.fps = fps; }
void APIAnimations::SetDefaultMoveDuration(int32_t ms) { sDefaults.moveDuration = ms; }
void APIAnimations::SetDefaultAutoRelease(int32_t flag) { sDefaults.autoRelease = flag; }
int32_t APIAnimations::GetDefaultDepth() { return sDefaults.depth; }
int32_t APIAnimations::GetDefaultPlayCount() { return sDefaults.playCount; }
int32_t APIAnimations::GetDefaultMode() { return sDefaults.mode; }
int32_t APIAnimations::GetDefaultScale() { return sDefaults.scale; }
int32_t APIAnimations::GetDefaultGroup() { return sDefaults.group; }
float APIAnimations::GetDefaultFps() { return sDefaults.fps; }
int32_t APIAnimations::GetDefaultMoveDuration() { return sDefaults.moveDuration; }
int32_t APIAnimations::GetDefaultAutoRelease() { return sDefaults.autoRelease; }

// Does nothing while the application has no animation list. The mode numbers used by the callers
// below are those of GroupControl.
static void Group(int32_t group, int32_t mode) {
    if (SAnimationList *list = GetAppAnimationList()) list->GroupControl(group, mode);
}
void APIAnimations::PauseGroup(int32_t group) { Group(group, 0); }
void APIAnimations::ResumeGroup(int32_t group) { Group(group, 1); }
void APIAnimations::HideGroup(int32_t group) { Group(group, 2); }
void APIAnimations::ShowGroup(int32_t group) { Group(group, 3); }
void APIAnimations::KillGroup(int32_t group) { Group(group, 5); }

// ---- the handle ---------------------------------------------------------------------------

APIAnimation::APIAnimation() { Reset(); }

// The object was created with a pointer to this handle, so the handle lets go of it before
// disappearing.
APIAnimation::~APIAnimation() { Release(); }

// Clears the pointer without releasing the object, so a handle that holds one must call Release
// first, as Set does.
void APIAnimation::Reset() {
    m_sName = "";
    m_nFirst = m_nLast = m_nDepth = m_nMode = m_nScale = m_nX = m_nY = m_nGroup = kNotGiven;
    m_fFps = -1.0f;
    // Differs from the shared default of 0: a handle that was never Set creates its object with 1,
    // while Set without this argument takes the default.
    m_bAutoRelease = 1;
    m_pObject = nullptr;
}

// Drops the current object and resolves the defaults at once, so later changes to them do not
// affect this handle. With only a name and untouched defaults it stores depth 0, first frame 1,
// scale 100 and 10 fps.
void APIAnimation::Set(const SString &name, int32_t depth, int32_t first, int32_t last, int32_t mode, int32_t scale,
                       int32_t x, int32_t y, int32_t group, float fps, int32_t autoRelease) {
    Release();
    Reset();
    m_sName = name;
    m_nDepth = depth == kNotGiven ? sDefaults.depth : depth;
    m_nFirst = first == kNotGiven ? 1 : first;
    // May stay "not given": the last frame is learned from the object in Load or Start.
    m_nLast = last;
    m_nMode = mode == kNotGiven ? sDefaults.mode : mode;
    m_nScale = scale == kNotGiven ? sDefaults.scale : scale;
    m_nX = x == kNotGiven ? 0 : x;
    m_nY = y == kNotGiven ? 0 : y;
    m_nGroup = group == kNotGiven ? sDefaults.group : group;
    m_fFps = fps == -1.0f ? sDefaults.fps : fps;
    m_bAutoRelease = autoRelease == kNotGiven ? sDefaults.autoRelease : autoRelease;
}

// Expects m_pObject to be null, since the old pointer would be overwritten without a release; Load
// and Start check this. The object is only made here, and its frames are requested by Load or
// Play.
void APIAnimation::CreateObject() {
    SPaletteManager *palettes = GetAppPaletteManager();
    m_pObject = new SAnimationCels(m_sName, m_nFirst == kNotGiven ? 1 : m_nFirst, m_nLast, GetAppEventManager(), this,
                                   gResourceManager, palettes ? &palettes->GetCurrentTable() : nullptr,
                                   m_bAutoRelease);
    if (SAnimationList *list = GetAppAnimationList()) list->Add(m_pObject);
}

void APIAnimation::Load() {
    if (!m_pObject) CreateObject();
    m_pObject->Load();
    // Replaces the requested last frame by the one loaded, which a later Start without a last
    // frame then plays to.
    m_nLast = m_pObject->GetLoadedLast();
    DebugTrace("Loading animation: %s  frames: %ld-%ld\n", m_sName.c_str(), static_cast<long>(m_nFirst),
               static_cast<long>(m_nLast));
}

int32_t APIAnimation::Release() {
    if (!m_pObject) return 0;
    // The local copy keeps the object reachable even if m_pObject is cleared through Detach during
    // the call.
    SAnimationCels *object = m_pObject;
    object->Release();
    m_pObject = nullptr;
    // Without a list nothing would delete it.
    if (!GetAppAnimationList()) delete object;
    // With a list, deleting the object is left to that list; the handle has merely forgotten it.
    return 1;
}

void APIAnimation::Start(const VEvent &event, int32_t depth, int32_t first, int32_t last, int32_t count, int32_t mode,
                         int32_t scale, int32_t x, int32_t y, int32_t group, float fps) {
    if (!m_pObject) CreateObject();
    // A given value wins and is remembered; otherwise the stored one holds, and the fallback is
    // stored only if there was none. After a Start with depth 5, a Start without depth uses 5
    // again, whatever the default is by then.
    auto resolve = [](int32_t given, int32_t &stored, int32_t fallback) {
        if (given != kNotGiven) stored = given;
        if (stored == kNotGiven) stored = fallback;
        return stored;
    };
    depth = resolve(depth, m_nDepth, sDefaults.depth);
    mode = resolve(mode, m_nMode, sDefaults.mode);
    scale = resolve(scale, m_nScale, sDefaults.scale);
    x = resolve(x, m_nX, 0);
    y = resolve(y, m_nY, 0);
    group = resolve(group, m_nGroup, sDefaults.group);
    // First frame, last frame and count are taken for this run without being stored by these
    // lines, unlike the settings above.
    if (first == kNotGiven) first = m_nFirst == kNotGiven ? 1 : m_nFirst;
    if (last == kNotGiven) last = m_nLast;
    if (count == kNotGiven) count = sDefaults.playCount;
    // The largest int32_t stands for endless play. This comes after the default is taken, so a
    // default of 0 is converted too.
    if (count == 0) count = 2147483647;
    // The exact comparison works because -1.0 has an exact float form. A rate of 0.0 counts as
    // given and is stored.
    if (fps != -1.0f)
        m_fFps = fps;
    else if (m_fFps == -1.0f)
        m_fFps = sDefaults.fps;
    m_pObject->Play(first, last, count, mode, scale, x, y, depth, group, fps != -1.0f ? fps : m_fFps,
                    CloneUnlessNone(event));
    // Tested again because the handle may have been detached during Play. A last frame the object
    // does not know yet leaves the stored one as it was.
    if (m_pObject) m_nLast = m_pObject->GetLoadedLast() == kNotGiven ? m_nLast : m_pObject->GetLoadedLast();
    DebugTrace("Starting animation: %s  frames: %ld-%ld\n", m_sName.c_str(), static_cast<long>(first),
               static_cast<long>(last));
}

void APIAnimation::ShowFrame(int32_t depth, int32_t frame, int32_t scale, int32_t x, int32_t y, int32_t group) {
    if (frame == kNotGiven) frame = m_nFirst == kNotGiven ? 1 : m_nFirst;
    // The still picture plays at 0 fps; the handle keeps its own rate.
    float keep = m_fFps;
    // First and last are the same frame, and count 0 becomes endless in Start. The other values
    // given here, mode 0 included, remain stored in the handle.
    Start(gNoneEvent, depth, frame, frame, 0, 0, scale, x, y, group, 0.0f);
    m_fFps = keep;
}

// Like the four controls that follow, this is ignored without an object; none is created and
// nothing is remembered.
void APIAnimation::Pause() {
    if (m_pObject) m_pObject->Pause();
}
void APIAnimation::Resume() {
    if (m_pObject) m_pObject->Resume();
}
void APIAnimation::Hide() {
    if (m_pObject) m_pObject->Hide();
}
void APIAnimation::Show() {
    if (m_pObject) m_pObject->Show();
}
void APIAnimation::Stop() {
    if (m_pObject) m_pObject->Stop();
}

// The frame is not stored, so without an object the request is lost.
void APIAnimation::SetFrame(int32_t frame) {
    if (m_pObject) m_pObject->SetFrame(frame);
}

// Stored even without an object, so that the next Start without a scale uses it. The setters for
// position, depth and rate work alike.
void APIAnimation::SetScale(int32_t scale) {
    m_nScale = scale;
    if (m_pObject) m_pObject->SetScale(scale);
}

void APIAnimation::SetX(int32_t x) {
    m_nX = x;
    if (m_pObject) m_pObject->SetX(x);
}

void APIAnimation::SetY(int32_t y) {
    m_nY = y;
    if (m_pObject) m_pObject->SetY(y);
}

void APIAnimation::SetDepth(int32_t depth) {
    m_nDepth = depth;
    if (m_pObject) m_pObject->SetDepth(depth);
}

void APIAnimation::SetFps(float fps) {
    m_fFps = fps;
    if (m_pObject) m_pObject->SetFps(fps);
}

void APIAnimation::StartDrag(int32_t grabX, int32_t grabY, int32_t offsetX, int32_t offsetY, const SRect &limit) {
    if (!m_pObject) return;
    // A missing offset is the distance from the animation's position to the grabbed point, so the
    // picture does not jump when the drag begins. Grabbed at 120 with the animation at 100, the
    // offset is 20.
    if (offsetX == kNotGiven) offsetX = grabX - m_pObject->GetX();
    if (offsetY == kNotGiven) offsetY = grabY - m_pObject->GetY();
    m_pObject->GetMover().StartDrag(offsetX, offsetY, limit);
}

void APIAnimation::EndDrag() {
    if (!m_pObject) return;
    m_pObject->GetMover().EndDrag();
    // The drag moved the object without the handle; copying the position back lets a later Start
    // or MoveTo without coordinates begin from where it was dropped.
    m_nX = m_pObject->GetX();
    m_nY = m_pObject->GetY();
}

// Missing targets come from the handle's stored settings, not from the object's present state, and
// the given targets are not stored here. Without an object the call returns before the event is
// copied, so that event is not passed on.
void APIAnimation::MoveTo(int32_t x, int32_t y, int32_t depth, int32_t scale, const VEvent &event, int32_t duration) {
    if (!m_pObject) return;
    if (x == kNotGiven) x = m_nX;
    if (y == kNotGiven) y = m_nY;
    if (depth == kNotGiven) depth = m_nDepth;
    if (scale == kNotGiven) scale = m_nScale;
    if (duration == kNotGiven) duration = sDefaults.moveDuration;
    m_pObject->MoveTo(x, y, depth, scale, duration, CloneUnlessNone(event));
}

void APIAnimation::AttachHotspot(const SString &name, const APIHotspotSet &set) {
    // Only the id of the set is handed over, not the set itself.
    if (m_pObject) m_pObject->AttachHotspot(name, set.GetId());
}

int32_t APIAnimation::IsPaused() { return m_pObject ? m_pObject->IsPaused() : 0; }
int32_t APIAnimation::IsVisible() { return m_pObject ? m_pObject->IsVisible() : 0; }
// No object counts as finished, and as done in IsDone, so code waiting for the end does not wait
// on an empty handle.
int32_t APIAnimation::IsFinished() { return m_pObject ? m_pObject->IsFinished() : 1; }
int32_t APIAnimation::IsDone() { return !m_pObject || m_pObject->IsReleased() ? 1 : 0; }
// -1 marks a missing object, whereas the position and size queries answer 0.
int32_t APIAnimation::GetFrame() { return m_pObject ? m_pObject->GetCurrent() : -1; }
int32_t APIAnimation::GetX() { return m_pObject ? m_pObject->GetX() : 0; }
int32_t APIAnimation::GetY() { return m_pObject ? m_pObject->GetY() : 0; }
// The edges and sizes without a frame argument are those of the current frame, so they can change
// while the animation plays.
int32_t APIAnimation::GetLeft() { return m_pObject ? m_pObject->GetLeft(m_pObject->GetCurrent()) : 0; }
int32_t APIAnimation::GetTop() { return m_pObject ? m_pObject->GetTop(m_pObject->GetCurrent()) : 0; }
int32_t APIAnimation::GetWidth() { return m_pObject ? m_pObject->GetUnionWidth(m_pObject->GetCurrent()) : 0; }
int32_t APIAnimation::GetHeight() { return m_pObject ? m_pObject->GetUnionHeight(m_pObject->GetCurrent()) : 0; }
// Added in 64 bits and then clamped: a left edge of 2147483600 with width 100 gives 2147483647
// instead of overflowing. GetBottom and GetFrameBottom do the same.
int32_t APIAnimation::GetRight() { return ClampToInt32(int64_t(GetLeft()) + GetWidth()); }
int32_t APIAnimation::GetBottom() { return ClampToInt32(int64_t(GetTop()) + GetHeight()); }
int32_t APIAnimation::GetFrameWidth(int32_t frame) { return m_pObject ? m_pObject->GetUnionWidth(frame) : 0; }
int32_t APIAnimation::GetFrameHeight(int32_t frame) { return m_pObject ? m_pObject->GetUnionHeight(frame) : 0; }
// Takes top and height from the same requested frame, whereas GetBottom measures the current one.
int32_t APIAnimation::GetFrameBottom(int32_t frame) {
    return m_pObject ? ClampToInt32(int64_t(m_pObject->GetTop(frame)) + m_pObject->GetUnionHeight(frame)) : 0;
}
