/*
 * Moves one bug's two pictures together through picking up, carrying and landing. PickUp registers
 * the bug as an event handler and starts a timer that keeps choosing whether the little picture
 * shows. ReturnHome or MoveToTray then keeps the scene's event and starts a move and a clip. When
 * both have reported, the bug stops listening and posts that event. LoadBugColorTable has to come
 * before Init, which looks the pictures up in the shared table.
 */
#include "CollectedBug.h"

#include "shell/AppGlue.h"
#include "shell/GameTrace.h"
#include "PlatformServices.h"
#include "Random.h"
#include "SHotspots.h"
#include "shell/TableLookup.h"

APICResourceList gBugColorTable;

void LoadBugColorTable() { gBugColorTable.Load(SString("BCColor.txt")); }
void ReleaseBugColorTable() { gBugColorTable.Unload(); }

CollectedBug::CollectedBug() : m_nId(NextObjectId()) {}

CollectedBug::~CollectedBug() {
    delete m_pPending;
    // A bug deleted in mid-move must not stay in the manager's list of handlers.
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
}

void CollectedBug::Register() {
    // Guards against entering the same handler twice.
    if (m_bRegistered) return;
    APIEvents::AddHandler(this, 300);
    m_bRegistered = 1;
}

void CollectedBug::Unregister() {
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
    m_bRegistered = 0;
}

void CollectedBug::KeepEvent(const SAppEvent &event, int32_t line) {
    // A bug has one outstanding event at most; a newer one replaces the older without posting it.
    delete m_pPending;
    m_pPending = static_cast<SAppEvent *>(event.Clone());
    if (!m_pPending) ShowAssertion(0, "mEvent", "BugCollecting", line);
}

void CollectedBug::Init(const char *character, const char *colour, int32_t shape, int32_t homeX, int32_t homeY) {
    m_sCharacter = SString(character);
    m_nHomeX = homeX;
    m_nHomeY = homeY;
    int32_t row = FindRowChecked(gBugColorTable, "BCColor.txt", "color", colour);
    // Depth 10200 puts the big picture far behind and 80 puts the little one in front; the shape
    // is the frame number in both.
    m_cBig.Set(SString(gBugColorTable.GetStr("big bug", row)), 10200, shape, shape);
    m_cLittle.Set(SString(gBugColorTable.GetStr("little bug", row)), 80, shape, shape);
    m_bInTray = 0;
}

void CollectedBug::Show(int32_t slot) {
    m_cBig.ShowFrame();
    m_cLittle.ShowFrame();
    // The little picture is started but hidden, so that Track need only show it later.
    m_cLittle.Hide();
    SetX(m_nHomeX);
    SetY(m_nHomeY);
    // Slot 3 gives "bug3". Track recognises other bugs by these first three letters.
    m_sHotspot.Format("bug%d", static_cast<int>(slot));
    m_cBig.AttachHotspot(m_sHotspot, gSceneHotspots);
    gSceneHotspots.EnableHotspot(m_sHotspot);
}

void CollectedBug::PickUp() {
    // An event still kept from an earlier move is dropped, not posted.
    delete m_pPending;
    m_pPending = nullptr;
    // A little nearer than the 10200 of the bugs at rest, so the carried one passes in front of
    // them.
    m_cBig.SetDepth(10100);
    for (APIAnimation *picture : {&m_cBig, &m_cLittle})
        picture->StartDrag(picture->GetLeft() + picture->GetWidth() / 2, picture->GetTop() + picture->GetHeight() / 2);
    // While carried, the bug must not be found under its own middle by Track. Leaving the scene is
    // blocked too, until ReturnHome or MoveToTray allows it again.
    gSceneHotspots.DisableHotspot(m_sHotspot);
    gSceneHotspots.DisableHotspot(SString("exit scene"));
    PlayNavClip5002NoEvent();
    Register();
    m_cTrackTimer.Start(10, SAppEvent(kEventBugTrack, SString()), 0);
}

void CollectedBug::ReturnHome(const SAppEvent &event) {
    KeepEvent(event, 227);
    gSceneHotspots.EnableHotspot(SString("exit scene"));
    // Counting starts anew: one arrival comes from the big picture and one from the clip. The
    // little picture moves along without reporting.
    m_nArrivals = 0;
    for (APIAnimation *picture : {&m_cBig, &m_cLittle}) picture->EndDrag();
    m_cBig.MoveTo(m_nHomeX, m_nHomeY, kNotGiven, kNotGiven, SAppEvent(kEventBugBigHome, SString()));
    m_cLittle.MoveTo(m_nHomeX, m_nHomeY, kNotGiven, kNotGiven, gNoneEvent);
    PlayNavEffect001(SAppEvent(kEventBugClipDone, SString()));
}

void CollectedBug::MoveToTray(int32_t x, int32_t y, const SAppEvent &event) {
    KeepEvent(event, 247);
    gSceneHotspots.EnableHotspot(SString("exit scene"));
    m_nArrivals = 0;
    for (APIAnimation *picture : {&m_cBig, &m_cLittle}) picture->EndDrag();
    m_cBig.MoveTo(x, y, kNotGiven, kNotGiven, gNoneEvent);
    // Here the little picture reports instead of the big one; the clip is again the second
    // arrival.
    m_cLittle.MoveTo(x, y, kNotGiven, kNotGiven, SAppEvent(kEventBugLittleInTray, SString()));
    // The tray place becomes the bug's home, so GetHomeX and GetHomeY give it from now on.
    m_nHomeX = x;
    m_nHomeY = y;
    PlayNavClip5010(SAppEvent(kEventBugClipDone, SString()));
    m_bInTray = 1;
}

void CollectedBug::MoveDown(int32_t dy, int32_t ms) {
    // The x is not given, so only the height changes. No event is attached, and the move does not
    // count as an arrival.
    for (APIAnimation *picture : {&m_cBig, &m_cLittle})
        picture->MoveTo(kNotGiven, picture->GetY() + dy, kNotGiven, kNotGiven, gNoneEvent, ms);
}

void CollectedBug::SetX(int32_t x) {
    m_cBig.SetX(x);
    m_cLittle.SetX(x);
}

void CollectedBug::SetY(int32_t y) {
    m_cBig.SetY(y);
    m_cLittle.SetY(y);
}

void CollectedBug::Release() {
    delete m_pPending;
    m_pPending = nullptr;
    Unregister();
    m_sCharacter = SString();
    m_cBig.Release();
    m_cLittle.Release();
    // A bug that was never shown has no hotspot name to turn off.
    if (m_sHotspot.GetLength() > 0) gSceneHotspots.DisableHotspot(m_sHotspot);
    m_sHotspot = SString();
    m_bInTray = 0;
}

void CollectedBug::Track() {
    // Under a glass, or over another bug, only the big picture shows.
    int32_t x = m_cLittle.GetX() + m_cLittle.GetWidth() / 2;
    // The test point is the middle of the little picture, not the mouse position.
    int32_t y = m_cLittle.GetY() + m_cLittle.GetHeight() / 2;
    SString name;
    APIHotspots::NameAt(x, y, name);
    bool covers = name == "bouncel's magnifying glass" || name == "pim's magnifying glass" ||
                  (name.GetLength() >= 3 && name.c_str()[0] == 'b' && name.c_str()[1] == 'u' &&
                   name.c_str()[2] == 'g');
    // Show and Hide are called only when the state changes, though the timer asks again and again.
    if (m_cLittle.IsVisible() && covers) m_cLittle.Hide();
    else if (!m_cLittle.IsVisible() && !covers) m_cLittle.Show();
}

void CollectedBug::Arrived() {
    // Picture and clip may finish in either order; the test for exactly 2 posts the end once.
    if (++m_nArrivals == 2) APIEvents::Post(SAppEvent(kEventBugMoveDone, SString()));
}

int32_t CollectedBug::HandleEvent(VEvent &event) {
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    if (a.mInt1 < 2000 || a.mInt1 > 2998) return 1;
    switch (a.mInt1) {
    case kEventBugTrack:
        Track();
        break;
    case kEventBugBigHome:
        m_cBig.SetDepth(10200);
        // Back home the bug can be picked up again. The tray case leaves the hotspot off, so a
        // sorted bug stays put.
        gSceneHotspots.EnableHotspot(m_sHotspot);
        Arrived();
        break;
    case kEventBugLittleInTray:
        m_cBig.SetDepth(10200);
        m_cLittle.SetDepth(300);
        Arrived();
        break;
    case kEventBugClipDone:
        Arrived();
        break;
    case kEventBugMoveDone:
        // Tracking and listening end before the scene is told, so a bug sent home already counts
        // as at home when that event arrives.
        m_cTrackTimer.Kill();
        Unregister();
        if (m_pPending) {
            SAppEvent *pending = m_pPending;
            m_pPending = nullptr;
            APIEvents::Post(*pending);
            delete pending;
        }
        break;
    default:
        break;
    }
    event.SetHandled();
    return 1;
}
