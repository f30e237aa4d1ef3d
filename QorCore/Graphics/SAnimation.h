#pragma once
// Cel animations: a numbered series of cels played at a frame rate over a
// range of frames, a number of times, forwards, backwards, back and forth or
// at random, placed at a position and depth and scaled in percent.
// VAnimation is the timing; SAnimationCels loads the cels and shows them
// with two sprites (cel 0 under the current frame); SAnimationList ticks
// every animation once per application tick.
#include <cstdint>

#include "CCelData.h"
#include "SRect.h"
#include "SString.h"
#include "SSprite.h"
#include "TList.h"

class APIAnimation;
class SEventManager;
class SResourceManager;
class SPaletteTable;
class VEvent;

// Mode flags.
enum : int32_t {
    kAnimBackwards = 2,
    kAnimBackAndForth = 4,
    kAnimRandom = 8,
    kAnimRandomNoRepeat = 16,
};

class VAnimation {
public:
    VAnimation();
    virtual void OnFinished() = 0;
    virtual void ShowFrame() = 0;
    virtual ~VAnimation() = default;
    virtual void Start(int32_t first, int32_t last, int32_t count, int32_t mode, int32_t group, float fps);
    virtual void Pause();
    virtual void Resume();
    virtual void Hide();
    virtual void Show();
    virtual void Stop();
    virtual void Release() { m_bReleased = 1; }
    // 1 when the list is to delete the animation.
    virtual int32_t Tick(uint32_t now, int32_t elapsed);
    virtual void Load() {}
    virtual void Unload() {}

    // The frame time: never for 0 fps, else 1000 / fps ms.
    void SetFps(float fps);
    // The next tick shows frame.
    void SetFrame(int32_t frame) {
        m_nNext = frame;
        m_bFirstFrameDue = 1;
    }

    int32_t GetId() const { return m_nId; }
    int32_t GetGroup() const { return m_nGroup; }
    int32_t GetFirst() const { return m_nFirst; }
    int32_t GetLast() const { return m_nLast; }
    int32_t GetCurrent() const { return m_nCurrent; }
    int32_t GetNext() const { return m_nNext; }
    int32_t IsPaused() const { return m_bPaused; }
    int32_t IsVisible() const { return m_bVisible; }
    int32_t IsReleased() const { return m_bReleased; }
    int32_t IsFinished() const { return m_bFinished; }
    uint32_t GetFramesRemaining() const { return m_nRemaining; }
    int32_t GetFrameTime() const { return m_nFrameTime; }
    float GetFps() const { return m_fFps; }

    int32_t m_bPausedByGroup = 0;
    int32_t m_bHiddenByGroup = 0;

protected:
    void Advance(uint32_t now);

    int32_t m_nFirst = 0;
    int32_t m_nLast = 0;
    int32_t m_nCount = 1;
    int32_t m_nMode = 1;
    int32_t m_nGroup = 0;
    float m_fFps = 0.0f;
    int32_t m_nCurrent = -1;
    int32_t m_nNext = -1;
    int32_t m_nStep = 1;
    uint32_t m_nRemaining = 0;
    uint32_t m_nLastChange = 0;
    int32_t m_nFrameTime = -1;
    int32_t m_bPaused = 1;
    int32_t m_bVisible = 0;
    int32_t m_bReleased = 0;
    int32_t m_bFinished = 0;
    int32_t m_bFirstFrameDue = 0;
    int32_t m_nId;
};

// Moves its owner: by dragging with the mouse within a limit, or by a timed
// move toward targets of x, y, depth and scale.
class SMover {
public:
    enum { kIdle = 0, kDragging = 1, kMoveRequested = 2, kMoving = 3, kMoveEnded = 4 };

    virtual ~SMover() = default;
    virtual void SetX(int32_t x) = 0;
    virtual void SetY(int32_t y) = 0;
    virtual void SetDepth(int32_t depth) = 0;
    virtual void SetScale(int32_t scale) = 0;
    virtual void OnMoveDone();
    virtual void StartDrag(int32_t offsetX, int32_t offsetY, const SRect &limit);
    virtual void EndDrag() { m_nState = kIdle; }

    void MoveTo(int32_t x, int32_t y, int32_t depth, int32_t scale, int32_t targetX, int32_t targetY,
                int32_t targetDepth, int32_t targetScale, int32_t duration);
    void Update(int32_t mouseX, int32_t mouseY, int32_t elapsed);
    int32_t GetState() const { return m_nState; }

protected:
    int32_t m_nState = kIdle;
    int32_t m_nDx = 0, m_nDy = 0, m_nDDepth = 0, m_nDScale = 0;
    int32_t m_nTargetX = 0, m_nTargetY = 0, m_nTargetDepth = 0, m_nTargetScale = 0;
    int32_t m_nRemainingTime = 0;
    int32_t m_nGrabX = 0, m_nGrabY = 0;
    SRect m_Limit;
};

class SAnimationCels : public VAnimation {
public:
    SAnimationCels(const SString &name, int32_t first, int32_t last, SEventManager *events, APIAnimation *handle,
                   SResourceManager *resources, SPaletteTable *palette, int32_t autoRelease);
    ~SAnimationCels() override;
    SAnimationCels(const SAnimationCels &) = delete;
    SAnimationCels &operator=(const SAnimationCels &) = delete;

    void OnFinished() override;
    void ShowFrame() override;
    void Hide() override;
    void Release() override;
    int32_t Tick(uint32_t now, int32_t elapsed) override;
    void Load() override;
    void Unload() override;

    // event is owned from now on (null for none).
    void Play(int32_t first, int32_t last, int32_t count, int32_t mode, int32_t scale, int32_t x, int32_t y,
              int32_t depth, int32_t group, float fps, VEvent *event);
    void SetScale(int32_t scale);
    void SetX(int32_t x);
    void SetY(int32_t y);
    void SetDepth(int32_t depth);
    // event is owned from now on (null for none).
    void MoveTo(int32_t x, int32_t y, int32_t depth, int32_t scale, int32_t duration, VEvent *event);
    void AttachHotspot(const SString &name, int32_t setId);

    int32_t GetLeft(int32_t frame);
    int32_t GetTop(int32_t frame);
    int32_t GetUnionWidth(int32_t frame);
    int32_t GetUnionHeight(int32_t frame);

    SMover &GetMover() { return m_Mover; }
    int32_t GetX() const { return m_nX; }
    int32_t GetY() const { return m_nY; }
    int32_t GetDepth() const { return m_nDepth; }
    int32_t GetScale() const { return m_nScale; }
    int32_t GetLoadedLast() const { return m_nLoadedLast; }
    int32_t IsLoaded() const { return m_bLoaded; }
    const SString &GetName() const { return m_sName; }
    SSprite *GetBaseSprite() const { return m_pBase; }
    SSprite *GetFrameSprite() const { return m_pFrame; }
    // The cel of frame (entry 0 for frame 0 when first is above 0), or null.
    CCelData *GetCel(int32_t frame);
    void DetachHandle() { m_pHandle = nullptr; }

private:
    class Mover : public SMover {
    public:
        explicit Mover(SAnimationCels &owner) : m_Owner(owner) {}
        void SetX(int32_t x) override;
        void SetY(int32_t y) override;
        void SetDepth(int32_t depth) override;
        void SetScale(int32_t scale) override;
        void OnMoveDone() override;
        void StartDrag(int32_t offsetX, int32_t offsetY, const SRect &limit) override;
        void EndDrag() override { m_nState = kIdle; }

    private:
        SAnimationCels &m_Owner;
    };

    // Re-adds the listed sprites so the compositor orders them by depth.
    void ReinsertSprites();

    Mover m_Mover;
    APIAnimation *m_pHandle;
    SEventManager *m_pEvents;
    SResourceManager *m_pResources;
    SPaletteTable *m_pPalette;
    VEvent *m_pEvent = nullptr;
    VEvent *m_pMoveEvent = nullptr;
    SString m_sName;
    CCelData **m_pCels = nullptr;
    int32_t m_nCelCount = 0;
    SSprite *m_pBase;
    SSprite *m_pFrame;
    int32_t m_bBaseListed = 0;
    int32_t m_bFrameListed = 0;
    int32_t m_bPaletteApplied = 0;
    int32_t m_bLoaded = 0;
    int32_t m_bAutoRelease;
    int32_t m_nLoadedFirst;
    int32_t m_nLoadedLast;
    int32_t m_nScale = 100;
    int32_t m_nX = 0;
    int32_t m_nY = 0;
    int32_t m_nDepth = 0;
    SString m_sHotspot;
    int32_t m_nHotspotSet = 0;
    uint32_t m_nLastTick = 0;
};

class SAnimationList {
public:
    SAnimationList() = default;
    // Deletes every animation still listed.
    ~SAnimationList();
    SAnimationList(const SAnimationList &) = delete;
    SAnimationList &operator=(const SAnimationList &) = delete;

    // The list owns animation from now on.
    void Add(VAnimation *animation);
    void Tick(uint32_t now);
    // mode 0 pause, 1 resume, 2 hide, 3 show, 5 release, over the group.
    void GroupControl(int32_t group, int32_t mode);
    // Unlinks and deletes the listed animation with animation's id.
    void Remove(VAnimation *animation);
    int32_t GetCount() const { return m_List.GetCount(); }
    const TList<VAnimation *> &GetAnimations() const { return m_List; }

private:
    uint32_t m_nPrevious = 0;
    uint32_t m_nCurrent = 0;
    TList<VAnimation *> m_List;
};

// The application's animation list, set while it runs (null otherwise).
SAnimationList *GetAppAnimationList();
void SetAppAnimationList(SAnimationList *list);
