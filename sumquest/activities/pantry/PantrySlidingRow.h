#pragma once
// One wagon row of the pantry: seven still pieces and a part that animates
// while the row slides; the row slides as one and posts its event on
// arrival. Both rows' arrivals are the same event (1801): the pantry always
// slides both together, so whichever row hears it first ends its slide.
#include <cstdint>

#include "APIAnimation.h"
#include "SEventManager.h"

class PantrySlidingRow : public VEventHandler {
public:
    PantrySlidingRow() = default;
    ~PantrySlidingRow() override;
    PantrySlidingRow(const PantrySlidingRow &) = delete;
    PantrySlidingRow &operator=(const PantrySlidingRow &) = delete;
    int32_t HandleEvent(VEvent &event) override;

    void Load();
    int32_t IsLoaded() const { return m_bLoaded; }
    void SetX(int32_t x);
    int32_t GetX();
    // event null: nothing is posted on arrival.
    void SlideTo(int32_t x, int32_t duration, const SAppEvent *event);
    // Lets go of the pictures; a slide under way ends without its event.
    void Release();
    bool IsSliding() const { return m_bRegistered; }

    APIAnimation &Piece(int32_t i) { return m_cPieces[i]; }
    APIAnimation &AnimatedPart() { return m_cAnimatedPart; }

private:
    void Unregister();

    APIAnimation m_cPieces[7];
    APIAnimation m_cAnimatedPart;
    SAppEvent *m_pKept = nullptr;
    int32_t m_bLoaded = 0;
    int32_t m_nX = 0;
    bool m_bRegistered = false;
};
