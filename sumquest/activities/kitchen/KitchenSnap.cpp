/*
 * Slides the answer card and its number in and out as a pair. Show places both at the right with
 * the number hidden and must come before a slide. Slide then starts two moves and a sound that
 * each report kSnapDone, and HandleEvent posts the kept event after the third report. ShowAnswer
 * reveals the number, and Release drops a pending event without posting it.
 */
#include "KitchenSnap.h"

#include "shell/AppGlue.h"
#include "shell/GameTrace.h"
#include "PlatformServices.h"
#include "shell/SceneMedia.h"

namespace {
constexpr int32_t kNone = APIAnimation::kNotGiven;
constexpr int32_t kSnapDone = 1501;
constexpr int32_t kOffX = 641, kOnX = 524, kNumberDx = 25;
}  // namespace

KitchenSnap::~KitchenSnap() {
    Unregister();
    delete m_pSnapEvent;
}

void KitchenSnap::Unregister() {
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
    m_bRegistered = false;
}

void KitchenSnap::Show(const char *numberPicture, int32_t value) {
    m_cCard.Set(SString("ycke0005"), 500);
    m_cCard.ShowFrame(kNone, kNone, kNone, kOffX, 328);
    // Frame value + 1 shows the value: 7 uses frame 8.
    m_cNumber.Set(SString(numberPicture), 499, value + 1, value + 1);
    m_cNumber.ShowFrame(kNone, kNone, kNone, m_cCard.GetX() + kNumberDx, 338);
    m_cNumber.Hide();
    m_bShown = 1;
    GameTrace::Line("card %d", value);
}

void KitchenSnap::Slide(const SAppEvent *event, int32_t line, int32_t cardX) {
    // The event of an interrupted slide is dropped, and the count of endings starts anew below.
    delete m_pSnapEvent;
    m_pSnapEvent = nullptr;
    if (event) {
        m_pSnapEvent = event->Clone();
        if (!m_pSnapEvent) ShowAssertion(112, "m_pSnapEvent", "NibbetsKitchen", line);
    }
    m_nJoin = 0;
    SAppEvent done(kSnapDone, SString());
    m_cCard.MoveTo(cardX, kNone, kNone, kNone, done, 1000);
    m_cNumber.MoveTo(cardX + kNumberDx, kNone, kNone, kNone, done, 1000);
    PlayClip(m_cSlideSound, "ycks5015", &done);
    if (!m_bRegistered) APIEvents::AddHandler(this, 300);
    m_bRegistered = true;
}

void KitchenSnap::SnapIn(const SAppEvent &event) {
    GameTrace::Line("card slides in");
    Slide(&event, 426, kOnX);
}

void KitchenSnap::SnapOut(const SAppEvent *event, int32_t dx) {
    GameTrace::Line("card slides out");
    Slide(event, 449, kOffX + dx);
}

int32_t KitchenSnap::HandleEvent(VEvent &event) {
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    if (a.mInt1 != kSnapDone) return 1;
    event.SetHandled();
    // The endings are counted even when no event is kept, so that the card still stops being a
    // handler.
    if (++m_nJoin == 3) {
        Unregister();
        VEvent *kept = m_pSnapEvent;
        m_pSnapEvent = nullptr;
        if (kept) {
            APIEvents::Post(*kept);
            delete kept;
        }
    }
    return 1;
}

void KitchenSnap::ShowAnswer() { m_cNumber.Show(); }

void KitchenSnap::Release() {
    Unregister();
    delete m_pSnapEvent;
    m_pSnapEvent = nullptr;
    m_cCard.Release();
    m_cNumber.Release();
    m_bShown = 0;
}
