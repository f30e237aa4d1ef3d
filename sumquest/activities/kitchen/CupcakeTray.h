#pragma once
// A kitchen tray: its picture, up to twelve cupcakes placed from
// "CKCupCor.txt", the hidden picture of its count and the clip that says
// it. It slides onto the table and off again; the event it was given is
// posted once both the slide sound and the move have ended, in whichever
// order they end.
#include <cstdint>

#include "APIAnimation.h"
#include "APISounds.h"
#include "Cupcake.h"
#include "SEventManager.h"
#include "SString.h"

enum : int32_t { kTrayFirst = 0, kTraySecond = 1, kTrayTakeAway = 2 };

class CupcakeTray : public VEventHandler {
public:
    CupcakeTray() = default;
    ~CupcakeTray() override;
    CupcakeTray(const CupcakeTray &) = delete;
    CupcakeTray &operator=(const CupcakeTray &) = delete;

    // Off the table at the kind's start place; cupcake i answers to the
    // hotspot "cupcake" + (i + firstNumber).
    void SetUp(int32_t kind, const char *countPicture, const char *numberWord, int32_t count, int32_t firstNumber);
    void SlideIn(const SAppEvent &event);
    void SlideOut(const SAppEvent &event);
    int32_t HandleEvent(VEvent &event) override;

    // n is a hotspot number: cupcake n - firstNumber of this tray. Numbers
    // outside the tray change nothing and answer 0.
    void PopCupcake(int32_t n, const SAppEvent &event);
    void MarkCupcake(int32_t n);
    void AddTopping(int32_t n);
    int32_t IsCupcakePopped(int32_t n);
    int32_t IsCupcakeMarked(int32_t n);
    int32_t HasTopping(int32_t n);
    int32_t IsCupcakeEaten(int32_t n);
    void ClearMarks();
    void RemoveCupcake(int32_t n);
    int32_t GetCupcakeLeft(int32_t n);
    int32_t GetCupcakeTop(int32_t n);

    void ShowCountAndSay(const SAppEvent &event);
    void SayCount(const SAppEvent &event);
    void HideCount();

    // Lets go of the pictures, the hotspots and a slide under way (a tray
    // caught mid-slide by a scene change must not stay a handler).
    void Release();
    int32_t IsSetUp() const { return m_bSetUp; }
    int32_t IsSliding() const { return m_bRegistered ? 1 : 0; }
    int32_t GetCount() const { return m_nCount; }
    int32_t GetFirstNumber() const { return m_nFirst; }
    APIAnimation &Picture() { return m_cTray; }
    APIAnimation &CountPicture() { return m_cCountPicture; }

private:
    void MoveTo(int32_t x);
    void Slide(const SAppEvent &event, const char *sound, int32_t x);
    Cupcake *At(int32_t n);
    void Unregister();

    APIAnimation m_cTray;
    int32_t m_nKind = 0;
    int32_t m_nCount = 0;
    int32_t m_nFirst = 0;
    APIAnimation m_cCountPicture;
    Cupcake m_cCupcakes[12];
    SString m_sNumberWord;
    VEvent *m_pEvent = nullptr;
    int32_t m_nJoin = 0;
    APISounds m_cSlideSound;
    int32_t m_bSetUp = 0;
    bool m_bRegistered = false;
};
