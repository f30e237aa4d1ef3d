/*
 * Lays out a tray and its cupcakes beside the table and slides them in or out as one group. SetUp
 * must come first, since the slides use the kind and positions it stores; SlideIn and SlideOut
 * then go through Slide, which keeps a copy of the caller's event and makes the tray an event
 * handler. HandleEvent counts two endings, stops being a handler and posts the kept event. Calls
 * that take a hotspot number reach their cupcake through At. Release ends a slide without posting
 * its event.
 */
#include "CupcakeTray.h"

#include <cstdio>

#include "APIResources.h"
#include "shell/AppGlue.h"
#include "shell/GameTrace.h"
#include "PlatformServices.h"
#include "Random.h"
#include "shell/SceneMedia.h"
#include "shell/TableLookup.h"

namespace {

constexpr int32_t kNone = APIAnimation::kNotGiven;
// Posted by both the slide sound and the tray's move. The answer card uses another id, 1501, so it
// can slide beside a tray without upsetting this count.
constexpr int32_t kSlideDone = 2001;
constexpr int32_t kSlideMs = 1500;

struct TrayKind {
    const char *picture;
    int32_t startX, tableX, y;
    int32_t countDx, countY;
    const char *slideIn;
};

const TrayKind kKinds[3] = {
    {"ycke0003", -260, 19, 232, 81, 343, "ycks5000"},
    {"ycke0004", 641, 269, 233, 102, 344, "ycks5011"},
    {"ycke0006", -600, -1, 238, 98, 360, "ycks5012"},
};
const char kSlideOut[] = "ycks5013";

}  // namespace

CupcakeTray::~CupcakeTray() {
    Unregister();
    delete m_pEvent;
}

void CupcakeTray::Unregister() {
    // RemoveHandler is skipped once the event manager is gone, so a tray may outlive it.
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
    m_bRegistered = false;
}

void CupcakeTray::SetUp(int32_t kind, const char *countPicture, const char *numberWord, int32_t count,
                        int32_t firstNumber) {
    const TrayKind &k = kKinds[kind];
    m_nKind = kind;
    m_nCount = count;
    m_nFirst = firstNumber;
    m_cTray.Set(SString(k.picture), 600);
    m_cTray.ShowFrame(kNone, kNone, kNone, k.startX, k.y);
    // Frame count + 1 shows the count: 5 cupcakes use frame 6.
    m_cCountPicture.Set(SString(countPicture), 599, count + 1, count + 1);
    m_cCountPicture.ShowFrame(kNone, kNone, kNone, k.startX + k.countDx, k.countY);
    m_cCountPicture.Hide();
    m_sNumberWord = SString(numberWord ? numberWord : "");
    int32_t variant = kind == kTrayFirst ? 0 : kind == kTraySecond ? 1 : PickRandom(0, 1);

    APICResourceList places;
    places.Load(SString("CKCupCor.txt"));
    char trayText[16], countText[16];
    std::snprintf(trayText, sizeof trayText, "%d", kind + 1);
    std::snprintf(countText, sizeof countText, "%d", count);
    int32_t row = FindRowByTwoChecked(places, "CKCupCor.txt", "tray", trayText, "number of cupcakes", countText);
    // The array holds twelve cupcakes while m_nCount keeps the count as given, so the loops over
    // m_nCount test for 12 as well.
    for (int32_t i = 0; i < count && i < 12; ++i) {
        char column[8];
        std::snprintf(column, sizeof column, "x%d", i + 1);
        int32_t x = places.GetInt(column, row);
        std::snprintf(column, sizeof column, "y%d", i + 1);
        int32_t y = places.GetInt(column, row);
        // The table's x is for a tray already on the table, so it is shifted by startX - tableX.
        // For the first kind that is -260 - 19 = -279: an x of 100 starts at -179, and the slide
        // of +279 brings it to 100.
        m_cCupcakes[i].SetUp(count <= 7, variant, x + k.startX - k.tableX, y);
        SString hotspot;
        hotspot.Format("cupcake%d", i + firstNumber);
        gSceneHotspots.EnableHotspot(hotspot);
        gSceneHotspots.BringToFront(hotspot);
        m_cCupcakes[i].Body().AttachHotspot(hotspot, gSceneHotspots);
    }
    places.Unload();
    m_bSetUp = 1;
    GameTrace::Line("tray %d set up %d from %d", kind, count, firstNumber);
}

void CupcakeTray::MoveTo(int32_t x) {
    // Worked out before the tray moves. The cupcakes and the count picture travel the same
    // distance in the same time, which keeps them in place on the tray; only the tray's own move
    // reports its end.
    int32_t dx = x - m_cTray.GetX();
    m_cTray.MoveTo(x, kNone, kNone, kNone, SAppEvent(kSlideDone, SString()), kSlideMs);
    m_cCountPicture.MoveTo(m_cCountPicture.GetX() + dx, kNone, kNone, kNone, gNoneEvent, kSlideMs);
    for (int32_t i = 0; i < m_nCount && i < 12; ++i) m_cCupcakes[i].MoveBy(dx, kSlideMs);
}

void CupcakeTray::Slide(const SAppEvent &event, const char *sound, int32_t x) {
    // One slide at a time: a slide started over another replaces its event.
    delete m_pEvent;
    m_pEvent = event.Clone();
    if (!m_pEvent) ShowAssertion(112, "mEvent", "NibbetsKitchen", 206);
    m_nJoin = 0;
    // SlideIn and SlideOut have already set gWorkEvent to kSlideDone, so the end of the sound is
    // one of the two awaited signals.
    PlayClip(m_cSlideSound, sound, &gWorkEvent);
    MoveTo(x);
    if (!m_bRegistered) APIEvents::AddHandler(this, 300);
    m_bRegistered = true;
}

void CupcakeTray::SlideIn(const SAppEvent &event) {
    gWorkEvent.Set(kSlideDone, SString());
    GameTrace::Line("tray %d slides in", m_nKind);
    Slide(event, kKinds[m_nKind].slideIn, kKinds[m_nKind].tableX);
}

void CupcakeTray::SlideOut(const SAppEvent &event) {
    gWorkEvent.Set(kSlideDone, SString());
    GameTrace::Line("tray %d slides out", m_nKind);
    Slide(event, kSlideOut, kKinds[m_nKind].startX);
}

int32_t CupcakeTray::HandleEvent(VEvent &event) {
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    if (a.mInt1 == kSlideDone && ++m_nJoin == 2) {
        // Unregistering and clearing m_pEvent come before the post, so a slide begun in answer to
        // it finds the tray free and keeps its own event.
        Unregister();
        VEvent *kept = m_pEvent;
        m_pEvent = nullptr;
        if (kept) {
            APIEvents::Post(*kept);
            delete kept;
        }
    }
    if (a.mInt1 >= 2000 && a.mInt1 <= 2998) event.SetHandled();
    return 1;
}

Cupcake *CupcakeTray::At(int32_t n) {
    // With m_nFirst 4 and three cupcakes, 4 to 6 give the indexes 0 to 2, while 3 and 7 give null.
    int32_t i = n - m_nFirst;
    return i >= 0 && i < m_nCount && i < 12 ? &m_cCupcakes[i] : nullptr;
}

void CupcakeTray::PopCupcake(int32_t n, const SAppEvent &event) {
    if (Cupcake *c = At(n)) c->Pop(event);
}
void CupcakeTray::MarkCupcake(int32_t n) {
    if (Cupcake *c = At(n)) c->Mark();
}
void CupcakeTray::AddTopping(int32_t n) {
    if (Cupcake *c = At(n)) c->AddTopping();
}
int32_t CupcakeTray::IsCupcakePopped(int32_t n) { return At(n) ? At(n)->IsPopped() : 0; }
int32_t CupcakeTray::IsCupcakeMarked(int32_t n) { return At(n) ? At(n)->IsMarked() : 0; }
int32_t CupcakeTray::HasTopping(int32_t n) { return At(n) ? At(n)->HasTopping() : 0; }
// A number outside the tray answers 1 here, so a caller that passes over eaten cupcakes passes
// over it too.
int32_t CupcakeTray::IsCupcakeEaten(int32_t n) { return At(n) ? At(n)->IsEaten() : 1; }

void CupcakeTray::ClearMarks() {
    for (int32_t i = 0; i < m_nCount && i < 12; ++i) m_cCupcakes[i].Unmark();
}

void CupcakeTray::RemoveCupcake(int32_t n) {
    if (Cupcake *c = At(n)) c->Remove();
    SString hotspot;
    hotspot.Format("cupcake%d", n);
    gSceneHotspots.DisableHotspot(hotspot);
}

int32_t CupcakeTray::GetCupcakeLeft(int32_t n) { return At(n) ? At(n)->Body().GetLeft() : 0; }
int32_t CupcakeTray::GetCupcakeTop(int32_t n) { return At(n) ? At(n)->Body().GetTop() : 0; }

void CupcakeTray::ShowCountAndSay(const SAppEvent &event) {
    m_cCountPicture.Show();
    SayCount(event);
}

void CupcakeTray::SayCount(const SAppEvent &event) { PlayClip(gVoiceSound, m_sNumberWord.c_str(), &event); }

void CupcakeTray::HideCount() { m_cCountPicture.Hide(); }

void CupcakeTray::Release() {
    Unregister();
    delete m_pEvent;
    m_pEvent = nullptr;
    m_cCountPicture.Release();
    m_cTray.Release();
    for (int32_t i = 0; i < 12; ++i) {
        m_cCupcakes[i].Release();
        SString hotspot;
        hotspot.Format("cupcake%d", i + m_nFirst);
        gSceneHotspots.DisableHotspot(hotspot);
    }
    m_bSetUp = 0;
}
