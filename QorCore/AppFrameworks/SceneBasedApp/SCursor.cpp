/*
 * Finds cursor images by name, remembers the current one and hands it to the window. Set,
 * SetFromResource and Pop all end in MakeCurrent, so a shape chosen before there is a window is
 * kept and applied once SetWindow supplies one. Saved shapes form a linked stack whose nodes are
 * owned here, while the images they point to are not freed.
 */
#include "SCursor.h"

#include <cstdio>

#include "PlatformServices.h"
#include "host/resources.h"
#include "host/window.h"

SCursor::SCursor() : mCurrent(host_find_cursor("CURS.ARROW")) {}

SCursor::~SCursor() {
    while (mStack) {
        Saved *next = mStack->next;
        delete mStack;
        mStack = next;
    }
}

void SCursor::SetWindow(host_window *window) {
    mWindow = window;
    if (mWindow && mCurrent) host_window_set_cursor(mWindow, mCurrent);
}

void SCursor::MakeCurrent(const host_cursor_image *image) {
    mCurrent = image;
    if (mWindow) host_window_set_cursor(mWindow, image);
}

void SCursor::Set(int32_t type) {
    const char *name;
    switch (type) {
    case kCursorWait: name = "CURS.WATCH"; break;
    case kCursorCross: name = "CURS.SIGHT"; break;
    case kCursorIBeam: name = "CURS.IBEAM"; break;
    default:
        DebugTrace("!!!SCursor::Set(eType) eType = kCursorArrow\n");
        name = "CURS.ARROW";
        break;
    }
    const host_cursor_image *hCursor = host_find_cursor(name);
    // No I-beam image of our own: the arrow stands in.
    if (!hCursor && type == kCursorIBeam) hCursor = host_find_cursor("CURS.ARROW");
    QOR_ASSERT(hCursor, kAssertGeneral, "SCursor", 91);
    MakeCurrent(hCursor);
}

void SCursor::SetFromResource(int32_t id) {
    char name[32];
    // Only the low 16 bits count: 5 and 65541 both give "CURS5".
    std::snprintf(name, sizeof name, "CURS%d", id & 0xFFFF);
    const host_cursor_image *hCursor = host_find_cursor(name);
    QOR_ASSERT(hCursor, kAssertGeneral, "SCursor", 66);
    MakeCurrent(hCursor);
}

int32_t SCursor::Show() {
    ++mShowCount;
    // Visible from a count of 0 upwards, so calls must balance: after two Hides the count is -2,
    // and one Show brings it to -1, still hidden.
    if (mWindow) host_window_show_cursor(mWindow, mShowCount >= 0);
    return mShowCount;
}

int32_t SCursor::Hide() {
    --mShowCount;
    if (mWindow) host_window_show_cursor(mWindow, mShowCount >= 0);
    return mShowCount;
}

void SCursor::Push() {
    // Saves the shape alone, not the show count, and leaves the current shape in place.
    mStack = new Saved{mCurrent, mStack};
    ++mDepth;
}

void SCursor::Pop() {
    // A Pop without a matching Push leaves the shape unchanged.
    if (!mStack) return;
    Saved *top = mStack;
    mStack = top->next;
    --mDepth;
    const host_cursor_image *hCursor = top->cursor;
    delete top;
    QOR_ASSERT(hCursor, kAssertGeneral, "SCursor", 122);
    MakeCurrent(hCursor);
}
