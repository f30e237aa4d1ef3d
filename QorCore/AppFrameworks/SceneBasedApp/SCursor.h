#pragma once
// The mouse cursor: its shape (our own images, by the game's ids), a stack
// of saved shapes and the show count.
#include <cstdint>

struct host_cursor_image;
struct host_window;

enum { kCursorWait = 1, kCursorCross = 2, kCursorIBeam = 3, kCursorArrow = 4 };

// final: the slot table has no destructor of its own.
class SCursor final {
public:
    SCursor();  // the arrow is current at start
    ~SCursor();
    SCursor(const SCursor &) = delete;
    SCursor &operator=(const SCursor &) = delete;

    virtual void Set(int32_t type);
    virtual void SetFromResource(int32_t id);
    virtual int32_t Show();
    virtual int32_t Hide();
    virtual void Push();
    virtual void Pop();
    int32_t GetShowCount() const { return mShowCount; }
    const host_cursor_image *GetCurrent() const { return mCurrent; }
    int32_t GetDepth() const { return mDepth; }
    // The window whose cursor this is (the main window).
    void SetWindow(host_window *window);

private:
    void MakeCurrent(const host_cursor_image *image);
    struct Saved {
        const host_cursor_image *cursor;
        Saved *next;
    };
    Saved *mStack = nullptr;
    int32_t mDepth = 0;
    int32_t mShowCount = 0;
    const host_cursor_image *mCurrent = nullptr;
    host_window *mWindow = nullptr;
};
