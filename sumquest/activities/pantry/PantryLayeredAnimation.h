#pragma once
// The pantry's two-layer animation: one cel animation on two handles at two
// depths. "Out" plays when a wagon is done and "in" before the next one
// starts, each on both layers one after the other (the first chosen at
// random), with its sound restarting for each layer.
#include <cstdint>

#include "APIAnimation.h"
#include "APISounds.h"
#include "SEventManager.h"

class PantryLayeredAnimation : public VEventHandler {
public:
    PantryLayeredAnimation() = default;
    ~PantryLayeredAnimation() override;
    PantryLayeredAnimation(const PantryLayeredAnimation &) = delete;
    PantryLayeredAnimation &operator=(const PantryLayeredAnimation &) = delete;
    int32_t HandleEvent(VEvent &event) override;

    void SetUp();
    void PlayOut(const SAppEvent &event);
    void PlayIn(const SAppEvent &event);
    // layer 1 is layer A, 0 layer B.
    void PlayOutOn(int32_t secondPass, int32_t layer);
    void PlayInOn(int32_t secondPass, int32_t layer);
    // A sequence under way ends without its event.
    void Stop();
    bool IsPlaying() const { return m_bRegistered; }

    APIAnimation &LayerA() { return m_cLayerA; }
    APIAnimation &LayerB() { return m_cLayerB; }

private:
    void Begin(const SAppEvent &event);
    void PlayOn(int32_t step, int32_t secondPass, int32_t layer);

    SAppEvent *m_pKept = nullptr;
    APIAnimation m_cLayerA;
    APIAnimation m_cLayerB;
    APISounds m_cSound;
    bool m_bRegistered = false;
};
