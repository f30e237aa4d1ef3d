/*
 * Sends a window's input three ways: characters become key events, hotkey actions or edits to a
 * typed line, while button presses and releases are posted as events and then passed to the
 * hotspot manager. Control characters go to the hotkey list and leave the line alone, except
 * control-H, which is handled as a backspace. Painting shows the application's back buffer, and
 * activation paints before it realizes the frame's palette.
 */
#include "MainCommander.h"

#include "AsbApp.h"
#include "PlatformServices.h"
#include "SFrame.h"
#include "SOSBuffer.h"
#include "SPalette.h"
#include "SHotspots.h"

namespace {
constexpr int32_t kLineLimit = 64;
}

MainCommander::~MainCommander() {
    for (auto *n = mHotkeys.GetHead(); n; n = n->next) {
        delete n->data->event;
        delete n->data;
    }
}

void MainCommander::AddHotkey(int32_t character, VEvent *event, SEventManager *target) {
    SHotkey *hotkey = nullptr;
    for (auto *n = mHotkeys.GetHead(); n; n = n->next)
        if (n->data->key == character) hotkey = n->data;
    if (hotkey) delete event;
    QOR_ASSERT(!hotkey, kAssertGeneral, "MainCommander", 158);
    mHotkeys.AddTail(new SHotkey{character, event, target});
}

void MainCommander::FireHotkey(int32_t character) {
    for (auto *n = mHotkeys.GetHead(); n; n = n->next) {
        if (n->data->key == character) {
            // Posts a clone, so the hotkey keeps its own event for the next press and for the
            // destructor to delete.
            if (n->data->target) n->data->target->Post(n->data->event->Clone());
            return;
        }
    }
}

void MainCommander::OnChar(int32_t character, int32_t, int32_t control) {
    // Clearing control turns control-H into a plain character 8, so it posts a key event and
    // shortens the line instead of looking for a hotkey.
    if (control && character == 'H') {
        character = 8;
        control = 0;
    }
    if (control) FireHotkey(character);
    else if (mPostKeys && mEvents) mEvents->Post(new SKeyEvent(character));
    if (control || !mLineEditing) return;
    if (character == 13) {
        // The key event for Return has already been posted above; the line follows it, even when
        // empty.
        if (mEvents) mEvents->Post(new STextEvent(mLine));
        mLine.Empty();
    } else if (character == 8) {
        if (mLine.GetLength() > 0) mLine = mLine.Left(mLine.GetLength() - 1);
    } else {
        mLine.AppendChar(static_cast<char>(character));
        // Keeps the newest 64 characters: the 65th pushes out the first.
        if (mLine.GetLength() > kLineLimit) mLine = mLine.Right(kLineLimit);
    }
}

void MainCommander::OnMouseDown(int32_t x, int32_t y, int32_t) {
    if (mPostMouseDown && mEvents) mEvents->Post(new SMouseEvent(1));
    if (mHotspots) mHotspots->Press(x, y);
}

void MainCommander::OnMouseUp(int32_t x, int32_t y, int32_t) {
    if (mPostMouseUp && mEvents) mEvents->Post(new SMouseEvent(0));
    if (mHotspots) mHotspots->Release(x, y);
}

void MainCommander::OnActivate() {
    OnPaint();
    if (mFrame && mFrame->GetPalette()) mFrame->GetPalette()->Realize();
}

void MainCommander::OnPaint() {
    SOSBuffer *backBuffer = gApp ? gApp->mBackBuffer : nullptr;
    if (!backBuffer) return;
    backBuffer->Lock();
    backBuffer->Show();
    backBuffer->Unlock();
}
