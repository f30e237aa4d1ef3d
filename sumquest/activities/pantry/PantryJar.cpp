/*
 * Sets up a jar from a table of three kinds and runs its lid as a chain of step events. PlayLid
 * lifts the lid, wobbles it and sets it down again, while CloseLid waits for both the lid and its
 * sound. Either way kJarDone posts the kept event and unregisters the jar. The lid's depth changes
 * on the way: 501 lies behind the body at 500, 499 in front of it.
 */
#include "PantryJar.h"

#include "shell/AppGlue.h"
#include "shell/SceneMedia.h"

namespace {

constexpr int32_t kNone = APIAnimation::kNotGiven;

struct JarKind {
    const char *picture;
    int32_t bodyX;
    const char *lid;
    int32_t lidX, lidYTop, lidYBottom;
};
const JarKind kKinds[3] = {
    {"ytpa1001", 156, "ytpa1012", 157, 49, 162},
    {"ytpa1002", 156, "ytpa1013", 158, 45, 158},
    {"ytpa1003", 152, "ytpa1012", 157, 49, 162},
};

enum : int32_t {
    kLidDown = 1601,
    kLidSoundDone = 1602,
    kLidLifted = 1603,
    kLidUp = 1604,
    kLidWobbled = 1605,
    kLidLowered = 1606,
    kLidStill = 1607,
    kJarDone = 1608,
};

// A kind outside 0..2 falls back to the first.
const JarKind &Kind(int32_t kind) { return kKinds[kind < 0 || kind > 2 ? 0 : kind]; }

}  // namespace

// Slots 0 to 4 form the top shelf and 5 to 9 the bottom one, 75 apart. Kind 0 in slot 7 is column
// 2 at the bottom: body at 306, 183 and lid at 307, 162.
JarPlace PantryJarPlace(int32_t kind, int32_t slot) {
    const JarKind &k = Kind(kind);
    int32_t column = slot % 5;
    bool bottom = slot >= 5;
    return {k.bodyX + 75 * column, bottom ? 183 : 70, k.lidX + 75 * column, bottom ? k.lidYBottom : k.lidYTop};
}

void PantryJar::SetUp(int32_t kind, int32_t number, int32_t goods) {
    Release();
    // Prepared but not shown; the number appears only through ShowNumber. Number 13 uses frame 14
    // and stands in slot 3.
    m_cLabel.Set(SString("ytpa2020"), 499, number + 1, number + 1);
    SetNumber(number);
    JarPlace place = PantryJarPlace(kind, number % 10);
    Place(Kind(kind).picture, goods + 2, 500, place.x, place.y, "jar");
    ShowEmpty();
    m_cLid.Set(SString(Kind(kind).lid), 501);
    m_cLid.ShowFrame(501, 1, kNone, place.lidX, place.lidY);
    m_bLidBusy = 0;
}

void PantryJar::CloseLid(const SAppEvent &event) {
    KeepEvent(event);
    m_nLidJoin = 0;
    m_cLid.Start(Step(GetNumber(), kLidDown), kNone, 1, 2);
    SAppEvent sound = Step(GetNumber(), kLidSoundDone);
    PlayClip(gVoiceSound, "ytps5001", &sound);
    Register();
}

void PantryJar::PlayLid(const SAppEvent &event) {
    KeepEvent(event);
    m_cLid.Start(Step(GetNumber(), kLidLifted), kNone, 1, 2);
    m_bLidBusy = 1;
    Register();
}

// Cuts the wobble short but posts the chain's last step itself, so the handler still clears the
// busy flag, posts the kept event and unregisters.
void PantryJar::StopLid() {
    m_cLid.Release();
    m_cLid.ShowFrame(501, 1);
    APIEvents::Post(Step(GetNumber(), kLidStill));
}

void PantryJar::LoadLid() { m_cLid.Load(); }

void PantryJar::ShowNumber() {
    if (!m_cLabel.GetObject()) m_cLabel.ShowFrame();
    else m_cLabel.Show();
}

void PantryJar::Release() {
    DropKept();
    Unregister();
    m_bLidBusy = 0;
    ReleaseAnimations();
    m_cLid.Release();
    m_cLabel.Release();
}

int32_t PantryJar::HandleEvent(VEvent &event) {
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    if (a.mInt1 != GetNumber() || a.mInt2 < kLidDown || a.mInt2 > kJarDone) return 1;
    event.SetHandled();
    const int32_t id = GetNumber();
    switch (a.mInt2) {
    case kLidDown:
        // The closed lid rests in front of the body. The step then falls through to be counted
        // together with the sound.
        m_cLid.ShowFrame(499, 3);
        [[fallthrough]];
    case kLidSoundDone:
        if (++m_nLidJoin == 2) APIEvents::Post(Step(id, kJarDone));
        break;
    case kLidLifted:
        // Frame 3 is the raised lid, passed on the way up and again on the way down; between them
        // the wobble runs from frame 4 to the last.
        m_cLid.Start(Step(id, kLidUp), 499, 3, 3);
        break;
    case kLidUp:
        m_cLid.Start(Step(id, kLidWobbled), 499, 4, m_cLid.GetLastFrame(), kNone, 4);
        break;
    case kLidWobbled:
        m_cLid.Start(Step(id, kLidLowered), 499, 3, 3);
        break;
    case kLidLowered:
        m_cLid.Start(Step(id, kLidStill), 501, 1, 2, kNone, 2);
        break;
    case kLidStill:
        m_cLid.ShowFrame(kNone, 1);
        m_bLidBusy = 0;
        APIEvents::Post(Step(id, kJarDone));
        break;
    case kJarDone:
        PostKept();
        Unregister();
        break;
    default:
        break;
    }
    return 1;
}
