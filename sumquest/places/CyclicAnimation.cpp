/*
 * Runs the click cycles of a place's things, taking every step from rows of the click table.
 * LoadTable builds one entry per distinct name and restores where its cycle stood; Play starts the
 * current step's media and registers the object as an event handler for as long as that step
 * lasts. The ends of the media come back to HandleEvent, which adds them up in the static done
 * count, makes the next step ready and, at a count of 2, posts the caller's event and unregisters.
 * The saved steps outlive Unload and are what Serialize stores.
 */
#include "CyclicAnimation.h"

#include <cstdlib>
#include <cstring>

#include "shell/AppGlue.h"
#include "shell/GameTrace.h"
#include "PlatformServices.h"
#include "Random.h"
#include "shell/TableLookup.h"

// A step is over at 2: an animation step adds one for the cels and one for the sound, a movie step
// adds both at once.
int32_t CyclicAnimation::sDoneCount = 0;

namespace {

// An absent cell becomes an empty string, so callers can compare it or look at its first character
// without a null test.
const char *Cell(const SSimpleTable &table, const char *column, int32_t row) {
    const char *text = table.GetStr(column, row);
    return text ? text : "";
}

}  // namespace

// ---- one thing ----------------------------------------------------------------

void CyclicAnimationEntry::SetSoundName(const char *name) { m_cSound.SetName(SString(name)); }

void CyclicAnimationEntry::SetAnimation(const char *name, int32_t preload) {
    if (preload) {
        // The cels are read once through the resource manager before the
        // click.
        m_cAnimation.Set(SString(name), m_nDepth);
        m_cAnimation.Load();
        m_cAnimation.Release();
    }
    m_cAnimation.Set(SString(name), m_nDepth, 1, 1);
}

// ---- the place's things ---------------------------------------------------------

CyclicAnimation::CyclicAnimation(int32_t capacity)
    : m_pSavedSteps(new int32_t[capacity > 0 ? capacity : 1]()), m_nCapacity(capacity) {}

CyclicAnimation::~CyclicAnimation() {
    // The handler comes off first, so that no event is sent to an object whose arrays are already
    // gone.
    Unregister();
    delete m_pPlayEvent;
    delete[] m_pThings;
    delete[] m_pSavedSteps;
}

// Does nothing when no step is playing. The event manager is tested because it may already be gone
// when a place is destroyed.
void CyclicAnimation::Unregister() {
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
    m_bRegistered = false;
}

void CyclicAnimation::LoadTable(const char *tableName) {
    m_nThingCount = 0;
    m_sTableName = SString(tableName);
    m_cTable.Load(m_sTableName);
    const int32_t rows = m_cTable.GetRowCount();
    // The distinct names in row order (at most 200).
    const char *names[200];
    int32_t count = 0;
    for (int32_t row = 0; row < rows; ++row) {
        const char *name = Cell(m_cTable, "name", row);
        bool seen = false;
        // A name counts once however its rows are spread: rows A, A, B, A give two things, A as 0
        // and B as 1. Callers address things by this order of first appearance.
        for (int32_t k = 0; k < count && !seen; ++k) seen = std::strcmp(names[k], name) == 0;
        if (seen) continue;
        // More things than the saved steps can hold would write past them.
        if (count >= m_nCapacity || count >= 200) {
            SString expression = ConcatText(SString("thing count <= capacity in "), tableName);
            ShowAssertion(kAssertGeneral, expression.c_str(), "CyclicAnimation", 0);
            return;
        }
        names[count++] = name;
    }
    delete[] m_pThings;
    m_pThings = new CyclicAnimationEntry[count > 0 ? count : 1];
    m_nLoaded = m_nThingCount = count;
    for (int32_t j = 0; j < count; ++j) {
        CyclicAnimationEntry &thing = m_pThings[j];
        thing.m_sName = SString(names[j]);
        thing.m_nStepCount = m_cTable.CountRows("name", names[j]);
        // The last argument of FindRow counts matches from 1, so this is the row of the thing's
        // step 0.
        int32_t first = m_cTable.FindRow("name", names[j], 1);
        if (std::strcmp(Cell(m_cTable, "init", first), "random") == 0) {
            thing.m_nStep = PickRandom(0, thing.m_nStepCount - 1);
            m_pSavedSteps[j] = thing.m_nStep;
            DebugTrace("Picking random # for numclicks\n");
        } else {
            // A saved step from a longer table comes back into the cycle.
            int32_t saved = m_pSavedSteps[j] % thing.m_nStepCount;
            if (saved < 0) saved += thing.m_nStepCount;
            thing.m_nStep = m_pSavedSteps[j] = saved;
            DebugTrace("Restoring previous #\n");
        }
        // Both loads find their row through m_nStep, so the step has to be settled before them.
        LoadStepSound(j);
        LoadStepAnimation(j, 0);
    }
}

// Steps count from 0 and matching rows from 1, hence the + 1: step 2 is the third row with the
// thing's name.
int32_t CyclicAnimation::RowOfStep(int32_t thing) const {
    const CyclicAnimationEntry &t = m_pThings[thing];
    return FindRowChecked(m_cTable, m_sTableName.c_str(), "name", t.m_sName.c_str(), t.m_nStep + 1);
}

void CyclicAnimation::LoadStepSound(int32_t thing) {
    m_pThings[thing].SetSoundName(Cell(m_cTable, "sound", RowOfStep(thing)));
}

void CyclicAnimation::LoadStepAnimation(int32_t thing, int32_t preload) {
    int32_t row = RowOfStep(thing);
    // The depth goes in first because SetAnimation hands m_nDepth on to the animation.
    m_pThings[thing].m_nDepth = m_cTable.GetInt("depth", row);
    m_pThings[thing].SetAnimation(Cell(m_cTable, "anim", row), preload);
}

// Gives 1 for an animation step and 0 for a movie step, whose cels Play does not use.
int32_t CyclicAnimation::PreloadForStep(int32_t thing) const { return Cell(m_cTable, "smacker", RowOfStep(thing))[0] == 0; }

void CyclicAnimation::ShowAllFirstFrames() {
    for (int32_t j = 0; j < m_nLoaded; ++j) ShowFirstFrame(j);
}

void CyclicAnimation::ShowFirstFrame(int32_t thing) {
    // The flag is read from the row of the current step, so a thing may show a still at some steps
    // and none at others.
    if (m_cTable.GetInt("showfirstframe", RowOfStep(thing)) == 0) return;
    m_pThings[thing].m_cAnimation.ShowFrame();
    GameTrace::Line("show %s", m_pThings[thing].m_cAnimation.GetName().c_str());
}

void CyclicAnimation::Play(int32_t thing, const VEvent *event) {
    if (thing < 0 || thing >= m_nLoaded) return;
    // One step of a place at a time: the shared count would mix two.
    if (m_bRegistered) return;
    CyclicAnimationEntry &t = m_pThings[thing];
    delete m_pPlayEvent;
    // The event is cloned because callers pass one from their own stack, which is gone long before
    // the step ends.
    m_pPlayEvent = event ? event->Clone() : nullptr;
    m_bGivenEvent = event != nullptr;
    m_nPlayingThing = thing;
    // Registered before any media start, so that their end events find a handler.
    APIEvents::AddHandler(this, 300);
    m_bRegistered = true;
    if (t.m_bBlocksCommands) SetCommandsAllowed(0);
    t.m_cAnimation.Release();
    int32_t row = RowOfStep(thing);
    const char *movie = Cell(m_cTable, "smacker", row);
    if (movie[0]) {
        DebugTrace("Playing smacker: [%s]\n", movie);
        // "!abc" plays the movie "abc" with the off-screen flag set.
        int32_t offscreen = movie[0] == '!';
        const char *name = offscreen ? movie + 1 : movie;
        GameTrace::Line("clickable %s movie %s%s", t.m_sName.c_str(), name, offscreen ? " off-screen" : "");
        m_cMovie.Set(SString(name), t.m_nDepth, kNotGiven, m_cTable.GetInt("smackerX", row),
                     m_cTable.GetInt("smackerY", row), kNotGiven, offscreen, kNotGiven, -1);
        gWorkEvent.SetTwoInts(kEventClickMovieDone, thing, SString());
        m_cMovie.Play(gWorkEvent);
    } else {
        const char *anim = Cell(m_cTable, "anim", row);
        GameTrace::Line("clickable %s step %d: %s %s", t.m_sName.c_str(), t.m_nStep, anim, t.m_cSound.GetName().c_str());
        t.m_cAnimation.Set(SString(anim), t.m_nDepth);
        t.m_cAnimation.Load();
        t.m_cSound.LoadResource();
        // The thing's index travels as the second number of the event; HandleEvent uses it to find
        // the entry again.
        gWorkEvent.SetTwoInts(kEventClickAnimDone, thing, SString());
        t.m_cAnimation.Start(gWorkEvent);
        gWorkEvent.SetTwoInts(kEventClickSoundDone, thing, SString());
        t.m_cSound.Play(gWorkEvent);
    }
    // The cycle moves on while the media still play: with 3 steps, 2 goes to 0. From here
    // RowOfStep means the next step, which is why HandleEvent can simply reload, and a game saved
    // now resumes after this step.
    t.m_nStep = (t.m_nStep + 1) % t.m_nStepCount;
    m_pSavedSteps[thing] = t.m_nStep;
}

// The step must lie within the thing's cycle, as it is stored as given; the wrapping is done in
// LoadTable.
void CyclicAnimation::SetStep(int32_t thing, int32_t step) {
    if (thing < 0 || thing >= m_nLoaded) return;
    m_pThings[thing].m_nStep = m_pSavedSteps[thing] = step;
    LoadStepSound(thing);
    LoadStepAnimation(thing, 0);
}

int32_t CyclicAnimation::GetStep(int32_t thing) const { return thing >= 0 && thing < m_nLoaded ? m_pThings[thing].m_nStep : 0; }

// For callers that switch commands off and on themselves. It holds until LoadTable builds new
// entries.
void CyclicAnimation::SetNonBlocking(int32_t thing) {
    if (thing >= 0 && thing < m_nLoaded) m_pThings[thing].m_bBlocksCommands = 0;
}

void CyclicAnimation::Unload() {
    if (m_bRegistered) {
        // A step still playing ends here: its media stop without events and
        // the shared count starts again from 0 for the next place.
        m_cMovie.Stop();
        if (m_nPlayingThing >= 0 && m_nPlayingThing < m_nLoaded) m_pThings[m_nPlayingThing].m_cSound.Stop();
        sDoneCount = 0;
        delete m_pPlayEvent;
        m_pPlayEvent = nullptr;
        Unregister();
    }
    m_cTable.Unload();
    delete[] m_pThings;
    m_pThings = nullptr;
    // With no things loaded the index tests in Play, SetStep and GetStep turn every call away,
    // while the saved steps stay for the next LoadTable.
    m_nLoaded = 0;
}

int32_t CyclicAnimation::HandleEvent(VEvent &event) {
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    const int32_t j = a.mInt2;
    bool mine = a.mInt1 >= kEventClickAnimDone && a.mInt1 <= kEventClickMovieDone && j >= 0 && j < m_nLoaded;
    if (mine) {
        CyclicAnimationEntry &t = m_pThings[j];
        switch (a.mInt1) {
        case kEventClickAnimDone:
            DebugTrace("Finished Animation!\n");
            ++sDoneCount;
            t.m_cAnimation.Release();
            // The animation that ended is replaced by the next step's, read ahead if that step has
            // cels to play.
            LoadStepAnimation(j, PreloadForStep(j));
            ShowFirstFrame(j);
            break;
        case kEventClickSoundDone:
            DebugTrace("Finished Sound!\n");
            ++sDoneCount;
            LoadStepSound(j);
            // When a caller waits for the step, the end of the sound cuts a longer animation
            // short.
            if (m_bGivenEvent && !t.m_cAnimation.IsFinished()) t.m_cAnimation.Stop();
            break;
        case kEventClickMovieDone:
            DebugTrace("Finished Smacker\n");
            sDoneCount += 2;
            LoadStepSound(j);
            LoadStepAnimation(j, PreloadForStep(j));
            ShowFirstFrame(j);
            break;
        }
    }
    if (mine && sDoneCount == 2) {
        sDoneCount = 0;
        GameTrace::Line("clickable %s done", m_pThings[j].m_sName.c_str());
        // The pointer leaves the member before the event is posted and deleted, so neither Play
        // nor Unload can delete it again.
        VEvent *done = m_pPlayEvent;
        m_pPlayEvent = nullptr;
        if (done) APIEvents::Post(*done);
        delete done;
        // This also reopens Play, which turns clicks away while the object is registered.
        Unregister();
        if (m_pThings[j].m_bBlocksCommands) SetCommandsAllowed(1);
    }
    if (a.mInt1 >= kEventClickAnimDone && a.mInt1 <= kEventClickMovieDone) event.SetHandled();
    return 1;
}

// The whole capacity is stored, not the thing count, so the size of the block does not change with
// the table.
void CyclicAnimation::Serialize() { SerializeWordBlock(m_pSavedSteps, m_nCapacity); }
