/*
 * Moves seven pieces and one animated part as a single row. SlideTo starts them all with the same
 * duration, but only the animated part's move reports the arrival, on which HandleEvent stops the
 * animation, unregisters and posts the kept event. The row must be loaded before it is placed or
 * slid, and loaded again after Release.
 */
#include "PantrySlidingRow.h"

#include "PlatformServices.h"

namespace {
constexpr int32_t kNone = APIAnimation::kNotGiven;
constexpr int32_t kArrived = 1801;
constexpr int32_t kPartX = 216;
constexpr int32_t kPartY = 417;
}  // namespace

PantrySlidingRow::~PantrySlidingRow() {
    delete m_pKept;
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
}

void PantrySlidingRow::Unregister() {
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
    m_bRegistered = false;
}

// Leaves the row at x 0, so callers set its position afterwards.
void PantrySlidingRow::Load() {
    for (int32_t i = 0; i < 7; ++i) {
        m_cPieces[i].Set(SString("ytpa2016"), 300, i + 1, i + 1);
        m_cPieces[i].ShowFrame(300, i + 1, kNone, 0, 0);
    }
    m_cAnimatedPart.Set(SString("ytpa2005"));
    m_cAnimatedPart.ShowFrame(299, 1, kNone, kPartX, kPartY);
    delete m_pKept;
    m_pKept = nullptr;
    m_nX = 0;
    m_bLoaded = 1;
}

void PantrySlidingRow::SetX(int32_t x) {
    m_nX = x;
    for (APIAnimation &piece : m_cPieces) piece.SetX(x);
    m_cAnimatedPart.SetX(x + kPartX);
}

// Reads the first piece, so during a slide this is the position on the way, while m_nX already
// holds the target.
int32_t PantrySlidingRow::GetX() { return m_cPieces[0].GetObject() ? m_cPieces[0].GetX() : m_nX; }

// A new slide replaces the kept event of an earlier one without posting it.
void PantrySlidingRow::SlideTo(int32_t x, int32_t duration, const SAppEvent *event) {
    delete m_pKept;
    m_pKept = nullptr;
    if (event) {
        m_pKept = static_cast<SAppEvent *>(event->Clone());
        if (!m_pKept) ShowAssertion(0, "mEvent", "TumbosPantry", __LINE__);
    }
    m_nX = x;
    for (APIAnimation &piece : m_cPieces) piece.MoveTo(x, kNone, kNone, kNone, gNoneEvent, duration);
    m_cAnimatedPart.Start(gNoneEvent, kNone, 1, m_cAnimatedPart.GetLastFrame(), 0, 1, kNone, kNone, kNone, kNone,
                          APIAnimations::GetDefaultFps());
    SAppEvent arrived(kArrived, SString());
    // The part stands 216 to the right of the row's x, so a row sliding to -192 brings it to 24.
    m_cAnimatedPart.MoveTo(x + kPartX, kNone, kNone, kNone, arrived, duration);
    // With no picture to report the arrival, it is posted at once so the caller's chain goes on.
    if (!m_cAnimatedPart.GetObject()) APIEvents::Post(arrived);
    if (!m_bRegistered) APIEvents::AddHandler(this, 300);
    m_bRegistered = true;
}

void PantrySlidingRow::Release() {
    Unregister();
    for (APIAnimation &piece : m_cPieces) piece.Release();
    m_cAnimatedPart.Release();
    delete m_pKept;
    m_pKept = nullptr;
    m_bLoaded = 0;
}

int32_t PantrySlidingRow::HandleEvent(VEvent &event) {
    if (event.GetType() != kEventApp || static_cast<SAppEvent &>(event).mInt1 != kArrived) return 1;
    event.SetHandled();
    // Still where the slide ends (a handle keeps only the x it was given).
    if (m_cAnimatedPart.GetObject()) m_cAnimatedPart.ShowFrame(kNone, 1, kNone, m_nX + kPartX, kPartY);
    // Comes before the post, so a slide started in answer to the event registers the row again.
    Unregister();
    SAppEvent *kept = m_pKept;
    m_pKept = nullptr;
    if (kept) {
        APIEvents::Post(*kept);
        delete kept;
    }
    return 1;
}
