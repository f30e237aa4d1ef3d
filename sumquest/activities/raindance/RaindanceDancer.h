#pragma once
// One of the four dancers of Lopkin's Raindance. A dancer stands in a
// line-up showing a still pose and, on request, takes one turn: a wiggle, a
// dance, a solo dance with its sound, or its exit. The turn ends when both
// its animation and its sound (or the stand-in for no sound) have arrived;
// 100 ms later the dancer posts the done event the scene gave it, once,
// and stops listening. The completion messages carry no dancer identity,
// so the scene lets only one dancer take a turn at a time.
#include <cstdint>

#include "APIAnimation.h"
#include "APISounds.h"
#include "SEventManager.h"
#include "STimers.h"

enum : int32_t {
    kEventDancerAnimDone = 2001,
    kEventDancerSoundDone = 2002,
    kEventDancerAllDone = 2003,
};

struct DancerPlace {
    int32_t x, y, depth;
};

class RaindanceDancer : public VEventHandler {
public:
    RaindanceDancer() = default;
    ~RaindanceDancer() override;
    RaindanceDancer(const RaindanceDancer &) = delete;
    RaindanceDancer &operator=(const RaindanceDancer &) = delete;

    int32_t HandleEvent(VEvent &event) override;

    // Stands the dancer of kind at position of a line-up of count dancers
    // (the introduction's fixed line-up of four, or the performance's).
    void Place(int32_t kind, int32_t position, int32_t count, int32_t fixedLineUp);
    int32_t GetKind() const { return m_nKind; }
    int32_t GetX() const { return GetPlace().x; }
    int32_t GetY() const { return GetPlace().y; }
    int32_t GetDepth() const { return GetPlace().depth; }
    int32_t IsRegistered() const { return m_bRegistered; }

    void LoadPose();
    void ShowPose();
    void LoadWiggle();
    void LoadDance();
    void LoadSolo();
    void LoadExit();

    // Turns; each posts (id, second, third) when it is over.
    void Wiggle(int32_t id, int32_t second, int32_t third);
    void Dance(int32_t id, int32_t second, int32_t third);
    void DanceWithSound(int32_t id, int32_t second, int32_t third);
    void Exit(int32_t id, int32_t second, int32_t third);

    // Ends a turn early: a late completion message then reaches no dancer.
    void Reset();
    // As Reset, and the pose goes too.
    void Clear();

    int32_t DanceFirstFrame() const { return DanceFirstFrameAt(m_nKind, GetX()); }
    int32_t ExitLastFrame() const { return ExitLastFrameAt(m_nKind, GetX()); }

    // The frame a dance starts at for a dancer of kind standing at x (the
    // further right, the later the dance starts), and the last frame of its
    // exit, both kept within the animation.
    static int32_t DanceFirstFrameAt(int32_t kind, int32_t x);
    static int32_t ExitLastFrameAt(int32_t kind, int32_t x);
    // Where position stands in the fixed line-up or in a performance of
    // count dancers.
    static DancerPlace PlaceOf(int32_t fixedLineUp, int32_t count, int32_t position);
    // The line-up count shared by all dancers: the count of the last Place.
    static int32_t LineUpCount();
    // The kind's toggle, flipped at every Place of a dancer of that kind.
    static int32_t KindToggle(int32_t kind);

    APIAnimation &DancePicture() { return m_cDance; }
    APIAnimation &PosePicture() { return m_cPose; }
    APIAnimation &WigglePicture() { return m_cWiggle; }
    APISounds &Sound() { return m_cSound; }

private:
    DancerPlace GetPlace() const;
    void BeginTurn(const char *what, int32_t id, int32_t second, int32_t third);
    void Unregister();

    int32_t m_nKind = 0;
    int32_t m_nPosition = 0;
    int32_t m_nArrivals = 0;
    int32_t m_nDoneId = 0, m_nDoneSecond = 0, m_nDoneThird = 0;
    int32_t m_bFixedLineUp = 0;
    int32_t m_bKeepPoseHidden = 0;
    int32_t m_bRegistered = 0;
    APIAnimation m_cDance;
    APIAnimation m_cPose;
    APIAnimation m_cWiggle;
    APISounds m_cSound;
    APITimer m_cTimer;
};
