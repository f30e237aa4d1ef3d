#pragma once
// One plant of a Garden flower patch: bare soil, a seedling, or the grown
// flower, and the growth between the last two with its sound.
#include <cstdint>

#include "APIAnimation.h"
#include "APISounds.h"
#include "MPersistent.h"
#include "SEventManager.h"
#include "SString.h"

enum : int32_t { kEventPlantGrown = 2301, kEventPlantSoundDone = 2302, kEventPlantDone = 2303 };

class GardenPlant : public VEventHandler, public MPersistent {
public:
    enum : int32_t { kNothing = 0, kBare = 1, kSeedling = 2, kGrown = 3 };

    GardenPlant() = default;
    ~GardenPlant() override;
    int32_t HandleEvent(VEvent &event) override;
    void Serialize() override;

    void Configure(const char *animation, const char *sound, int32_t x, int32_t y, int32_t depth);
    void Show();
    void SetBare() { SetState(kBare); }
    void SetSeedling() { SetState(kSeedling); }
    void SetGrown() { SetState(kGrown); }
    // Grows the seedling into the flower; event (null for none) follows
    // when both the growth and its sound are over.
    void Grow(const SAppEvent *event);
    // Ends a growth at once, posting nothing (the Garden is being left).
    void Stop();

    int32_t GetX() const { return m_nX; }
    int32_t GetY() const { return m_nY; }
    int32_t GetDepth() const { return m_nDepth; }
    int32_t GetState() const { return m_nState; }
    int32_t IsSeedling() const { return m_nState == kSeedling; }
    int32_t IsGrown() const { return m_nState == kGrown; }
    int32_t IsGrowing() const { return m_bRegistered; }
    APIAnimation &Picture() { return m_cAnimation; }

private:
    void SetState(int32_t state);
    void Unregister();

    APIAnimation m_cAnimation;
    APISounds m_cSound;
    SString m_sSoundName;
    SString m_sAnimationName;
    int32_t m_nX = 0, m_nY = 0, m_nDepth = 0;
    SAppEvent *m_pGrowEvent = nullptr;
    int32_t m_nSoundDone = 0, m_nAnimationDone = 0;
    int32_t m_nState = kNothing;
    bool m_bRegistered = false;
};
