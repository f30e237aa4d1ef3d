// The Lock: a re-entrant mutex with a held flag that other threads may read.
#include "platform/heap.h"

ResultCode heap_new_lock(Lock *lock) {
    lock->section = new std::recursive_mutex;
    lock->held.store(0);
    return 0;
}

void heap_delete_lock(Lock *lock) {
    delete lock->section;
    lock->section = nullptr;
}

void heap_enter_lock(Lock *lock) {
    lock->section->lock();
    lock->held.store(1);
}

ResultCode heap_leave_lock(Lock *lock) {
    // The flag drops before the section is left, so a reader never sees a
    // lock reported held by a thread that has already gone.
    lock->held.store(0);
    lock->section->unlock();
    return 0;
}

int32_t heap_lock_held(Lock *lock) { return lock->held.load(); }
