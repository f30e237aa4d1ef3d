/*
 * Holds one pan fraction and pushes each change to the layers registered with it. PanTo starts a
 * tween on the application's camera, and Tick then moves the position until the target is reached
 * and the held event is posted. SetAppCamera has to supply the camera before APICamera is called.
 */
#include "SCamera.h"

#include "PlatformServices.h"
#include "SEventManager.h"
#include "STimers.h"

static SCamera *sCamera = nullptr;
SCamera *GetAppCamera() { return sCamera; }
void SetAppCamera(SCamera *camera) { sCamera = camera; }

SCamera::~SCamera() { delete mEvent; }

void SCamera::AddListener(SLayer *layer) {
    mListeners.AddHead(layer);
    // A new layer gets the pan at once, as SetPosition stays silent while the position is
    // unchanged.
    layer->SetPan(mPosition);
}

void SCamera::RemoveListener(SLayer *layer) {
    if (mListeners.Find(layer)) mListeners.Remove(layer);
}

void SCamera::SetPosition(float position) {
    if (position == mPosition) return;
    mPosition = position;
    for (auto *n = mListeners.GetHead(); n; n = n->next) n->data->SetPan(position);
}

void SCamera::SetSceneWidth(int32_t width) {
    mSceneWidth = width;
    for (auto *n = mListeners.GetHead(); n; n = n->next)
        if (!n->data->IsWidthFixed()) n->data->SetSceneWidth(width);
}

void SCamera::SetSceneHeight(int32_t height) {
    mSceneHeight = height;
    for (auto *n = mListeners.GetHead(); n; n = n->next)
        if (!n->data->IsHeightFixed()) n->data->SetSceneHeight(height);
}

void SCamera::StartTween(float target, int32_t duration, uint32_t startTime, VEvent *event) {
    mStartTime = startTime;
    mDuration = duration;
    mTargetPosition = target;
    mStartPosition = mPosition;
    // A tween replaced before its end loses its event: it is deleted here without being posted.
    delete mEvent;
    mEvent = event;
}

void SCamera::Tick(uint32_t now) {
    if (mStartTime == 0) return;
    float t = mDuration == 0 ? 1.0f : static_cast<float>(now - mStartTime) / static_cast<float>(mDuration);
    // The last hundredth is skipped and the target set exactly. From 0.2 to 0.6 over 1000 ms, 250
    // ms give 0.3, and 990 ms or more give 0.6.
    if (static_cast<double>(t) >= 0.99) {
        SetPosition(mTargetPosition);
        mStartTime = 0;
        if (mEvent) {
            // Post queues a clone, so the held event is still the camera's to delete.
            APIEvents::Post(*mEvent);
            delete mEvent;
            mEvent = nullptr;
        }
        return;
    }
    SetPosition(mStartPosition + t * (mTargetPosition - mStartPosition));
}

void APICamera::PanTo(int32_t percent, int32_t, int32_t duration, const VEvent &event) {
    VEvent *held = nullptr;
    if (!IsNoneEvent(event)) {
        held = event.Clone();
        QOR_ASSERT(held, kAssertGeneral, "APICamera", 81);
    }
    sCamera->StartTween(static_cast<float>(percent * 0.01), duration, GetAppNow(), held);
}

void APICamera::SetSceneSize(int32_t width, int32_t height) {
    sCamera->SetSceneWidth(width);
    sCamera->SetSceneHeight(height);
}
