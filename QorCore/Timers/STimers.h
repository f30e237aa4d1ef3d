#pragma once
// Timers: post an event after a period, a number of times or for ever. A
// plain timer counts the frame clock; the input-sensitive kinds restart their
// period when the mouse moves or a button is held.
#include <cstdint>

#include "SEventManager.h"
#include "TList.h"

class APITimer;

class VTimer {
public:
    VTimer();
    virtual ~VTimer() {}
    virtual void Fire() {}
    virtual uint32_t GetNow() = 0;
    virtual void Set(uint32_t duration, int32_t repeats, int32_t group);
    virtual void Start();
    virtual void Pause();
    virtual void Resume();
    virtual void Kill();
    // 0 nothing changed, 1 fired or its due time moved, 2 finished.
    virtual int32_t Tick();
    virtual void Dump();

    uint32_t TimeLeft() const { return mStart + mDuration - mLast; }
    int32_t GetId() const { return mId; }
    int32_t GetGroup() const { return mGroup; }
    int32_t IsPaused() const { return mPaused; }
    int32_t IsFinished() const { return mFinished; }

    int32_t mGroupPaused = 0;
    int32_t mKeepStart = 0;
    uint32_t mStart = 0;
    int32_t mGroup = 0;
    uint32_t mLast = 0;
    uint32_t mDuration = 0;
    int32_t mRepeatsLeft = 0;
    int32_t mPaused = 1;
    int32_t mFinished = 0;

private:
    int32_t mId;
};

// Which of the four kinds a timer is.
enum TimerKind { kTimerPlain, kTimerIdle, kTimerClickReset, kTimerMoveReset };

class SPlainTimer : public VTimer {
public:
    SPlainTimer(SEventManager *manager, APITimer *owner) : mManager(manager), mOwner(owner) {}
    ~SPlainTimer() override;
    void Fire() override;
    uint32_t GetNow() override;
    void Kill() override;
    virtual void SetEvent(uint32_t duration, VEvent *event, int32_t repeats, int32_t group);
    // Posts the held event itself, forgets it and kills the timer.
    void FireNow();
    virtual TimerKind Kind() const { return kTimerPlain; }

protected:
    VEvent *mEvent = nullptr;
    SEventManager *mManager;
    APITimer *mOwner;
};

class SIdleTimer : public SPlainTimer {
public:
    using SPlainTimer::SPlainTimer;
    uint32_t GetNow() override;
    void SetEvent(uint32_t duration, VEvent *event, int32_t repeats, int32_t group) override;
    TimerKind Kind() const override { return kTimerIdle; }

private:
    int32_t mLastX = 0, mLastY = 0;
};

class SClickResetTimer : public SPlainTimer {
public:
    using SPlainTimer::SPlainTimer;
    uint32_t GetNow() override;
    TimerKind Kind() const override { return kTimerClickReset; }
};

class SMoveResetTimer : public SPlainTimer {
public:
    using SPlainTimer::SPlainTimer;
    uint32_t GetNow() override;
    void SetEvent(uint32_t duration, VEvent *event, int32_t repeats, int32_t group) override;
    TimerKind Kind() const override { return kTimerMoveReset; }

private:
    int32_t mLastX = 0, mLastY = 0;
};

// Group operations of STimerManager::ControlGroup.
enum { kGroupPause = 0, kGroupResume = 1, kGroupKill = 2 };

class STimerManager {
public:
    STimerManager() = default;
    ~STimerManager();
    STimerManager(const STimerManager &) = delete;
    STimerManager &operator=(const STimerManager &) = delete;

    void Tick(uint32_t now);
    void AddPending(VTimer *timer);
    void Remove(VTimer *timer);
    void InsertSorted(VTimer *timer);
    // Milliseconds from this tick until the timer is due (below 0 when it
    // is overdue).
    int32_t DueIn(const VTimer *timer) const { return static_cast<int32_t>(timer->mStart + timer->mDuration - mNow); }
    // Milliseconds from now (the frame clock) until the first timer falls
    // due, at the earliest: 0 or below when one is due (a timer started
    // since the last tick counts its period from the next one); INT32_MAX
    // with none running.
    int32_t NextDueIn(uint32_t now) const;
    void ControlGroup(int32_t group, int32_t operation);

    int32_t GetRunningCount() const { return mRunning.GetCount(); }
    int32_t GetPendingCount() const { return mPending.GetCount(); }

private:
    uint32_t mPrevious = 0;
    uint32_t mNow = 0;
    TList<VTimer *> mRunning;
    TList<VTimer *> mPending;
};

// The game's handle on one timer.
class APITimer {
public:
    APITimer() = default;
    ~APITimer();
    APITimer(const APITimer &) = delete;
    APITimer &operator=(const APITimer &) = delete;

    void Start(uint32_t period, const VEvent &event, int32_t repeats = kNotGiven, int32_t group = kNotGiven);
    void StartIdle(uint32_t period, const VEvent &event, int32_t repeats = kNotGiven, int32_t group = kNotGiven);
    void StartMoveReset(uint32_t period, const VEvent &event, int32_t repeats = kNotGiven,
                        int32_t group = kNotGiven);
    void StartClickReset(uint32_t period, const VEvent &event, int32_t repeats = kNotGiven,
                         int32_t group = kNotGiven);
    void FireNow();
    void Kill();
    int32_t IsDone() const;
    VTimer *GetTimer() const { return mTimer; }

private:
    friend class SPlainTimer;
    void StartKind(TimerKind kind, uint32_t period, const VEvent &event, int32_t repeats, int32_t group);
    SPlainTimer *mTimer = nullptr;
};

class APITimers {
public:
    static void SetDefaultGroup(int32_t group);
    static int32_t GetDefaultGroup();
    static void SetDefaultRepeats(int32_t repeats);
    static int32_t GetDefaultRepeats();
    static void PauseGroup(int32_t group);
    static void ResumeGroup(int32_t group);
    static void KillGroup(int32_t group);
};

// The application's timer manager and frame clock, which the timers and
// APITimer use; the application sets them while it runs.
STimerManager *GetAppTimerManager();
void SetAppTimerManager(STimerManager *manager);
uint32_t GetAppNow();
void SetAppNow(uint32_t now);
