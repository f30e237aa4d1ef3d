/*
 * Runs a basket's own sequences as chains of step events: a public call keeps the caller's event,
 * starts pictures or a sound with a step event attached and registers the basket; HandleEvent then
 * takes one step after another until kBasketDone posts the kept event and unregisters. ReturnHome
 * waits for three endings counted by Join, while PourInto leads through the pour picture that the
 * baskets share. CutOff ends whatever is running, so a new SetUp or PickUp starts from rest.
 */
#include "PantryBasket.h"

#include "shell/AppGlue.h"
#include "shell/SceneMedia.h"

namespace {

constexpr int32_t kNone = APIAnimation::kNotGiven;

enum : int32_t {
    kBodyHome = 1501,
    kLabelHome = 1502,
    kDropSoundDone = 1503,
    kOverJar = 1504,
    kPoured = 1505,
    kPouredBack = 1506,
    kBasketDone = 1508,
};

}  // namespace

APIAnimation *PantryBasket::sPour = nullptr;

void PantryBasket::SetUp(int32_t number, int32_t goods, int32_t x, int32_t y, int32_t guided) {
    CutOff();
    SetNumber(number);
    m_nHomeX = x;
    m_nHomeY = y;
    // Frame 1 is the empty basket, so goods kind 0 uses frame 2 and kind 3 uses frame 5.
    Place("ytpa1000", goods + 2, 200, x, y, "basket");
    ShowFull();
    m_cLabel.Set(SString("ytpa1005"), 199, number + 1, number + 1);
    m_cLabel.ShowFrame(199, number + 1, kNone, x, y);
    m_bGuided = guided;
    m_bEmptied = 0;
}

void PantryBasket::CutOff() {
    m_bBusy = 0;
    Unregister();
    DropKept();
}

void PantryBasket::PickUp(const SAppEvent *event, int32_t grabX, int32_t grabY) {
    CutOff();
    APIAnimation &body = Body();
    // The distance from the body's position to its centre: left 100, width 60 and x 90 give 40.
    // The label is dragged by the body's offsets, not its own, so it keeps its place on the
    // basket.
    int32_t offsetX = body.GetLeft() + body.GetWidth() / 2 - body.GetX();
    int32_t offsetY = body.GetTop() + body.GetHeight() / 2 - body.GetY();
    StartDrag(grabX, grabY);
    m_cLabel.SetDepth(49);
    m_cLabel.StartDrag(grabX, grabY, offsetX, offsetY, gUnboundedRect);
    HideHighlight();
    PlayNavClip("ynvs5001", event);
}

void PantryBasket::ReturnHome(const SAppEvent *event, int32_t dropSound) {
    if (event) KeepEvent(*event);
    else DropKept();
    // Cleared before the three parts start, since Join posts only when the count is exactly 3.
    m_nJoin = 0;
    SAppEvent bodyHome = Step(GetSlot(), kBodyHome);
    MoveTo(m_nHomeX, m_nHomeY, &bodyHome, 0);
    // Without a label picture the step is posted directly; otherwise the count would stop at 2 and
    // the basket would stay busy.
    if (m_cLabel.GetObject())
        m_cLabel.MoveTo(m_nHomeX, m_nHomeY, kNone, kNone, Step(GetSlot(), kLabelHome));
    else
        APIEvents::Post(Step(GetSlot(), kLabelHome));
    SAppEvent dropped = Step(GetSlot(), kDropSoundDone);
    if (dropSound) PlayNavClip("ynvx001", &dropped);
    else APIEvents::Post(dropped);
    m_bBusy = 1;
    Register();
}

void PantryBasket::PourInto(const SAppEvent &event, int32_t x, int32_t y, int32_t secondPass) {
    KeepEvent(event);
    SAppEvent over = Step(GetSlot(), kOverJar, secondPass);
    if (sPour && sPour->IsDone()) {
        // Started and hidden at once: its height tells where the basket
        // must stand for the goods to fall into the jar.
        sPour->Start(gNoneEvent, kNone, kNone, kNone, kNone, 1);
        sPour->Hide();
        int32_t h = sPour->GetHeight();
        sPour->SetX(x);
        // The basket stands its pour picture's height above the pour point: y 183 and height 120
        // give 63.
        sPour->SetY(y - h);
        MoveTo(x, y - h, &over, 0);
        m_cLabel.MoveTo(x, y - h, kNone, kNone, gNoneEvent);
    } else {
        APIEvents::Post(over);
    }
    m_bBusy = 1;
    Register();
}

// Moves the home place by the row's travel, so the basket keeps its spot on the wagon: from -192
// to 640 a home x of 87 becomes 919.
void PantryBasket::Shift(int32_t newRowX, int32_t oldRowX, int32_t duration) {
    m_nHomeX += newRowX - oldRowX;
    MoveTo(m_nHomeX, m_nHomeY, nullptr, duration);
    m_cLabel.MoveTo(m_nHomeX, kNone, kNone, kNone, gNoneEvent, duration);
}

void PantryBasket::Release() {
    CutOff();
    ReleaseAnimations();
    m_cLabel.Release();
}

void PantryBasket::Join() {
    if (++m_nJoin == 3) APIEvents::Post(Step(GetSlot(), kBasketDone));
}

int32_t PantryBasket::HandleEvent(VEvent &event) {
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    // Baskets of both rows share the slots 0 to 9, so being registered only during a sequence also
    // decides which one reacts.
    if (a.mInt1 != GetSlot() || a.mInt2 < kBodyHome || a.mInt2 > kBasketDone) return 1;
    event.SetHandled();
    switch (a.mInt2) {
    case kBodyHome:
        // A basket that comes home emptied gets no highlight, as its full picture is hidden.
        if (m_bGuided && IsFullShown()) ShowHighlight();
        RestoreDepths();
        Join();
        break;
    case kLabelHome:
        m_cLabel.SetDepth(199);
        Join();
        break;
    case kDropSoundDone:
        Join();
        break;
    case kOverJar:
        if (sPour) {
            if (a.mInt3 == 1) sPour->Start(Step(GetSlot(), kPouredBack), kNone, kNone, kNone, kNone, 2);
            else sPour->Start(Step(GetSlot(), kPoured), kNone, kNone, kNone, kNone, 1);
        }
        // From here the pour picture stands in for the basket; the second pass shows body and
        // label again.
        HideBody();
        m_cLabel.Hide();
        break;
    case kPoured: {
        // Set after the first pass already; the scene counts emptied baskets to find out whether
        // the wagon is done.
        m_bEmptied = 1;
        if (sPour) sPour->ShowFrame(kNone, 3);
        SAppEvent done = Step(GetSlot(), kBasketDone);
        PlayClip(gVoiceSound, "ytps5000", &done);
        break;
    }
    case kPouredBack:
        ShowEmpty();
        m_cLabel.Show();
        APIEvents::Post(Step(GetSlot(), kBasketDone));
        break;
    case kBasketDone:
        PostKept();
        m_bBusy = 0;
        Unregister();
        break;
    default:
        break;
    }
    return 1;
}
