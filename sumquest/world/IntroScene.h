#pragma once
// The start scene. Title mode: the maker's logo (picture, movie, sound),
// then the title and its animation, while the machine is rated; then the
// Garden. Balloon mode (after step 3009, which nothing in the game posts):
// balloons rise, a sign slides down and the character asks the child to
// choose: the blue balloon opens the player wheel, the red one leads to the
// Garden.
#include <cstdint>

#include "APIAnimation.h"
#include "APIMovie.h"
#include "APISounds.h"
#include "shell/GameScene.h"
#include "PlayerWheel.h"
#include "STimers.h"

// Moves one looping picture in equal steps; a click or space ends the
// slide at once. Its completion event is posted at the end.
class IntroSlider : public VEventHandler {
public:
    ~IntroSlider() override;
    int32_t HandleEvent(VEvent &event) override;
    void Configure(const char *name, int32_t depth, int32_t x, int32_t y, int32_t stepX, int32_t stepY, int32_t endX,
                   int32_t endY, int32_t periodMs);
    void Start(const SAppEvent &completion);
    // Ends a slide without its completion (the scene is left).
    void Stop();
    int32_t GetY() const { return m_nY; }

private:
    SString m_sName;
    int32_t m_nDepth = 0, m_nX = 0, m_nY = 0, m_nStepX = 0, m_nStepY = 0, m_nEndX = 0, m_nEndY = 0, m_nPeriod = 0;
    APIAnimation m_cPicture;
    APITimer m_cStepTimer;
    VEvent *m_pCompletion = nullptr;
    bool m_bRegistered = false;
};

class IntroBalloons : public VEventHandler {
public:
    ~IntroBalloons() override;
    int32_t HandleEvent(VEvent &event) override;
    void Start();
    void Stop();
    int32_t IsRegistered() const { return m_bRegistered; }

private:
    void Launch(int32_t i);

    int32_t m_nRating = 0;
    bool m_bRegistered = false;
    APIAnimation m_cBalloons[7];
    int32_t m_bFree[7] = {1, 1, 1, 1, 1, 1, 1};
    APITimer m_cRise[7];
    APITimer m_cLaunch;
};

class IntroScene : public GameScene, public MPersistent {
public:
    IntroScene();
    ~IntroScene() override;
    int32_t HandleEvent(VEvent &event) override;
    void Setup() override;
    void Cleanup() override;
    MPersistent &GetPersistentPart() override { return *this; }
    void Serialize() override {}
    void OnBalloonClick(const SString &name);

    int32_t IsIntroDone() const { return m_bIntroDone; }
    PlayerWheel &Wheel() { return m_cWheel; }
    IntroBalloons &Balloons() { return m_cBalloons; }
    APIMovie &LogoMovie() { return m_cLogoMovie; }

private:
    void Refresh();
    void SlideSign(bool down, int32_t completion);

    int32_t m_bIntroDone = 0;
    APIAnimation m_cLogo;
    APIMovie m_cLogoMovie;
    APISounds m_cLogoSound;
    APITimer m_cMeasureTimer;
    APITimer m_cRedBalloonTimer;
    APIAnimation m_cTitleBackdrop;
    APIAnimation m_cTitle;
    APIAnimation m_cTitleAnimation;
    int32_t m_bLogoSoundDone = 0;
    int32_t m_bTitleDone = 0;
    int32_t m_bQuestionAsked = 0;
    APIAnimation m_cBalloonBackdrop;
    IntroSlider m_cSignSlider;
    APIAnimation m_cSignLoop;
    APITimer m_cQuestionTimer;
    IntroBalloons m_cBalloons;
    PlayerWheel m_cWheel;
    bool m_bRegistered = false;
    // From the logo's arrival to the Intro's end the game waits for the
    // player (typed words, a skip) with its clicks off.
    bool m_bWaitsForWords = false;
};
