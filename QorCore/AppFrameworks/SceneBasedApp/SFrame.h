#pragma once
// A top-level window of the framework: the 640 x 480 game window and the
// debug output window. Messages reach the frame's commander.
#include <cstdint>

#include "SRect.h"
#include "TList.h"

struct host_window;
class VCommander;
class SPalette;
class SOSBuffer;
class SWindowDC;

// Style flags of SFrame::Create.
enum {
    kFramePopupFlag = 0x2,
    kFrameResizable = 0x4,
    kFrameCaptionFlag = 0x8,
    kFrameBorder = 0x10,
    kFrameSysMenu = 0x20,
    kFrameTopmost = 0x40,
    kFrameOverlapped = 0x100,
    kFramePopupBackdrop = 0x200,
    kFrameCaptioned = 0x400,
};

class SFrame {
public:
    SFrame() = default;
    virtual ~SFrame();
    SFrame(const SFrame &) = delete;
    SFrame &operator=(const SFrame &) = delete;

    virtual int32_t Create(const SRect &rect, const char *title, int32_t styleFlags, int32_t menuId);
    virtual void Move(const SRect &rect);
    virtual void Center();
    virtual void PlaceBehind(SFrame &other);
    virtual void BringToTop();
    virtual void SendToBottom();
    virtual void Hide();
    virtual void Show();
    virtual void GetWindowRect(SRect &out);
    virtual int32_t GetHeight();
    virtual int32_t GetWidth();
    virtual void GetClientRect(SRect &out);
    virtual void SetClientSize(const SRect &rect);
    virtual int32_t Reserved() { return 0; }
    virtual host_window **GetHandle() { return &mWindow; }

    host_window *GetWindow() const { return mWindow; }
    VCommander *GetCommander() const { return mCommander; }
    void SetCommander(VCommander *commander) { mCommander = commander; }
    SPalette *GetPalette() const { return mPalette; }
    int32_t GetStyleFlags() const { return mStyleFlags; }
    // Client width, 640 when the window does not exist.
    int32_t GetClientWidth();

    // The window's drawing context (its 8-bit picture and screen colours),
    // null without a window.
    SWindowDC *GetDC() const { return mDC; }
    // The off-screen buffers made on this window, which take the palette's
    // colours whenever it changes.
    void AddBuffer(SOSBuffer *buffer) { mBuffers.AddTail(buffer); }
    void RemoveBuffer(SOSBuffer *buffer) { mBuffers.Remove(buffer); }
    const TList<SOSBuffer *> &GetBuffers() const { return mBuffers; }

private:
    VCommander *mCommander = nullptr;
    SPalette *mPalette = nullptr;
    host_window *mWindow = nullptr;
    SWindowDC *mDC = nullptr;
    TList<SOSBuffer *> mBuffers;
    int32_t mStyleFlags = 0;
    int32_t mMenuFlag = 0;
};

// The black window behind a popup frame, or null when there is none.
host_window *GetBackdropWindow();
