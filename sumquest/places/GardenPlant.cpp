/*
 * Draws one plant in its current state and plays its growth. Grow starts an animation and a sound
 * side by side, each carrying its own event; whichever ends second posts kEventPlantDone, which
 * passes on the caller's event. The handler is registered from Grow until that end or Stop, so
 * m_bRegistered also tells whether the plant is growing. Configure must come before Show or Grow,
 * which use its names and position.
 */
#include "GardenPlant.h"

#include "shell/AppGlue.h"
#include "shell/GameTrace.h"

GardenPlant::~GardenPlant() {
    delete m_pGrowEvent;
    Unregister();
}

// Does nothing when the plant is not registered, so Stop, the destructor and the end of a growth
// can all call it.
void GardenPlant::Unregister() {
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
    m_bRegistered = false;
}

// Stores the state alone: names, position and depth come from Configure, and the picture changes
// at the next Show.
void GardenPlant::Serialize() {
    int32_t state = m_nState;
    SerializeInt(state);
    // A state no plant can have keeps the one held before.
    if (!IsReading() || (state >= kNothing && state <= kGrown)) m_nState = state;
}

void GardenPlant::Configure(const char *animation, const char *sound, int32_t x, int32_t y, int32_t depth) {
    m_sAnimationName = SString(animation ? animation : "");
    m_sSoundName = SString(sound ? sound : "");
    m_nX = x;
    m_nY = y;
    m_nDepth = depth;
    delete m_pGrowEvent;
    m_pGrowEvent = nullptr;
}

void GardenPlant::Show() {
    m_cAnimation.Release();
    if (m_nState == kNothing) return;
    m_cAnimation.Set(m_sAnimationName, m_nDepth, kNotGiven, kNotGiven, kNotGiven, kNotGiven, m_nX, m_nY, kNotGiven,
                     -1.0f, 0);
    // Bare soil goes five deeper than the plant itself: at depth 100 it is shown at 105.
    if (m_nState == kBare) {
        m_cAnimation.ShowFrame(m_nDepth + 5, 1);
    } else if (m_nState == kSeedling) {
        m_cAnimation.ShowFrame(m_nDepth, 2);
    } else {
        m_cAnimation.Load();
        m_cAnimation.ShowFrame(m_nDepth, m_cAnimation.GetLastFrame());
    }
}

void GardenPlant::SetState(int32_t state) {
    m_nState = state;
    Show();
}

void GardenPlant::Grow(const SAppEvent *event) {
    APIEvents::AddHandler(this, 300);
    m_bRegistered = true;
    delete m_pGrowEvent;
    // A copy is kept, so the caller's event may go away; the plant owns the copy until it is
    // posted or dropped.
    m_pGrowEvent = event ? static_cast<SAppEvent *>(event->Clone()) : nullptr;
    m_nAnimationDone = 0;
    m_cAnimation.Release();
    m_cAnimation.Set(m_sAnimationName, m_nDepth, kNotGiven, kNotGiven, kNotGiven, kNotGiven, m_nX, m_nY, kNotGiven,
                     -1.0f, 0);
    m_cAnimation.Start(SAppEvent(kEventPlantGrown, SString()), m_nDepth, 2, kNotGiven, 1);
    m_cSound.SetName(m_sSoundName);
    GameTrace::Line("grow %s", m_sAnimationName.c_str());
    m_cSound.Play(SAppEvent(kEventPlantSoundDone, SString()));
    m_nSoundDone = 0;
    // The state is already grown while the animation runs, so Show in the handler draws the last
    // frame and a save made midway stores a grown flower.
    m_nState = kGrown;
}

void GardenPlant::Stop() {
    Unregister();
    delete m_pGrowEvent;
    m_pGrowEvent = nullptr;
}

int32_t GardenPlant::HandleEvent(VEvent &event) {
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    if (a.mInt1 < kEventPlantGrown || a.mInt1 > kEventPlantDone) return 1;
    switch (a.mInt1) {
    case kEventPlantGrown:
        m_nAnimationDone = 1;
        Show();
        if (m_nSoundDone) APIEvents::Post(SAppEvent(kEventPlantDone, SString()));
        break;
    case kEventPlantSoundDone:
        m_nSoundDone = 1;
        if (m_nAnimationDone) APIEvents::Post(SAppEvent(kEventPlantDone, SString()));
        break;
    case kEventPlantDone: {
        // The event is taken out and the handler removed before posting, so the plant is idle
        // again when the event goes out.
        SAppEvent *done = m_pGrowEvent;
        m_pGrowEvent = nullptr;
        Show();
        Unregister();
        if (done) {
            APIEvents::Post(*done);
            delete done;
        }
        break;
    }
    default:
        break;
    }
    event.SetHandled();
    return 1;
}
