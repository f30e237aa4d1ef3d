/*
 * Runs one table part as a small sequence of application events carrying its name, and holds the
 * three hotspot sets that the parts share. SetUp places the part and registers it, PickUp starts
 * the drag, and ReturnHome, DropInFunnel or DropInFunnelWrong ends it. A right drop passes through
 * the funnel steps and a movie before the stored done event is posted; a wrong one leads to a
 * reject clip and event 3047. Joins hold a step back until both its sound and its movement have
 * ended.
 */
#include "ContraptionPart.h"

#include "shell/AppGlue.h"
#include "AsbApp.h"
#include "shell/GameTrace.h"
#include "shell/SceneMedia.h"
#include "shell/TableLookup.h"

namespace {

constexpr int32_t kNone = APIAnimation::kNotGiven;
const char *const kRejectClips[] = {"ybns5003", "ybns5009", nullptr};
const char *const kHotspotFiles[3] = {"ybnscnl1.hot", "ybnscnl2.hot", "ybnscnl3.hot"};

APIHotspotSet sLevelHotspots[3];
bool sLevelHotspotsLoaded = false;

// Where a part enters the funnel, falls, and is spat out.
constexpr int32_t kFunnelX = 218, kFunnelY = 110, kFunnelDownY = 230;
constexpr int32_t kSpatX = 340, kSpatY = 232;
constexpr int32_t kFunnelDepth = 575, kFunnelScale = 75;

}  // namespace

// Each entry of the scene loads them anew: a game that ended with the scene
// current (a test's run, say) took its hotspot manager along.
void LoadContraptionHotspots() {
    for (int32_t i = 0; i < 3; ++i) {
        sLevelHotspots[i].Load(SString(kHotspotFiles[i]));
        GameTrace::Line("hot + %s", kHotspotFiles[i]);
    }
    sLevelHotspotsLoaded = true;
}

void UnloadContraptionHotspots() {
    // The flag makes a second unload do nothing. Loading does not look at it and loads all three
    // sets each time.
    if (!sLevelHotspotsLoaded) return;
    for (int32_t i = 0; i < 3; ++i) {
        sLevelHotspots[i].Unload();
        GameTrace::Line("hot - %s", kHotspotFiles[i]);
    }
    sLevelHotspotsLoaded = false;
}

APIHotspotSet &ContraptionHotspots(int32_t level) { return sLevelHotspots[level < 0 ? 0 : level > 2 ? 2 : level]; }

void EnableContraptionHotspots(bool on) {
    if (!sLevelHotspotsLoaded) return;
    for (APIHotspotSet &set : sLevelHotspots) {
        if (on) set.Enable();
        else set.Disable();
    }
}

// Falls in a straight line from 86 at y 330 to 0 at y 409, with fixed values outside that band. A
// part centred at 370 gets 39 * 86 / 79 = 42, as the integer division drops the rest.
int32_t ContraptionSweepOffset(int32_t centreY) {
    if (centreY < 330) return 86;
    if (centreY > 409) return 1;
    return (409 - centreY) * 86 / 79;
}

ContraptionPart::ContraptionPart() : m_cRejectClips(kRejectClips) {}

ContraptionPart::~ContraptionPart() {
    // The event manager may already be gone when the part is destroyed, so it is asked for before
    // the handler is removed.
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
}

SAppEvent ContraptionPart::Step(int32_t id) const { return SAppEvent(id, kNotGiven, kNotGiven, kNotGiven, m_sName); }

bool ContraptionPart::SecondArrival(int32_t &join) {
    if (++join < 2) return false;
    join = 0;
    return true;
}

void ContraptionPart::SetUp(const SString &name, const SSimpleTable &table, const char *tableName, int32_t x,
                            int32_t y, int32_t index, int32_t level) {
    // Must come before the name and level change: Release uses the old ones to disable the old
    // hotspot, and removes the old handler so that the part is not registered twice.
    Release();
    m_sName = name;
    m_nLevel = level;
    // Gives each table place its own depth: places 0 to 12 get 350 down to 338.
    m_nDepth = 350 - index;
    int32_t row = FindRowChecked(table, tableName, "name", name.c_str());
    // Table places are centres, while the picture is placed 80 left of and 60 above them: centre
    // (160, 370) gives home (80, 310). PickUp and SweepOffset use the same 80 and 60, so change
    // them together.
    m_nHomeX = x - 80;
    m_nHomeY = y - 60;
    m_nDoneId = m_nDoneInt2 = 0;
    m_nFunnelJoin = m_nRejectJoin = m_nReturnJoin = 0;
    ContraptionHotspots(level).EnableHotspot(m_sName);
    const char *image = table.GetStr("prtimage", row);
    m_cPicture.Set(SString(image ? image : ""), m_nDepth, kNone, kNone, kNone, kNone, m_nHomeX, m_nHomeY);
    APIEvents::AddHandler(this, 50);
    m_bRegistered = 1;
}

void ContraptionPart::Show() {
    // The first showing has to create the picture object with ShowFrame; later ones only make the
    // existing object visible again.
    if (!m_cPicture.GetObject()) m_cPicture.ShowFrame(m_nDepth);
    else m_cPicture.Show();
}

void ContraptionPart::Hide() {
    if (m_cPicture.GetObject()) m_cPicture.Hide();
}

void ContraptionPart::AttachHotspot() { m_cPicture.AttachHotspot(m_sName, ContraptionHotspots(m_nLevel)); }

void ContraptionPart::EnableWayOut() {
    gWorldHotspots.EnableHotspot(SString("CHP"));
    gSceneHotspots.EnableHotspot(SString("exit scene"));
}

void ContraptionPart::PickUp() {
    GameTrace::Line("pick up %s", m_sName.c_str());
    m_cPicture.SetDepth(80);
    // The hotspot rides on the picture, so it is off while the part is carried. ReturnHome turns
    // it on again; after a right drop it stays off.
    ContraptionHotspots(m_nLevel).DisableHotspot(m_sName);
    HideGameCursor();
    m_cPicture.StartDrag(APIMouse::GetX(), APIMouse::GetY(), 80, 60, gUnboundedRect);
}

void ContraptionPart::ReturnHome(int32_t id, int32_t int2) {
    GameTrace::Line("home %s", m_sName.c_str());
    ContraptionHotspots(m_nLevel).EnableHotspot(m_sName);
    EnableWayOut();
    m_cPicture.EndDrag();
    // The caller's event goes out with an empty name, so it is not taken for one of this part's
    // own steps. The scale is left alone, because carrying does not change it.
    m_cPicture.MoveTo(m_nHomeX, m_nHomeY, m_nDepth, kNone, SAppEvent(id, int2, kNotGiven, kNotGiven, SString()));
}

void ContraptionPart::DropInFunnel(int32_t id, int32_t int2) {
    GameTrace::Line("funnel %s right", m_sName.c_str());
    // Kept until the sequence ends, since several events pass between the drop and the post in
    // kPartSwallowed.
    m_nDoneId = id;
    m_nDoneInt2 = int2;
    m_cPicture.EndDrag();
    m_cPicture.MoveTo(kFunnelX, kFunnelY, kFunnelDepth, kFunnelScale, Step(kPartIntoFunnel));
}

void ContraptionPart::DropInFunnelWrong(int32_t id, int32_t int2) {
    GameTrace::Line("funnel %s wrong", m_sName.c_str());
    m_nDoneId = id;
    m_nDoneInt2 = int2;
    m_cPicture.EndDrag();
    m_cPicture.MoveTo(kFunnelX, kFunnelY, kFunnelDepth, kFunnelScale, Step(kPartWrongIntoFunnel));
}

void ContraptionPart::Release() {
    m_cPicture.EndDrag();
    m_cPicture.Release();
    m_cSound.Stop();
    // The name goes with the part: a later release must not disable the
    // hotspot of a new part that has the name now.
    if (!m_sName.IsEmpty()) ContraptionHotspots(m_nLevel).DisableHotspot(m_sName);
    m_sName = SString();
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
    m_bRegistered = 0;
}

int32_t ContraptionPart::HandleEvent(VEvent &event) {
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    // Every part that is set up listens for the same ids, so the name decides whose step it is.
    // Two parts on the table must therefore never share a name.
    if (a.mInt1 < kPartIntoFunnel || a.mInt1 > kPartLastStep || !(a.mName == m_sName)) return 1;
    event.SetHandled();
    GameTrace::Line("app %d in part %s", a.mInt1, m_sName.c_str());
    switch (a.mInt1) {
    case kPartIntoFunnel:
    case kPartWrongIntoFunnel: {
        // The sound and the fall both end in the next step; only the second
        // arrival goes on.
        bool right = a.mInt1 == kPartIntoFunnel;
        int32_t &join = right ? m_nFunnelJoin : m_nRejectJoin;
        // Clears an arrival left over from a run that was broken off; otherwise the first arrival
        // of this run would count as the second.
        join = 0;
        SAppEvent next = Step(right ? kPartDownFunnel : kPartRejected);
        PlayClip(m_cSound, "ybns5000", &next);
        m_cPicture.MoveTo(kFunnelX, kFunnelDownY, kFunnelDepth, kFunnelScale, next);
        break;
    }
    case kPartDownFunnel:
        if (!SecondArrival(m_nFunnelJoin)) break;
        gMovie.Set(SString("ybna2060"), 600, kNone, 298, 2, kNone, 0, kNone, -1);
        GameTrace::Line("movie ybna2060");
        gMovie.Play(Step(kPartSwallowed));
        break;
    case kPartSwallowed:
        Hide();
        // Posted only after the picture is hidden, so whoever handles the done event finds the
        // part gone from view.
        PostAppEvent(m_nDoneId, m_nDoneInt2);
        EnableWayOut();
        break;
    case kPartRejected: {
        if (!SecondArrival(m_nRejectJoin)) break;
        // Jumps the picture from the bottom of the funnel, (218, 230), to the place where it is
        // spat out. It keeps the funnel's scale of 75 until kPartGoHome.
        m_cPicture.SetX(kSpatX);
        m_cPicture.SetY(kSpatY);
        m_cPicture.SetDepth(kFunnelDepth);
        SAppEvent next = Step(kPartSpatOut);
        PlayClip(m_cSound, m_cRejectClips.NextName(), &next);
        break;
    }
    case kPartSpatOut:
        PostAppEvent(3047);
        break;
    case kPartBackOut:
        APIEvents::Post(Step(kPartGoHome));
        break;
    case kPartGoHome: {
        m_nReturnJoin = 0;
        SAppEvent next = Step(kPartHome);
        PlayNavEffect001(next);
        // Scale 100 undoes the 75 set on the way into the funnel. The move and the sound both end
        // in kPartHome, where the join lets only the second one post 3049.
        m_cPicture.MoveTo(m_nHomeX, m_nHomeY, m_nDepth, 100, next);
        break;
    }
    case kPartHome:
        if (SecondArrival(m_nReturnJoin)) PostAppEvent(3049);
        break;
    case kPartReturned:
        ContraptionHotspots(m_nLevel).EnableHotspot(m_sName);
        EnableWayOut();
        PostAppEvent(m_nDoneId, m_nDoneInt2);
        break;
    default:
        break;
    }
    return 1;
}
