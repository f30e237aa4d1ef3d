#include "SEventManager.h"

#include <initializer_list>
#include <utility>

#include "PlatformServices.h"
#include "Random.h"
#include "PScreen.h"

VEventHandler::VEventHandler() : mId(NextObjectId()) {}

SEventManager::SEventManager() : mPosting(new TList<VEvent *>), mDispatching(new TList<VEvent *>) {}

SEventManager::~SEventManager() {
    for (TList<VEvent *> *queue : {mDispatching, mPosting}) {
        for (auto *n = queue->GetHead(); n; n = n->next) delete n->data;
        delete queue;
    }
}

void SEventManager::AddHandler(VEventHandler *handler, int32_t priority) {
    // A handler is in the list once: added again, it moves to its new
    // priority. Twice in the list it would see each event twice, and the one
    // removal its owner makes before it goes would leave the other behind,
    // pointing at freed memory.
    const int32_t id = handler->mId;
    if (auto *listed = mHandlers.FindIf([id](VEventHandler *h) { return h->mId == id; })) {
        if (mCursor == listed) mCursor = mCursor->next;
        mHandlers.RemoveNode(listed);
    }
    handler->mPriority = priority;
    auto *pos = mHandlers.GetHead();
    while (pos && pos->data->mPriority <= priority) pos = pos->next;
    mHandlers.InsertBefore(pos, handler);
}

void SEventManager::RemoveHandler(VEventHandler *handler) {
    if (mCursor && mCursor->data == handler) mCursor = mCursor->next;
    int32_t id = handler->mId;
    mHandlers.RemoveNode(mHandlers.FindIf([id](VEventHandler *h) { return h->mId == id; }));
}

void SEventManager::Post(VEvent *event) { mPosting->AddTail(event); }

void SEventManager::DeleteQueued(TList<VEvent *> &queue, VEvent *event) {
    int32_t id = event->GetId();
    queue.RemoveNode(queue.FindIf([id](VEvent *e) { return e->GetId() == id; }));
    delete event;
}

int32_t SEventManager::Dispatch() {
    std::swap(mPosting, mDispatching);
    int32_t result = 0;
    auto *node = mDispatching->GetHead();
    while (node) {
        VEvent *event = node->data;
        mCurrent = event;
        mCursor = mHandlers.GetHead();
        while (!event->IsHandled() && mCursor) {
            result = 1;
            VEventHandler *handler = mCursor->data;
            handler->HandleEvent(*event);
            if (mCursor && mCursor->data == handler) mCursor = mCursor->next;
        }
        // An event every handler passed over is dropped too, so that it is
        // not offered again in every later pass.
        if (!event->IsHandled()) DebugTrace("Event not handled");
        node = node->next;
        DeleteQueued(*mDispatching, event);
    }
    mCurrent = nullptr;
    mCursor = nullptr;
    return result;
}

void SEventManager::CancelType(int32_t type) {
    for (TList<VEvent *> *queue : {mDispatching, mPosting}) {
        auto *n = queue->GetHead();
        while (n) {
            auto *next = n->next;
            if (n->data->GetType() == type && n->data != mCurrent) DeleteQueued(*queue, n->data);
            n = next;
        }
    }
}

static SEventManager *sAppEventManager = nullptr;

SEventManager *GetAppEventManager() { return sAppEventManager; }
void SetAppEventManager(SEventManager *manager) { sAppEventManager = manager; }

void APIEvents::AddHandler(VEventHandler *handler, int32_t priority) {
    sAppEventManager->AddHandler(handler, priority);
}
void APIEvents::RemoveHandler(VEventHandler *handler) { sAppEventManager->RemoveHandler(handler); }
void APIEvents::Post(const VEvent &event) { sAppEventManager->Post(event.Clone()); }
void APIEvents::CancelPending(int32_t type) {
    FlushInputMessages();
    sAppEventManager->CancelType(type);
}
