#pragma once
// The kitchen's answer card: a card with the problem's result, hidden until
// the child picks the right shaker. It slides in from the right and out
// again; the event it keeps is posted once the sound and both moves have
// ended.
#include <cstdint>

#include "APIAnimation.h"
#include "APISounds.h"
#include "SEventManager.h"

class KitchenSnap : public VEventHandler {
public:
    KitchenSnap() = default;
    ~KitchenSnap() override;
    KitchenSnap(const KitchenSnap &) = delete;
    KitchenSnap &operator=(const KitchenSnap &) = delete;

    void Show(const char *numberPicture, int32_t value);
    void SnapIn(const SAppEvent &event);
    // event null: nothing is posted at the end.
    void SnapOut(const SAppEvent *event, int32_t dx);
    int32_t HandleEvent(VEvent &event) override;
    void ShowAnswer();
    // Lets go of the pictures and of a slide under way.
    void Release();
    int32_t IsShown() const { return m_bShown; }
    int32_t IsSliding() const { return m_bRegistered ? 1 : 0; }
    APIAnimation &Card() { return m_cCard; }
    APIAnimation &Number() { return m_cNumber; }

private:
    void Slide(const SAppEvent *event, int32_t line, int32_t cardX);
    void Unregister();

    APIAnimation m_cCard;
    APIAnimation m_cNumber;
    VEvent *m_pSnapEvent = nullptr;
    APISounds m_cSlideSound;
    int32_t m_nJoin = 0;
    int32_t m_bShown = 0;
    bool m_bRegistered = false;
};
