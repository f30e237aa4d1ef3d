/*
 * Places a dancer, loads its pictures and sound, and plays its turns through the application's
 * event queue. Place comes first, since the load methods work from the kind and position it
 * stores; the matching load method then has to run before a turn starts. A turn registers the
 * dancer as an event handler, and HandleEvent counts two arrivals before a short timer leads to
 * the scene's done event. The line-up count and the kind toggles are shared by all dancers, so
 * placing one can affect the others.
 */
#include "RaindanceDancer.h"

#include "shell/AppGlue.h"
#include "shell/GameTrace.h"
#include "PlatformServices.h"

namespace {

constexpr int32_t kNone = APIAnimation::kNotGiven;

// One row per kind: the animation and sound names, then the figures that fit the dance and exit to
// where the dancer stands. The shifts are in frames and correct the computed frame for that kind.
struct KindPictures {
    const char *dance, *pose, *solo, *soloSoundOn, *soloSoundOff, *exit;
    int32_t soloLastSlow;
    int32_t danceFrames, danceShift;
    int32_t exitFrames, exitShift;
};

const KindPictures kKinds[4] = {
    {"yrda2008", "yrda2030", "yrda2026", "yrds2026", "yrds2046", "yrda2011", 28, 46, 0, 57, -7},
    {"yrda2012", "yrda2032", "yrda2028", "yrds2028", "yrds2048", "yrda2015", 44, 44, 0, 34, 1},
    {"yrda2004", "yrda2031", "yrda2027", "yrds2027", "yrds2047", "yrda2007", 47, 84, 0, 68, 5},
    {"yrda2000", "yrda2033", "yrda2029", "yrds2029", "yrds2049", "yrda2003", 31, 65, -10, 34, 5},
};

// Places by position: the introduction's four, then performances of one to
// four dancers.
const DancerPlace kFixedPlaces[4] = {{196, -2, 200}, {220, -55, 400}, {275, 9, 150}, {326, -22, 300}};
// The row is the count less 1. Places beyond the count repeat the row's last real one, so position
// 3 of two dancers gives 275, -20, 300.
const DancerPlace kPerformancePlaces[4][4] = {
    {{200, -25, 300}, {200, -25, 300}, {200, -25, 300}, {200, -25, 300}},
    {{100, -30, 310}, {275, -20, 300}, {275, -20, 300}, {275, -20, 300}},
    {{75, -10, 310}, {200, -35, 350}, {350, 0, 300}, {350, 0, 300}},
    {{0, -60, 350}, {125, -10, 310}, {250, -50, 340}, {375, 0, 300}},
};

// Shared by the four dancers for the whole run (never saved).
int32_t sLineUpCount = 0;
// Flipped before use, so the first Place of a kind makes its toggle 1 and LoadSolo then picks
// soloSoundOn.
int32_t sKindToggles[4] = {0, 0, 0, 0};

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }
int32_t KindIndex(int32_t kind) { return Clamp(kind, 0, 3); }

}  // namespace

// Scales x over a width of 680 to a frame. Kind 2 at x 275: 405 * 84 / 680 is 50 in whole numbers,
// and 84 - 50 + 1 gives frame 35. Kind 3 at x 0 comes to -9 and is raised to 1.
int32_t RaindanceDancer::DanceFirstFrameAt(int32_t kind, int32_t x) {
    const KindPictures &k = kKinds[KindIndex(kind)];
    int32_t n = k.danceFrames;
    return Clamp(n - ((680 - x) * n) / 680 + 1 + k.danceShift, 1, n);
}

// The further left the dancer stands, the longer the exit plays. Kind 0 at x 200: 480 * 57 / 680
// is 40, less 7 gives frame 33.
int32_t RaindanceDancer::ExitLastFrameAt(int32_t kind, int32_t x) {
    const KindPictures &k = kKinds[KindIndex(kind)];
    int32_t n = k.exitFrames;
    return Clamp(k.exitShift + ((680 - x) * n) / 680, 1, n);
}

DancerPlace RaindanceDancer::PlaceOf(int32_t fixedLineUp, int32_t count, int32_t position) {
    position = Clamp(position, 0, 3);
    if (fixedLineUp) return kFixedPlaces[position];
    return kPerformancePlaces[Clamp(count, 1, 4) - 1][position];
}

int32_t RaindanceDancer::LineUpCount() { return sLineUpCount; }
int32_t RaindanceDancer::KindToggle(int32_t kind) { return sKindToggles[KindIndex(kind)]; }

RaindanceDancer::~RaindanceDancer() {
    m_cTimer.Kill();
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
}

// Outside the fixed line-up the answer follows the shared count, so placing another dancer with a
// different count moves this one's place too.
DancerPlace RaindanceDancer::GetPlace() const { return PlaceOf(m_bFixedLineUp, sLineUpCount, m_nPosition); }

void RaindanceDancer::Place(int32_t kind, int32_t position, int32_t count, int32_t fixedLineUp) {
    m_nKind = KindIndex(kind);
    m_nPosition = Clamp(position, 0, 3);
    m_bFixedLineUp = fixedLineUp;
    m_nArrivals = 0;
    m_bKeepPoseHidden = 0;
    Unregister();
    // Has to be set before LoadPose, which looks up the place by this count.
    sLineUpCount = Clamp(count, 1, 4);
    sKindToggles[m_nKind] ^= 1;
    LoadPose();
    m_cPose.ShowFrame();
    m_cPose.Hide();
}

void RaindanceDancer::LoadPose() {
    DancerPlace p = GetPlace();
    m_cPose.Set(SString(kKinds[m_nKind].pose), p.depth, kNone, kNone, kNone, kNone, p.x, p.y);
    m_cPose.Load();
}

void RaindanceDancer::ShowPose() { m_cPose.Show(); }

void RaindanceDancer::LoadWiggle() {
    DancerPlace p = GetPlace();
    m_cWiggle.Release();
    m_cWiggle.Set(SString(kKinds[m_nKind].pose), p.depth, kNone, kNone, kNone, kNone, p.x, p.y);
    m_cWiggle.Load();
}

void RaindanceDancer::LoadDance() {
    DancerPlace p = GetPlace();
    m_cDance.Set(SString(kKinds[m_nKind].dance), p.depth, DanceFirstFrame(), kNone, kNone, kNone, p.x, p.y);
    m_cDance.Load();
}

// Dance, solo and exit share m_cDance, so loading one replaces whichever was loaded before.
void RaindanceDancer::LoadSolo() {
    const KindPictures &k = kKinds[m_nKind];
    DancerPlace p = GetPlace();
    // A slow machine plays the solo only up to its last step.
    int32_t last = IsFastMachine() ? kNone : k.soloLastSlow;
    m_cDance.Set(SString(k.solo), p.depth, kNone, last, kNone, kNone, p.x, p.y);
    m_cDance.Load();
    m_cSound.SetName(SString(sKindToggles[m_nKind] ? k.soloSoundOn : k.soloSoundOff));
    m_cSound.LoadResource();
}

void RaindanceDancer::LoadExit() {
    DancerPlace p = GetPlace();
    m_cDance.Set(SString(kKinds[m_nKind].exit), p.depth, kNone, ExitLastFrame(), kNone, kNone, p.x, p.y);
    m_cDance.Load();
}

void RaindanceDancer::BeginTurn(const char *what, int32_t id, int32_t second, int32_t third) {
    if (!m_bRegistered) APIEvents::AddHandler(this, 300);
    m_nDoneId = id;
    m_nDoneSecond = second;
    m_nDoneThird = third;
    m_bRegistered = 1;
    GameTrace::Line("dancer %d %s", m_nKind, what);
}

void RaindanceDancer::Wiggle(int32_t id, int32_t second, int32_t third) {
    BeginTurn("wiggles", id, second, third);
    m_cPose.Hide();
    m_cWiggle.Start(SAppEvent(kEventDancerAnimDone, SString()));
    // A wiggle has no sound, so the dancer posts that arrival itself; without it the count would
    // stay at 1 and the turn would never end.
    gWorkEvent.Set(kEventDancerSoundDone, SString());
    APIEvents::Post(gWorkEvent);
}

void RaindanceDancer::Dance(int32_t id, int32_t second, int32_t third) {
    BeginTurn("dances", id, second, third);
    m_cDance.Start(SAppEvent(kEventDancerAnimDone, SString()));
    gWorkEvent.Set(kEventDancerSoundDone, SString());
    APIEvents::Post(gWorkEvent);
}

void RaindanceDancer::DanceWithSound(int32_t id, int32_t second, int32_t third) {
    BeginTurn("dances solo", id, second, third);
    m_cPose.Hide();
    m_cDance.Start(SAppEvent(kEventDancerAnimDone, SString()));
    GameTrace::Line("play %s", m_cSound.GetName().c_str());
    m_cSound.Play(SAppEvent(kEventDancerSoundDone, SString()));
}

void RaindanceDancer::Exit(int32_t id, int32_t second, int32_t third) {
    BeginTurn("exits", id, second, third);
    m_cPose.Hide();
    // Without this the end of the exit animation would show the pose again, after the dancer has
    // left.
    m_bKeepPoseHidden = 1;
    m_cDance.Start(SAppEvent(kEventDancerAnimDone, SString()));
    gWorkEvent.Set(kEventDancerSoundDone, SString());
    APIEvents::Post(gWorkEvent);
}

void RaindanceDancer::Unregister() {
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
    m_bRegistered = 0;
}

void RaindanceDancer::Reset() {
    m_cDance.Release();
    m_cWiggle.Release();
    m_cSound.Stop();
    // Stops an end already waiting on the timer after both arrivals.
    m_cTimer.Kill();
    m_nArrivals = 0;
    Unregister();
}

void RaindanceDancer::Clear() {
    Reset();
    m_cPose.Release();
}

int32_t RaindanceDancer::HandleEvent(VEvent &event) {
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    switch (a.mInt1) {
    case kEventDancerAnimDone:
        DebugTrace("kDoneAnim\n");
        GameTrace::Line("dancer %d picture done", m_nKind);
        ++m_nArrivals;
        if (!m_bKeepPoseHidden) ShowPose();
        break;
    case kEventDancerSoundDone:
        DebugTrace("kDoneSound\n");
        GameTrace::Line("dancer %d sound done", m_nKind);
        ++m_nArrivals;
        break;
    case kEventDancerAllDone:
        DebugTrace("kDoneAll\n");
        m_nArrivals = 0;
        m_bKeepPoseHidden = 0;
        GameTrace::Line("dancer %d done %d %d", m_nKind, m_nDoneId, m_nDoneSecond);
        gWorkEvent.SetThreeInts(m_nDoneId, m_nDoneSecond, m_nDoneThird, SString());
        APIEvents::Post(gWorkEvent);
        Unregister();
        break;
    default:
        return 1;
    }
    // Holds in whichever order the two arrive. The all-done case has put the count back to 0 by
    // now, so it does not start the timer again.
    if (m_nArrivals == 2) m_cTimer.Start(100, SAppEvent(kEventDancerAllDone, SString()));
    event.SetHandled();
    return 1;
}
