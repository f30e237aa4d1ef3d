#pragma once
// The camera pans wide scenes horizontally: a fraction from 0.0 (scene's left
// edge at the window's left) to 1.0 (right edge at the window's right). Layers
// listen and turn the fraction into a pixel offset.
#include <cstdint>

#include "SEvent.h"
#include "TList.h"

class SLayer {
public:
    virtual ~SLayer() {}
    virtual void SetPan(float fraction) { mPan = fraction; }
    virtual int32_t IsWidthFixed() = 0;
    virtual int32_t IsHeightFixed() = 0;
    virtual void SetSceneWidth(int32_t width) { mSceneWidth = width; }
    virtual void SetSceneHeight(int32_t height) { mSceneHeight = height; }
    virtual int32_t SamePan(const SLayer &other) { return mPan == other.mPan ? 1 : 0; }
    virtual int32_t IsLayer() { return 1; }

    int32_t GetSceneWidth() const { return mSceneWidth; }
    int32_t GetSceneHeight() const { return mSceneHeight; }
    float GetPan() const { return mPan; }

protected:
    int32_t mSceneWidth = 0;
    int32_t mSceneHeight = 0;
    float mPan = 0.0f;
};

class SCamera {
public:
    SCamera() = default;
    ~SCamera();
    SCamera(const SCamera &) = delete;
    SCamera &operator=(const SCamera &) = delete;

    void AddListener(SLayer *layer);
    void RemoveListener(SLayer *layer);
    void SetPosition(float position);
    float GetPosition() const { return mPosition; }
    void SetSceneWidth(int32_t width);
    void SetSceneHeight(int32_t height);
    // Takes ownership of event (null for none).
    void StartTween(float target, int32_t duration, uint32_t startTime, VEvent *event);
    void Tick(uint32_t now);
    bool IsTweening() const { return mStartTime != 0; }

private:
    int32_t mSceneWidth = 0;
    int32_t mSceneHeight = 0;
    TList<SLayer *> mListeners;
    VEvent *mEvent = nullptr;
    uint32_t mStartTime = 0;
    int32_t mDuration = 0;
    float mPosition = 0.0f;
    float mStartPosition = 0.0f;
    float mTargetPosition = 0.0f;
};

class APICamera {
public:
    // Glides to percent of the pan range over duration ms, then posts event
    // (nothing for gNoneEvent).
    static void PanTo(int32_t percent, int32_t unused, int32_t duration, const VEvent &event);
    static void SetSceneSize(int32_t width, int32_t height);
};

// The application's camera, set while it runs.
SCamera *GetAppCamera();
void SetAppCamera(SCamera *camera);
