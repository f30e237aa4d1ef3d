#pragma once
// The game's handles on cel animations. A handle remembers the animation's
// name and its last requested settings, makes the animation on first use,
// adds it to the application's animation list and forwards every operation.
// Integer parameters take 0x7ffffffe, and frame rates -1.0, for "not given".
#include <cstdint>

#include "SRect.h"
#include "SString.h"

class SAnimationCels;
class VEvent;
class APIHotspotSet;

class APIAnimation {
public:
    static constexpr int32_t kNotGiven = 0x7ffffffe;

    APIAnimation();
    ~APIAnimation();
    APIAnimation(const APIAnimation &) = delete;
    APIAnimation &operator=(const APIAnimation &) = delete;

    void Reset();
    void Set(const SString &name, int32_t depth = kNotGiven, int32_t first = kNotGiven, int32_t last = kNotGiven,
             int32_t mode = kNotGiven, int32_t scale = kNotGiven, int32_t x = kNotGiven, int32_t y = kNotGiven,
             int32_t group = kNotGiven, float fps = -1.0f, int32_t autoRelease = kNotGiven);
    void CreateObject();
    void Load();
    // 1 when an object was released, 0 when the handle held none.
    int32_t Release();
    // The animation tells its handle that it is going.
    void Detach() { m_pObject = nullptr; }

    void Start(const VEvent &event, int32_t depth = kNotGiven, int32_t first = kNotGiven, int32_t last = kNotGiven,
               int32_t count = kNotGiven, int32_t mode = kNotGiven, int32_t scale = kNotGiven, int32_t x = kNotGiven,
               int32_t y = kNotGiven, int32_t group = kNotGiven, float fps = -1.0f);
    // A still picture of frame: played endlessly at 0 frames per second.
    void ShowFrame(int32_t depth = kNotGiven, int32_t frame = kNotGiven, int32_t scale = kNotGiven,
                   int32_t x = kNotGiven, int32_t y = kNotGiven, int32_t group = kNotGiven);
    void Pause();
    void Resume();
    void Hide();
    void Show();
    void Stop();
    void SetFrame(int32_t frame);
    void SetScale(int32_t scale);
    void SetX(int32_t x);
    void SetY(int32_t y);
    void SetDepth(int32_t depth);
    void SetFps(float fps);

    void StartDrag(int32_t grabX, int32_t grabY, int32_t offsetX = kNotGiven, int32_t offsetY = kNotGiven,
                   const SRect &limit = gUnboundedRect);
    void EndDrag();
    void MoveTo(int32_t x, int32_t y, int32_t depth, int32_t scale, const VEvent &event,
                int32_t duration = kNotGiven);
    void AttachHotspot(const SString &name, const APIHotspotSet &set);

    int32_t IsPaused();
    int32_t IsVisible();
    int32_t IsFinished();
    int32_t IsDone();
    int32_t GetFrame();
    int32_t GetX();
    int32_t GetY();
    int32_t GetLastFrame() const { return m_nLast; }
    int32_t GetLeft();
    int32_t GetTop();
    int32_t GetWidth();
    int32_t GetHeight();
    int32_t GetRight();
    int32_t GetBottom();
    int32_t GetFrameWidth(int32_t frame);
    int32_t GetFrameHeight(int32_t frame);
    int32_t GetFrameBottom(int32_t frame);

    // The stored settings (0x7ffffffe while not given).
    const SString &GetName() const { return m_sName; }
    int32_t GetStoredFirst() const { return m_nFirst; }
    int32_t GetStoredDepth() const { return m_nDepth; }
    int32_t GetStoredMode() const { return m_nMode; }
    int32_t GetStoredScale() const { return m_nScale; }
    int32_t GetStoredX() const { return m_nX; }
    int32_t GetStoredY() const { return m_nY; }
    int32_t GetStoredGroup() const { return m_nGroup; }
    float GetStoredFps() const { return m_fFps; }
    int32_t GetStoredAutoRelease() const { return m_bAutoRelease; }
    SAnimationCels *GetObject() const { return m_pObject; }

private:
    SString m_sName;
    int32_t m_nFirst;
    int32_t m_nLast;
    int32_t m_nDepth;
    int32_t m_nMode;
    int32_t m_nScale;
    int32_t m_nX;
    int32_t m_nY;
    int32_t m_nGroup;
    float m_fFps;
    int32_t m_bAutoRelease;
    SAnimationCels *m_pObject;
};

// The defaults of new animations and the group controls.
class APIAnimations {
public:
    static void SetDefaultDepth(int32_t depth);
    static void SetDefaultPlayCount(int32_t count);
    static void SetDefaultMode(int32_t mode);
    static void SetDefaultScale(int32_t scale);
    static void SetDefaultGroup(int32_t group);
    static void SetDefaultFps(float fps);
    static void SetDefaultMoveDuration(int32_t ms);
    static void SetDefaultAutoRelease(int32_t flag);
    static int32_t GetDefaultDepth();
    static int32_t GetDefaultPlayCount();
    static int32_t GetDefaultMode();
    static int32_t GetDefaultScale();
    static int32_t GetDefaultGroup();
    static float GetDefaultFps();
    static int32_t GetDefaultMoveDuration();
    static int32_t GetDefaultAutoRelease();

    static void PauseGroup(int32_t group);
    static void ResumeGroup(int32_t group);
    static void HideGroup(int32_t group);
    static void ShowGroup(int32_t group);
    static void KillGroup(int32_t group);
};
