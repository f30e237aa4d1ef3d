/*
 * Builds one cupcake from five pictures of the same resource, layered at depths 497 to 501, and
 * moves them as one. SetUp shows the body and cup; the other three pictures appear when first
 * needed. No flags are kept: whether it is popped, marked, topped or eaten is read from which
 * pictures are visible, so hiding a picture changes the state.
 */
#include "Cupcake.h"

#include "shell/AppGlue.h"
#include "shell/GameTrace.h"
#include "Random.h"
#include "shell/SceneMedia.h"

namespace {
constexpr int32_t kNone = APIAnimation::kNotGiven;
}

void Cupcake::SetUp(int32_t big, int32_t variant, int32_t x, int32_t y) {
    SString name(big ? "ycka1003" : "ycka1010");
    m_cBody.Set(name);
    m_cBody.ShowFrame(500, variant ? 2 : 3, kNone, x, y);
    m_cCup.Set(name, 501, 1, 1);
    m_cCup.ShowFrame(kNone, kNone, kNone, x, y);
    m_cPop.Set(name, 499, 4, 4);
    // Chosen once here, so the topping keeps its look however often it is hidden and shown.
    int32_t topping = PickRandom(5, 7);
    m_cTopping.Set(name, 498, topping, topping);
    m_cMark.Set(name, 497, 8, 8);
    m_nX = x;
    m_nY = y;
}

void Cupcake::MoveBy(int32_t dx, int32_t duration) {
    // Counts from where the body is now, not from the last target: a body at 125 on its way to
    // 150, moved by 50, goes to 175.
    m_nX = m_cBody.GetX() + dx;
    m_cBody.MoveTo(m_nX, m_nY, kNone, kNone, gNoneEvent, duration);
    m_cCup.MoveTo(m_nX, m_nY, kNone, kNone, gNoneEvent, duration);
    // Hidden pictures move along too, because ShowAt does not place an existing picture again.
    // Those not yet created take m_nX and m_nY when first shown.
    for (APIAnimation *p : {&m_cPop, &m_cTopping, &m_cMark})
        if (p->GetObject()) p->MoveTo(m_nX, m_nY, kNone, kNone, gNoneEvent, duration);
}

void Cupcake::ShowAt(APIAnimation &picture, int32_t x, int32_t y) {
    if (!picture.GetObject()) picture.ShowFrame(kNone, kNone, kNone, x, y);
    else picture.Show();
}

int32_t Cupcake::Shown(APIAnimation &picture) { return picture.GetObject() && picture.IsVisible() ? 1 : 0; }

void Cupcake::Pop(const SAppEvent &event) {
    ShowAt(m_cPop, m_nX, m_nY);
    PlayClip(gVoiceSound, "ycks5002", &event);
}

void Cupcake::Mark() { ShowAt(m_cMark, m_nX, m_nY); }

void Cupcake::Unmark() {
    if (m_cMark.GetObject()) m_cMark.Hide();
}

void Cupcake::AddTopping() { ShowAt(m_cTopping, m_nX, m_nY); }

int32_t Cupcake::IsPopped() { return Shown(m_cPop); }
int32_t Cupcake::IsMarked() { return Shown(m_cMark); }
int32_t Cupcake::HasTopping() { return Shown(m_cTopping); }
// A cupcake without a body picture also counts as eaten, as it does after Release.
int32_t Cupcake::IsEaten() { return Shown(m_cBody) ? 0 : 1; }

void Cupcake::Remove() {
    m_cBody.Hide();
    for (APIAnimation *p : {&m_cPop, &m_cTopping, &m_cMark})
        if (p->GetObject()) p->Hide();
    if (m_cCup.GetObject()) m_cCup.Show();
}

void Cupcake::Release() {
    for (APIAnimation *p : {&m_cBody, &m_cCup, &m_cPop, &m_cTopping, &m_cMark}) p->Release();
}
