#pragma once
// The asset cache: entries found by key (a CRC-32 bucket of 512) and by
// memory handle, each with a lock count of the users holding it. Unlocked
// entries stay cached until a purge needs their memory.
#include <cstdint>
#include <vector>

#include "PMemory.h"

class SMemCache {
public:
    enum { kBucketCount = 512, kDefaultLimit = 67108864 };

    struct Entry {
        char *key;
        PMemHandle *handle;
        int32_t size;
        int32_t lockCount;
        Entry *prev;
        Entry *next;
    };

    SMemCache();
    ~SMemCache();
    SMemCache(const SMemCache &) = delete;
    SMemCache &operator=(const SMemCache &) = delete;

    // CRC-32 (reflected, polynomial 0xEDB88320, start 0, no final inversion).
    static uint32_t KeyChecksum(const char *key);
    static int32_t KeyBucket(const char *key) { return static_cast<int32_t>(KeyChecksum(key) & 0x1FF); }

    // The handle of a cached key, with one more lock; null when not cached.
    PMemHandle *Get(const char *key);
    // A new entry with lock count 1.
    void Insert(const char *key, PMemHandle *handle, int32_t size);
    Entry *FindByHandle(const PMemHandle *handle) const;
    // Gives back one lock; false for a handle that is not cached or not locked.
    bool Release(const PMemHandle *handle);
    // Frees unlocked entries: the smallest single entry that covers bytes, or
    // else the largest ones until bytes are covered. Answers bytes when
    // enough was freed, else 0 (and frees nothing).
    int32_t Purge(int32_t bytes);
    void FreeAll();

    int32_t GetEntryCount() const { return m_nEntries; }
    int32_t GetBytes() const { return m_nBytes; }
    int32_t GetUnlockedCount() const { return m_nUnlocked; }
    int32_t GetHighestUnlocked() const { return m_nHighestUnlocked; }
    int32_t GetLimit() const { return m_nLimit; }
    void SetLimit(int32_t bytes) { m_nLimit = bytes; }
    const Entry *FindByKey(const char *key) const;

private:
    struct HandleNode {
        Entry *entry;
        HandleNode *next;
    };
    static int32_t HandleBucket(const PMemHandle *handle) {
        return static_cast<int32_t>((reinterpret_cast<uintptr_t>(handle) >> 3) & 0x1FF);
    }
    void FreeEntry(Entry *entry);

    Entry *m_pBuckets[kBucketCount];
    HandleNode *m_pHandleIndex[kBucketCount];
    int32_t m_nEntries;
    int32_t m_nBytes;
    int32_t m_nUnlocked;
    int32_t m_nHighestUnlocked;
    int32_t m_nLimit;
    // Gathered by a purge; grows with the number of unlocked entries.
    std::vector<Entry *> m_PurgeTable;
};
