/*
 * Wraps a host window together with its drawing context and palette. Create makes the window
 * first, because the context is built on it, and sets up the palette last; the destructor releases
 * them in the reverse order. Most of the other methods do nothing, or answer zero sizes, while
 * there is no window, but Move and SetClientSize assert that there is one. The backdrop is a
 * single window held outside the frames and tied to them by a style flag.
 */
#include "SFrame.h"

#include "PScreen.h"
#include "PlatformServices.h"
#include "SPalette.h"
#include "SWindowDC.h"
#include "host/box.h"
#include "host/window.h"

static host_window *sBackdrop = nullptr;

host_window *GetBackdropWindow() { return sBackdrop; }

// A black, disabled window over the whole screen, behind a popup frame; only
// on a screen larger than the frame.
static void CreateBackdrop(int32_t width, int32_t height) {
    int sw = GetScreenWidth(), sh = GetScreenHeight();
    // One backdrop at a time, and none when the frame covers the screen. Being larger in one
    // direction is enough: a 640 x 480 frame gets a backdrop on an 800 x 480 screen, but not on a
    // 640 x 480 one.
    if (sBackdrop || (sw <= width && sh <= height)) return;
    host_window_spec spec = {"", 0, 0, sw, sh, HOST_WINDOW_BORDERLESS | HOST_WINDOW_BACKDROP, nullptr, nullptr};
    sBackdrop = host_window_create(&spec);
    if (!sBackdrop) return;
    host_rect all = {0, 0, sw, sh};
    host_surface_fill_rect(host_window_surface(sBackdrop), &all, 0);
    host_window_present(sBackdrop, nullptr);
}

SFrame::~SFrame() {
    delete mPalette;
    mPalette = nullptr;
    delete mDC;
    mDC = nullptr;
    if (mWindow) {
        // Detaches this frame from the window first, so that the window does not hold a pointer to
        // a frame being destroyed.
        host_window_set_owner_data(mWindow, nullptr);
        host_window_destroy(mWindow);
        mWindow = nullptr;
    }
    // Relies on the flags stored by Create: a frame without the backdrop style, such as a second
    // window, leaves the backdrop standing.
    if (sBackdrop && (mStyleFlags & kFramePopupBackdrop)) {
        host_window_destroy(sBackdrop);
        sBackdrop = nullptr;
    }
}

// Answers 1 on success. If the window cannot be made it shows an error box and answers 0, before
// the context and palette are created, so both stay null on a new frame.
int32_t SFrame::Create(const SRect &rect, const char *title, int32_t styleFlags, int32_t menuId) {
    mWindow = nullptr;
    mStyleFlags = styleFlags;
    mMenuFlag = menuId != 0;
    int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
    // The host flags add up: kFramePopupFlag with kFrameResizable gives a window that is both
    // borderless and resizable.
    unsigned flags = 0;
    if (styleFlags & kFrameOverlapped) flags |= HOST_WINDOW_RESIZABLE;
    if (styleFlags & kFramePopupBackdrop) {
        flags |= HOST_WINDOW_BORDERLESS;
        CreateBackdrop(width, height);
    }
    if (styleFlags & kFramePopupFlag) flags |= HOST_WINDOW_BORDERLESS;
    if (styleFlags & kFrameResizable) flags |= HOST_WINDOW_RESIZABLE;
    host_window_spec spec = {title, rect.left, rect.top, width, height, flags, nullptr, this};
    mWindow = host_window_create(&spec);
    if (!mWindow) {
        host_box_spec box = {"Initialization Error", "Could not create window", HOST_BOX_OK, HOST_BOX_ICON_ERROR, 0,
                             nullptr};
        host_box_show(&box);
        return 0;
    }
    host_window_set_owner_data(mWindow, this);
    mDC = new SWindowDC(mWindow);
    mPalette = new SPalette;
    mPalette->Init(this);
    return 1;
}

void SFrame::Move(const SRect &rect) {
    QOR_ASSERT(mWindow, kAssertGeneral, "SFrame", 228);
    host_window_set_position(mWindow, rect.left, rect.top);
    bool bResult = host_window_resize(mWindow, rect.right - rect.left, rect.bottom - rect.top);
    // Done before the result is checked, so the context forgets what it has shown even when the
    // resize fails.
    if (mDC) mDC->ForgetShown();
    QOR_ASSERT(bResult, kAssertGeneral, "SFrame", 228);
}

void SFrame::Center() {
    int32_t w = GetWidth(), h = GetHeight();
    // On a 1024 x 768 screen a 640 x 480 frame goes to 512 - 320 = 192 and 384 - 240 = 144.
    if (mWindow) host_window_set_position(mWindow, GetScreenWidth() / 2 - w / 2, GetScreenHeight() / 2 - h / 2);
}

void SFrame::PlaceBehind(SFrame &other) {
    if (mWindow && other.mWindow) host_window_place_behind(mWindow, other.mWindow);
}

void SFrame::BringToTop() {
    if (mWindow) host_window_raise(mWindow);
}

void SFrame::SendToBottom() {
    if (mWindow) host_window_lower(mWindow);
}

void SFrame::Hide() {
    if (mWindow) host_window_show(mWindow, false);
}

void SFrame::Show() {
    if (mWindow) host_window_show(mWindow, true);
}

void SFrame::GetWindowRect(SRect &out) {
    int x = 0, y = 0, w = 0, h = 0;
    if (mWindow) {
        host_window_position(mWindow, &x, &y);
        host_window_size(mWindow, &w, &h);
    }
    // Without a window this is an empty rectangle at the origin, which makes GetWidth and
    // GetHeight answer 0.
    out.Set(x, y, x + w, y + h);
}

int32_t SFrame::GetHeight() {
    SRect r;
    GetWindowRect(r);
    return r.bottom - r.top;
}

int32_t SFrame::GetWidth() {
    SRect r;
    GetWindowRect(r);
    return r.right - r.left;
}

void SFrame::GetClientRect(SRect &out) {
    int w = 0, h = 0;
    if (mWindow) host_window_size(mWindow, &w, &h);
    // The origin is fixed at 0, 0, so right and bottom are the width and height; GetClientWidth
    // depends on that.
    out.Set(0, 0, w, h);
}

int32_t SFrame::GetClientWidth() {
    if (!mWindow) return 640;
    SRect r;
    GetClientRect(r);
    return r.right;
}

// Takes just the size from rect and ignores its position, unlike Move.
void SFrame::SetClientSize(const SRect &rect) {
    // Our windows are sized by their client area: the frame needs no
    // adjustment.
    bool bRetVal = mWindow && host_window_resize(mWindow, rect.right - rect.left, rect.bottom - rect.top);
    if (mDC) mDC->ForgetShown();
    QOR_ASSERT(bRetVal, kAssertGeneral, "SFrame", 329);
}
