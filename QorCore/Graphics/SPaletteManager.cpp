/*
 * Runs timed effects over a copy of the application's colours and passes the result to the screen
 * palette. Tick copies the current table, or the frozen snapshot, into the output table, lets the
 * effects change it in list order and marks whether there is something to show; Apply then sends
 * it on, so Tick comes first. The manager owns the effects, while an APIPaletteFade holds a plain
 * pointer to its running fade. Fade and handle point at each other, and Remove cuts both links
 * before the manager deletes the fade.
 */
#include "SPaletteManager.h"

#include <algorithm>
#include <iterator>

#include "PlatformServices.h"
#include "Random.h"
#include "SEvent.h"
#include "SEventManager.h"
#include "SPalette.h"

namespace {
SPaletteManager *sAppPaletteManager = nullptr;
// Has to equal the default arguments of APIPaletteFade::Start, which is how an omitted value is
// recognised.
constexpr int32_t kNotGivenValue = 0x7ffffffe;
}  // namespace

SPaletteManager *GetAppPaletteManager() { return sAppPaletteManager; }
void SetAppPaletteManager(SPaletteManager *manager) { sAppPaletteManager = manager; }

// ---- effects ------------------------------------------------------------------

VEffect::VEffect() : m_nId(NextObjectId()) {}

void VEffect::Set(int32_t duration, int32_t value) {
    m_nDuration = duration;
    m_nValue = value;
    m_nElapsed = 0;
    m_nProgress = 0;
    // A start time of 0 means not started yet; the first Tick replaces it.
    m_nStartTime = 0;
    m_bRemove = 0;
    m_bDone = 0;
    m_bEnabled = 1;
    m_bPaused = 0;
}

void VEffect::Pause() {
    if (!m_bDone) m_bPaused = 1;
}

void VEffect::Resume() {
    if (!m_bDone) m_bPaused = 0;
}

void VEffect::Stop() {
    m_bDone = 1;
    Finish();
}

int32_t VEffect::Tick(uint32_t now, int32_t elapsed, SPaletteTable &table) {
    // Tested before m_bDone, because a finished fade has both flags set and still has to report 1
    // to be deleted.
    if (m_bRemove) return 1;
    if (m_bDone) return 0;
    if (m_nStartTime == 0) {
        m_nStartTime = now;
        // The elapsed time handed in reaches back before the effect's first tick, so the first
        // tick counts none of it.
        elapsed = 0;
    }
    // A paused effect stops ageing but is still applied below, so its colours stay on the screen.
    if (!m_bPaused) m_nElapsed += elapsed;
    // With duration 1000, 250 elapsed gives 25 percent. A duration of 0 goes straight to 100 and
    // ends on the first tick.
    if (m_nDuration != 0 && m_nElapsed < m_nDuration)
        m_nProgress = static_cast<int32_t>(static_cast<uint32_t>(m_nElapsed) * 100u / static_cast<uint32_t>(m_nDuration));
    else
        m_nProgress = 100;
    Apply(table);
    if (m_nElapsed >= m_nDuration) {
        m_bDone = 1;
        Finish();
    }
    return 0;
}

SPaletteFade::~SPaletteFade() {
    delete m_pEvent;
    if (m_pHandle) m_pHandle->Detach();
}

void SPaletteFade::Set(int32_t red, int32_t green, int32_t blue, int32_t first, int32_t last, int32_t duration,
                       int32_t from, int32_t to, int32_t value, VEvent *event, SEventManager *events,
                       APIPaletteFade *handle) {
    VEffect::Set(duration, value);
    m_nRed = static_cast<uint8_t>(red);
    m_nGreen = static_cast<uint8_t>(green);
    m_nBlue = static_cast<uint8_t>(blue);
    m_nFirst = first;
    m_nLast = last;
    m_nFrom = from;
    m_nTo = to;
    delete m_pEvent;
    m_pEvent = event;
    m_pEvents = events;
    m_pHandle = handle;
}

void SPaletteFade::Remove() {
    VEffect::Remove();
    // Clears the handle's pointer now, since the manager deletes the fade only at a later tick and
    // the handle may be reused or destroyed before that.
    if (m_pHandle) m_pHandle->Detach();
    m_pHandle = nullptr;
}

void SPaletteFade::Finish() {
    if (m_pEvent) {
        if (m_pEvents)
            m_pEvents->Post(m_pEvent);
        else
            delete m_pEvent;
        // The event has been handed over or deleted, so the destructor must not delete it again.
        m_pEvent = nullptr;
    }
    Remove();
    DebugTrace("Finished fade\n");
}

void SPaletteFade::Apply(SPaletteTable &table) {
    // p is the share of the entry's own colour: from 0 to 100 at progress 25 gives p = 25, and
    // with target 0 a channel of 200 becomes 50. The default range therefore starts at the target
    // colour and ends at the entries' own.
    int64_t p = m_nFrom + int64_t(m_nTo - m_nFrom) * m_nProgress / 100;
    p = std::clamp<int64_t>(p, 0, 100);
    // Limits the range to the table's entries; if nothing overlaps, first exceeds last and the
    // loop does nothing.
    int32_t first = std::max(m_nFirst, table.GetFirst()), last = std::min(m_nLast, table.GetLast());
    auto channel = [p](uint8_t target, uint8_t c) {
        int64_t v = target + (int64_t(c) - target) * p / 100;
        return static_cast<uint8_t>(std::min<int64_t>(v, 255));
    };
    for (int32_t i = first; i <= last; ++i) {
        SPaletteEntry &e = table.At(i);
        e.red = channel(m_nRed, e.red);
        e.green = channel(m_nGreen, e.green);
        e.blue = channel(m_nBlue, e.blue);
    }
}

// ---- the manager ----------------------------------------------------------------

SPaletteManager::SPaletteManager(SPalette *palette)
    : m_pCurrent(new SPaletteTable(SPalette::kEntryCount, SPalette::kFirstEntry)),
      m_pOutput(new SPaletteTable(SPalette::kEntryCount, SPalette::kFirstEntry)),
      m_pPalette(palette) {}

// Deleting the effects also detaches their handles and drops completion events that were not
// posted.
SPaletteManager::~SPaletteManager() {
    while (!m_Effects.IsEmpty()) delete m_Effects.PopHead();
    delete m_pSnapshot;
    delete m_pOutput;
    delete m_pCurrent;
    if (sAppPaletteManager == this) sAppPaletteManager = nullptr;
}

void SPaletteManager::AddEffect(VEffect *effect) { m_Effects.AddTail(effect); }

void SPaletteManager::RemoveEffect(VEffect *effect) {
    auto *node = m_Effects.FindIf([effect](VEffect *e) { return *e == *effect; });
    m_Effects.RemoveNode(node);
}

// Calling it again while frozen refreshes the snapshot from the current table.
void SPaletteManager::Freeze() {
    m_bFrozen = 1;
    if (!m_pSnapshot) m_pSnapshot = new SPaletteTable(SPalette::kEntryCount, SPalette::kFirstEntry);
    m_pSnapshot->CopyFrom(*m_pCurrent);
}

// Colours set while frozen left the current table marked as changed, so a later Apply sends them.
void SPaletteManager::Unfreeze() {
    m_bFrozen = 0;
    delete m_pSnapshot;
    m_pSnapshot = nullptr;
}

void SPaletteManager::Tick(uint32_t now) {
    // The times advance even without effects, so the next elapsed value covers one tick and not
    // the idle time.
    m_nPreviousTime = m_nCurrentTime;
    m_nCurrentTime = now;
    if (m_Effects.IsEmpty()) return;
    // Starting from unfaded colours on every tick keeps a fade from being applied on top of its
    // own earlier result.
    m_pOutput->CopyFrom(m_bFrozen && m_pSnapshot ? *m_pSnapshot : *m_pCurrent);
    int32_t elapsed = static_cast<int32_t>(now - m_nPreviousTime);
    // An effect that finished by itself was shown at its end; the tick that
    // deletes it shows nothing new, so the screen keeps the effect's last
    // colours. One that was stopped gives the colours back.
    bool show = false;
    auto *n = m_Effects.GetHead();
    while (n) {
        // Read before the node may be removed below.
        auto *next = n->next;
        VEffect *effect = n->data;
        if (effect->Tick(now, elapsed, *m_pOutput) == 1) {
            if (!effect->IsDone()) show = true;
            m_Effects.RemoveNode(n);
            delete effect;
        } else {
            show = true;
        }
        n = next;
    }
    m_pOutput->SetChanged(show ? 1 : 0);
}

void SPaletteManager::Apply() {
    if (!m_pPalette) return;
    // Effect output goes first; meanwhile a change to the current table stays marked until an
    // Apply finds no new output.
    if (m_pOutput->IsChanged()) {
        m_pPalette->SetFromTable(*m_pOutput);
        m_pPalette->Animate();
        m_pOutput->SetChanged(0);
    } else if (!m_bFrozen && m_pCurrent->IsChanged()) {
        m_pPalette->SetFromTable(*m_pCurrent);
        m_pPalette->Animate();
        m_pCurrent->SetChanged(0);
    }
}

// ---- the game's handles -------------------------------------------------------------

void APIPalette::SetColor(int32_t index, int32_t red, int32_t green, int32_t blue) {
    if (SPaletteManager *m = GetAppPaletteManager()) m->GetCurrentTable().SetColor(index, red, green, blue);
}

APIPaletteFade::APIPaletteFade() { std::fill(std::begin(m_nValues), std::end(m_nValues), kNotGivenValue); }

APIPaletteFade::~APIPaletteFade() { Stop(); }

void APIPaletteFade::Set(int32_t red, int32_t green, int32_t blue, int32_t first, int32_t last, int32_t duration,
                         int32_t from, int32_t to, int32_t value) {
    Stop();
    static const int32_t kDefaults[9] = {0, 0, 0, 10, 245, 1000, 0, 100, 0};
    const int32_t given[9] = {red, green, blue, first, last, duration, from, to, value};
    // Replaces all nine values, so none is left as not given and a later Start finds its own
    // defaults unused: last stays 245, not 235.
    for (int i = 0; i < 9; ++i) m_nValues[i] = given[i] == kNotGivenValue ? kDefaults[i] : given[i];
}

void APIPaletteFade::Start(const VEvent &event, int32_t red, int32_t green, int32_t blue, int32_t first, int32_t last,
                           int32_t duration, int32_t from, int32_t to, int32_t value) {
    Stop();
    static const int32_t kDefaults[9] = {0, 0, 0, 10, 235, 1000, 0, 100, 0};
    const int32_t given[9] = {red, green, blue, first, last, duration, from, to, value};
    for (int i = 0; i < 9; ++i) {
        // A value omitted here keeps what an earlier Set or Start stored, and takes the default
        // only if there is none.
        if (given[i] != kNotGivenValue) m_nValues[i] = given[i];
        if (m_nValues[i] == kNotGivenValue) m_nValues[i] = kDefaults[i];
    }
    SPaletteManager *manager = GetAppPaletteManager();
    if (!manager) return;
    // Cloned after the manager test, so the early return leaves no event without an owner.
    VEvent *clone = IsNoneEvent(event) ? nullptr : event.Clone();
    m_pFade = new SPaletteFade;
    m_pFade->Set(m_nValues[0], m_nValues[1], m_nValues[2], m_nValues[3], m_nValues[4], m_nValues[5], m_nValues[6],
                 m_nValues[7], m_nValues[8], clone, GetAppEventManager(), this);
    manager->AddEffect(m_pFade);
}

void APIPaletteFade::Stop() {
    // Remove calls back into Detach, which clears m_pFade, so a second Stop does nothing. The fade
    // is not marked done, so the next tick shows the colours without it.
    if (m_pFade) m_pFade->Remove();
}
