/*
 * Plays the "out" and "in" sequences, each in two passes over two pictures of the same animation.
 * Begin keeps the caller's event and registers the handler, and PlayOn starts a layer with an
 * event naming the sequence, pass and layer. When that event comes back, HandleEvent leaves the
 * layer on its still frame and either plays the other layer or posts the kept event.
 */
#include "PantryLayeredAnimation.h"

#include "shell/GameTrace.h"
#include "PlatformServices.h"
#include "Random.h"

namespace {

constexpr int32_t kNone = APIAnimation::kNotGiven;
constexpr int32_t kOut = 1701;
constexpr int32_t kIn = 1702;

// Frames of each sequence on each layer, and the frame it then stands on.
struct Frames {
    // The still frame is where the opposite sequence begins on that layer: out on A plays 39 to 56
    // and rests on 1, in on A plays 1 to 19 and rests on 39. Out and in are therefore meant to
    // alternate.
    int32_t first, last, still;
};
// [sequence: out, in][layer: B, A]
const Frames kFrames[2][2] = {
    {{57, 74, 20}, {39, 56, 1}},
    {{20, 38, 57}, {1, 19, 39}},
};

}  // namespace

PantryLayeredAnimation::~PantryLayeredAnimation() {
    delete m_pKept;
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
}

// Both layers start on the first frame of their out sequence, 39 and 57, so PlayOut has to come
// first.
void PantryLayeredAnimation::SetUp() {
    Stop();
    m_cLayerA.Set(SString("ytpa2008"), 400, kNone, kNone, kNone, kNone, kNone, kNone, kNone, -1.0f, 0);
    m_cLayerA.ShowFrame(400, 39);
    m_cLayerB.Set(SString("ytpa2008"), 399, kNone, kNone, kNone, kNone, kNone, kNone, kNone, -1.0f, 0);
    m_cLayerB.ShowFrame(399, 57);
    m_cSound.SetName(SString("ytps2008"));
}

void PantryLayeredAnimation::Stop() {
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
    m_bRegistered = false;
    delete m_pKept;
    m_pKept = nullptr;
}

// An event still kept from an earlier sequence is dropped unposted.
void PantryLayeredAnimation::Begin(const SAppEvent &event) {
    delete m_pKept;
    m_pKept = static_cast<SAppEvent *>(event.Clone());
    if (!m_pKept) ShowAssertion(0, "mEvent", "TumbosPantry", __LINE__);
    if (!m_bRegistered) APIEvents::AddHandler(this, 300);
    m_bRegistered = true;
}

void PantryLayeredAnimation::PlayOut(const SAppEvent &event) {
    Begin(event);
    PlayOutOn(0, PickRandom(0, 1));
}

void PantryLayeredAnimation::PlayIn(const SAppEvent &event) {
    Begin(event);
    PlayInOn(0, PickRandom(0, 1));
}

void PantryLayeredAnimation::PlayOutOn(int32_t secondPass, int32_t layer) { PlayOn(kOut, secondPass, layer); }
void PantryLayeredAnimation::PlayInOn(int32_t secondPass, int32_t layer) { PlayOn(kIn, secondPass, layer); }

// Does not register the handler itself: without Begin before it, the end of the pass would go
// unheard here.
void PantryLayeredAnimation::PlayOn(int32_t step, int32_t secondPass, int32_t layer) {
    layer = layer ? 1 : 0;
    const Frames &f = kFrames[step == kOut ? 0 : 1][layer];
    APIAnimation &picture = layer ? m_cLayerA : m_cLayerB;
    GameTrace::Line("layers %s on %c", step == kOut ? "out" : "in", layer ? 'A' : 'B');
    picture.Start(SAppEvent(step, secondPass, layer, kNotGiven, SString()), kNone, f.first, f.last, 1);
    m_cSound.PlayWithoutEvent();
}

int32_t PantryLayeredAnimation::HandleEvent(VEvent &event) {
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    if (a.mInt1 != kOut && a.mInt1 != kIn) return 1;
    event.SetHandled();
    const int32_t layer = a.mInt3 ? 1 : 0;
    m_cSound.Stop();
    (layer ? m_cLayerA : m_cLayerB).ShowFrame(kNone, kFrames[a.mInt1 == kOut ? 0 : 1][layer].still);
    if (a.mInt2 == 0) {
        // If out began on A, this plays B from 57 to 74 as the second pass, which then ends the
        // sequence.
        PlayOn(a.mInt1, 1, 1 - layer);
    } else {
        SAppEvent *kept = m_pKept;
        m_pKept = nullptr;
        // Unregistered before the post, so a sequence begun in answer to the event registers
        // afresh.
        if (m_bRegistered) APIEvents::RemoveHandler(this);
        m_bRegistered = false;
        if (kept) {
            APIEvents::Post(*kept);
            delete kept;
        }
    }
    return 1;
}
