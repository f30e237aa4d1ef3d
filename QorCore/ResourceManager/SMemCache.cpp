/*
 * Keeps loaded memory blocks in two hash indexes over the same entries, one by key text and one by
 * handle address. Get and Insert hand out locks and Release gives them back; an entry whose count
 * reaches zero stays cached until Purge picks it. The byte, entry and unlocked counters change
 * along with the entries, so code that adds or frees one must keep both indexes and the counters
 * in step.
 */
#include "SMemCache.h"

#include <algorithm>
#include <cstring>

namespace {
struct CrcTable {
    uint32_t v[256];
    CrcTable() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // Eight shifts, one for each bit of the byte: 128 shifts down to 1 in seven steps, and
            // the eighth gives 0xEDB88320.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            v[i] = c;
        }
    }
};
const CrcTable kCrc;
}  // namespace

SMemCache::SMemCache()
    : m_pBuckets(), m_pHandleIndex(), m_nEntries(0), m_nBytes(0), m_nUnlocked(0), m_nHighestUnlocked(0),
      m_nLimit(kDefaultLimit) {}

SMemCache::~SMemCache() { FreeAll(); }

uint32_t SMemCache::KeyChecksum(const char *key) {
    uint32_t crc = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(key); *p; ++p)
        crc = kCrc.v[(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return crc;
}

// Keys are compared exactly, so two spellings that differ in case are separate entries.
const SMemCache::Entry *SMemCache::FindByKey(const char *key) const {
    for (Entry *e = m_pBuckets[KeyBucket(key)]; e; e = e->next)
        if (std::strcmp(e->key, key) == 0) return e;
    return nullptr;
}

PMemHandle *SMemCache::Get(const char *key) {
    Entry *e = const_cast<Entry *>(FindByKey(key));
    if (!e) return nullptr;
    if (e->lockCount == 0) --m_nUnlocked;
    ++e->lockCount;
    return e->handle;
}

// The key is copied, but the handle now belongs to the cache, which frees it in FreeEntry. Lock
// count 1 is the caller's, so the unlocked counter is untouched.
void SMemCache::Insert(const char *key, PMemHandle *handle, int32_t size) {
    size_t len = std::strlen(key);
    char *copy = new char[len + 1];
    std::memcpy(copy, key, len + 1);
    int32_t b = KeyBucket(key);
    Entry *e = new Entry{copy, handle, size, 1, nullptr, m_pBuckets[b]};
    if (m_pBuckets[b]) m_pBuckets[b]->prev = e;
    m_pBuckets[b] = e;
    ++m_nEntries;
    m_nBytes += size;
    int32_t h = HandleBucket(handle);
    m_pHandleIndex[h] = new HandleNode{e, m_pHandleIndex[h]};
}

SMemCache::Entry *SMemCache::FindByHandle(const PMemHandle *handle) const {
    for (HandleNode *n = m_pHandleIndex[HandleBucket(handle)]; n; n = n->next)
        if (n->entry->handle == handle) return n->entry;
    return nullptr;
}

bool SMemCache::Release(const PMemHandle *handle) {
    Entry *e = FindByHandle(handle);
    if (!e || e->lockCount <= 0) return false;
    if (--e->lockCount == 0) {
        ++m_nUnlocked;
        if (m_nUnlocked > m_nHighestUnlocked) m_nHighestUnlocked = m_nUnlocked;
    }
    return true;
}

// Only the handle's address is used once its block is freed, to find its index bucket. The key
// must outlive the unlinking, because it names the bucket when the entry is the first there.
void SMemCache::FreeEntry(Entry *e) {
    PMemory::FreeHandle(e->handle);
    if (e->lockCount == 0) --m_nUnlocked;
    m_nBytes -= e->size;
    --m_nEntries;
    if (e->prev)
        e->prev->next = e->next;
    else
        m_pBuckets[KeyBucket(e->key)] = e->next;
    if (e->next) e->next->prev = e->prev;
    int32_t h = HandleBucket(e->handle);
    for (HandleNode **link = &m_pHandleIndex[h]; *link; link = &(*link)->next) {
        if ((*link)->entry == e) {
            HandleNode *dead = *link;
            *link = dead->next;
            delete dead;
            break;
        }
    }
    delete[] e->key;
    delete e;
}

// With unlocked sizes 10, 40 and 70, a request for 30 frees just the 40; 90 frees 70 and then 40;
// 200 exceeds the total of 120, so it frees nothing and answers 0.
int32_t SMemCache::Purge(int32_t bytes) {
    if (bytes <= 0) return bytes;  // nothing needed: nothing freed
    m_PurgeTable.clear();
    for (int32_t b = 0; b < kBucketCount; ++b)
        for (Entry *e = m_pBuckets[b]; e; e = e->next)
            if (e->lockCount == 0) m_PurgeTable.push_back(e);
    std::stable_sort(m_PurgeTable.begin(), m_PurgeTable.end(),
                     [](const Entry *a, const Entry *b) { return a->size < b->size; });
    int64_t sum = 0;
    for (Entry *e : m_PurgeTable) {
        if (e->size >= bytes) {
            FreeEntry(e);
            m_PurgeTable.clear();
            return bytes;
        }
        sum += e->size;
    }
    if (sum < bytes) {
        m_PurgeTable.clear();
        return 0;
    }
    int64_t freed = 0;
    for (auto it = m_PurgeTable.rbegin(); it != m_PurgeTable.rend() && freed < bytes; ++it) {
        freed += (*it)->size;
        FreeEntry(*it);
    }
    m_PurgeTable.clear();
    return bytes;
}

// Locked entries go as well, so handles still held by callers are invalid afterwards.
void SMemCache::FreeAll() {
    for (int32_t b = 0; b < kBucketCount; ++b)
        while (m_pBuckets[b]) FreeEntry(m_pBuckets[b]);
}
