#pragma once
// The one queue of events and the handlers it offers them to, lowest
// priority number first.
#include <cstdint>

#include "SEvent.h"
#include "TList.h"

class VEventHandler {
public:
    VEventHandler();
    virtual ~VEventHandler() {}
    // What it returns is ignored; a handler that dealt with the event calls
    // VEvent::SetHandled.
    virtual int32_t HandleEvent(VEvent &event) = 0;

    int32_t GetPriority() const { return mPriority; }
    int32_t GetId() const { return mId; }

private:
    friend class SEventManager;
    int32_t mPriority = 0;
    int32_t mId;
};

class SEventManager {
public:
    SEventManager();
    ~SEventManager();
    SEventManager(const SEventManager &) = delete;
    SEventManager &operator=(const SEventManager &) = delete;

    void AddHandler(VEventHandler *handler, int32_t priority);
    void RemoveHandler(VEventHandler *handler);
    // Takes ownership of event.
    void Post(VEvent *event);
    // Offers every event posted before the call; 1 when at least one event
    // was offered to at least one handler.
    int32_t Dispatch();
    // Deletes every queued event of the type except the one being dispatched.
    void CancelType(int32_t type);

    int32_t GetPendingCount() const { return mPosting->GetCount(); }
    // Events still to be offered: those posted for the next pass and, while
    // a pass runs, the ones after the event being dispatched (a pass deletes
    // each event once it was offered).
    int32_t GetWaitingCount() const {
        return mPosting->GetCount() + mDispatching->GetCount() - (mCurrent ? 1 : 0);
    }
    int32_t GetHandlerCount() const { return mHandlers.GetCount(); }
    // The priority of the index-th handler in dispatch order (-1 past the end).
    int32_t GetHandlerPriority(int32_t index) const {
        for (auto *n = mHandlers.GetHead(); n; n = n->next, --index)
            if (index == 0) return n->data->GetPriority();
        return -1;
    }

private:
    void DeleteQueued(TList<VEvent *> &queue, VEvent *event);

    TList<VEventHandler *> mHandlers;
    TList<VEventHandler *>::Node *mCursor = nullptr;
    VEvent *mCurrent = nullptr;
    TList<VEvent *> *mPosting;
    TList<VEvent *> *mDispatching;
};

// The game's way to the application's event manager.
class APIEvents {
public:
    static void AddHandler(VEventHandler *handler, int32_t priority);
    static void RemoveHandler(VEventHandler *handler);
    // Posts a clone; the caller keeps its own event.
    static void Post(const VEvent &event);
    // Drops waiting mouse and keyboard input, then every queued event of type.
    static void CancelPending(int32_t type);
};

// The manager that APIEvents reaches: the application's, set while it runs.
SEventManager *GetAppEventManager();
void SetAppEventManager(SEventManager *manager);
