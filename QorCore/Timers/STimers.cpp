/*
 * Runs timers that post events when their time is up. An APITimer handle creates a timer and puts
 * it on the manager's pending list; the manager's Tick asks running timers whether they are due,
 * then starts the pending ones and sorts them into the running list by due time. Timers read the
 * time that SetAppNow stored, not Tick's argument, so it must be set before Tick. A killed timer
 * is only marked and cut from its handle; the manager deletes it when the timer's own Tick next
 * answers 2.
 */
#include "STimers.h"
#include <algorithm>
#include <climits>
#include <initializer_list>

#include "PScreen.h"
#include "PlatformServices.h"
#include "Random.h"

static STimerManager *sTimerManager = nullptr;
static uint32_t sAppNow = 0;
static int32_t sDefaultRepeats = 1;
static int32_t sDefaultGroup = 0;

STimerManager *GetAppTimerManager() { return sTimerManager; }
void SetAppTimerManager(STimerManager *manager) { sTimerManager = manager; }
uint32_t GetAppNow() { return sAppNow; }
void SetAppNow(uint32_t now) { sAppNow = now; }

// The mouse in the main window's client pixels, and whether a button is down.
static bool ReadMouse(int32_t *x, int32_t *y) {
    int32_t left = 0, right = 0;
    GetMouseState(nullptr, x, y, &left, &right);
    return left || right;
}

VTimer::VTimer() : mId(NextObjectId()) {}

// Leaves the timer paused: its period begins when the manager calls Start on taking it off the
// pending list.
void VTimer::Set(uint32_t duration, int32_t repeats, int32_t group) {
    mDuration = duration;
    mRepeatsLeft = repeats;
    mGroup = group;
    mKeepStart = 0;
    if (!mPaused) Pause();
}

// A timer paused through its group stays paused here until the group is resumed.
void VTimer::Start() {
    if (!mGroupPaused) mPaused = 0;
    mStart = mLast = GetNow();
    mKeepStart = 0;
}

void VTimer::Pause() {
    mPaused = 1;
    mKeepStart = 0;
}

void VTimer::Resume() {
    mPaused = 0;
    mKeepStart = 0;
}

void VTimer::Kill() {
    Pause();
    mFinished = 1;
}

// Answers 0 when the timer is not due, 1 when it fired, is paused or had its start moved, so that
// its place in the order may have changed, and 2 when it is finished and can be deleted.
int32_t VTimer::Tick() {
    if (mFinished) return 2;
    uint32_t t = GetNow();
    // GetNow of the idle and reset timers may have just moved mStart to t; answering 1 gets them
    // sorted anew.
    if (t == mStart) return 1;
    if (t == mLast) return 0;
    uint32_t oldLast = mLast;
    mLast = t;
    if (mPaused) {
        // Paused time moves the start along: paused from 120 to 150, a start of 100 becomes 130,
        // so the time left stays the same.
        mStart += t - oldLast;
        return 1;
    }
    if (t < mStart + mDuration) return 0;
    // The next period counts from this tick, not from the due time: due at 110 and noticed at 113,
    // a period of 10 next ends at 123.
    mStart = t;
    --mRepeatsLeft;
    Fire();
    if (mRepeatsLeft == 0) {
        Kill();
        return 2;
    }
    // Undoes the countdown for endless timers: -1 goes to -2 and back, and 0 likewise to -1 and
    // back, so only a positive count runs out.
    if (mRepeatsLeft < 0) ++mRepeatsLeft;
    return 1;
}

void VTimer::Dump() { DebugTrace("ID: %d\t\ttime remaining: %d\n", mId, static_cast<int32_t>(TimeLeft())); }

SPlainTimer::~SPlainTimer() {
    if (!mFinished) Kill();
    delete mEvent;
}

void SPlainTimer::Fire() {
    // A clone is posted, so that mEvent remains for the next repeat.
    if (mEvent && mManager) mManager->Post(mEvent->Clone());
}

uint32_t SPlainTimer::GetNow() { return GetAppNow(); }

// Clears the handle's pointer, as the manager will delete this timer later and the handle must not
// reach it then.
void SPlainTimer::Kill() {
    VTimer::Kill();
    if (mOwner) {
        mOwner->mTimer = nullptr;
        mOwner = nullptr;
    }
}

void SPlainTimer::SetEvent(uint32_t duration, VEvent *event, int32_t repeats, int32_t group) {
    delete mEvent;
    mEvent = event;
    Set(duration, repeats, group);
}

void SPlainTimer::FireNow() {
    // The event itself goes out here, not a clone, so mEvent is cleared; repeats still left are
    // lost.
    if (mEvent && mManager) mManager->Post(mEvent);
    else delete mEvent;
    mEvent = nullptr;
    Kill();
}

uint32_t SIdleTimer::GetNow() {
    uint32_t now = GetAppNow();
    int32_t x, y;
    bool down = ReadMouse(&x, &y);
    // A held button counts as activity at every tick, even with the mouse at rest.
    if (down || x != mLastX || y != mLastY) {
        mLastX = x;
        mLastY = y;
        mStart = now;
    }
    return now;
}

void SIdleTimer::SetEvent(uint32_t duration, VEvent *event, int32_t repeats, int32_t group) {
    // Read first, so that mouse travel from before the start does not count as a move.
    ReadMouse(&mLastX, &mLastY);
    SPlainTimer::SetEvent(duration, event, repeats, group);
}

uint32_t SClickResetTimer::GetNow() {
    uint32_t now = GetAppNow();
    int32_t x, y;
    if (ReadMouse(&x, &y)) mStart = now;
    return now;
}

uint32_t SMoveResetTimer::GetNow() {
    uint32_t now = GetAppNow();
    int32_t x, y;
    ReadMouse(&x, &y);
    if (x != mLastX || y != mLastY) {
        mLastX = x;
        mLastY = y;
        mStart = now;
    }
    return now;
}

void SMoveResetTimer::SetEvent(uint32_t duration, VEvent *event, int32_t repeats, int32_t group) {
    ReadMouse(&mLastX, &mLastY);
    SPlainTimer::SetEvent(duration, event, repeats, group);
}

STimerManager::~STimerManager() {
    for (TList<VTimer *> *list : {&mRunning, &mPending})
        for (auto *n = list->GetHead(); n; n = n->next) delete n->data;
}

void STimerManager::AddPending(VTimer *timer) { mPending.AddTail(timer); }

void STimerManager::Remove(VTimer *timer) {
    int32_t id = timer->GetId();
    auto same = [id](VTimer *t) { return t->GetId() == id; };
    if (auto *n = mRunning.FindIf(same)) {
        mRunning.RemoveNode(n);
    } else if (auto *p = mPending.FindIf(same)) {
        mPending.RemoveNode(p);
    } else {
        ShowAssertion(kAssertListRemoval, "false", "STimerManager", 102);
    }
}

void STimerManager::InsertSorted(VTimer *timer) {
    // Ordered by when each timer is due, measured from this tick. The time
    // left from a timer's own last tick would not do: a timer behind one
    // that is not due is not ticked, its last tick grows old, and a timer
    // started later could be placed ahead of it though due after it, so
    // that the walk, stopping at the first timer not due, passed over it.
    const int32_t due = DueIn(timer);
    auto *pos = mRunning.GetHead();
    while (pos && DueIn(pos->data) < due) pos = pos->next;
    mRunning.InsertBefore(pos, timer);
}

void STimerManager::Tick(uint32_t now) {
    mPrevious = mNow;
    mNow = now;
    bool fired = false, idle = false;
    auto *node = mRunning.GetHead();
    // Stops at the first timer not due while none has answered 1; once one has, the walk goes on
    // to the end of the list.
    while (node && !(idle && !fired)) {
        VTimer *timer = node->data;
        auto *next = node->next;
        switch (timer->Tick()) {
        case 0:
            idle = true;
            break;
        case 1:
            fired = true;
            // The last timer stays in place. Any other goes through the pending list with
            // mKeepStart set, so that Start does not reset the period it already began.
            if (next) {
                timer->mKeepStart = 1;
                Remove(timer);
                AddPending(timer);
            }
            break;
        default:
            Remove(timer);
            delete timer;
            break;
        }
        node = next;
    }
    if (mNow == mPrevious) return;
    while (auto *n = mPending.GetHead()) {
        VTimer *timer = n->data;
        mPending.Unlink(timer);
        if (!timer->mKeepStart) timer->Start();
        InsertSorted(timer);
    }
}

int32_t STimerManager::NextDueIn(uint32_t now) const {
    int32_t next = INT32_MAX;
    for (auto *n = mRunning.GetHead(); n; n = n->next) {
        const VTimer *t = n->data;
        if (t->IsFinished() || t->IsPaused()) continue;
        // An unsigned difference read as signed: start 100 and period 50 give 30 at now 120, and
        // -10 when overdue at 160.
        next = std::min(next, static_cast<int32_t>(t->mStart + t->mDuration - now));
    }
    // A timer started since the last tick counts its period from the next
    // tick, so from now at the earliest; one that fired keeps its start.
    for (auto *n = mPending.GetHead(); n; n = n->next) {
        const VTimer *t = n->data;
        if (t->IsFinished()) continue;
        // The cap keeps a very long period distinct from INT32_MAX, the answer when no timer is
        // waiting.
        const int32_t in = t->mKeepStart ? static_cast<int32_t>(t->mStart + t->mDuration - now)
                                         : static_cast<int32_t>(std::min<uint32_t>(t->mDuration, INT32_MAX - 1));
        next = std::min(next, in);
    }
    return next;
}

void STimerManager::ControlGroup(int32_t group, int32_t operation) {
    for (TList<VTimer *> *list : {&mRunning, &mPending}) {
        for (auto *n = list->GetHead(); n; n = n->next) {
            VTimer *t = n->data;
            if (t->GetGroup() != group || t->IsFinished()) continue;
            if (operation == kGroupPause) {
                if (!t->IsPaused()) {
                    // Marks only timers that this call stopped, so a group resume leaves alone
                    // those that were paused before it.
                    t->mGroupPaused = 1;
                    t->Pause();
                }
            } else if (operation == kGroupResume) {
                if (t->mGroupPaused) {
                    t->mGroupPaused = 0;
                    t->Resume();
                }
            } else if (operation == kGroupKill) {
                t->Kill();
            }
        }
    }
}

APITimer::~APITimer() { Kill(); }

void APITimer::StartKind(TimerKind kind, uint32_t period, const VEvent &event, int32_t repeats,
                         int32_t group) {
    STimerManager *manager = GetAppTimerManager();
    bool existed = mTimer != nullptr;
    // A handle started with another kind than its timer's gets a new timer.
    if (existed && mTimer->Kind() != kind) {
        // Clears mTimer through SPlainTimer::Kill, so a new timer is made below; the old one stays
        // listed until a tick deletes it.
        Kill();
        existed = false;
    }
    if (!mTimer) {
        SEventManager *events = GetAppEventManager();
        switch (kind) {
        case kTimerPlain: mTimer = new SPlainTimer(events, this); break;
        case kTimerIdle: mTimer = new SIdleTimer(events, this); break;
        case kTimerClickReset: mTimer = new SClickResetTimer(events, this); break;
        case kTimerMoveReset: mTimer = new SMoveResetTimer(events, this); break;
        }
    }
    if (repeats == kNotGiven) repeats = sDefaultRepeats;
    if (group == kNotGiven) group = sDefaultGroup;
    if (kind == kTimerPlain) DebugTrace("Starting timer ID: %d\n", mTimer->GetId());
    mTimer->SetEvent(period, event.Clone(), repeats, group);
    // Only a timer that already existed is on a list; moved to pending, it begins its period
    // afresh.
    if (existed) manager->Remove(mTimer);
    manager->AddPending(mTimer);
}

void APITimer::Start(uint32_t period, const VEvent &event, int32_t repeats, int32_t group) {
    StartKind(kTimerPlain, period, event, repeats, group);
}
void APITimer::StartIdle(uint32_t period, const VEvent &event, int32_t repeats, int32_t group) {
    StartKind(kTimerIdle, period, event, repeats, group);
}
void APITimer::StartMoveReset(uint32_t period, const VEvent &event, int32_t repeats, int32_t group) {
    StartKind(kTimerMoveReset, period, event, repeats, group);
}
void APITimer::StartClickReset(uint32_t period, const VEvent &event, int32_t repeats, int32_t group) {
    StartKind(kTimerClickReset, period, event, repeats, group);
}

void APITimer::FireNow() {
    if (mTimer) mTimer->FireNow();
}

void APITimer::Kill() {
    if (mTimer) mTimer->Kill();
}

int32_t APITimer::IsDone() const { return !mTimer || mTimer->IsFinished() ? 1 : 0; }

void APITimers::SetDefaultGroup(int32_t group) { sDefaultGroup = group; }
int32_t APITimers::GetDefaultGroup() { return sDefaultGroup; }
void APITimers::SetDefaultRepeats(int32_t repeats) { sDefaultRepeats = repeats; }
int32_t APITimers::GetDefaultRepeats() { return sDefaultRepeats; }
void APITimers::PauseGroup(int32_t group) { GetAppTimerManager()->ControlGroup(group, kGroupPause); }
void APITimers::ResumeGroup(int32_t group) { GetAppTimerManager()->ControlGroup(group, kGroupResume); }
void APITimers::KillGroup(int32_t group) { GetAppTimerManager()->ControlGroup(group, kGroupKill); }
