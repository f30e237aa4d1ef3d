// The texture cache and its clients. Every list is a chain of slot indexes
// inside the client, so claiming and finding never allocate.
#include "panorama/tcache.h"

#include <cstring>

#include "platform/err.h"

namespace {

// Shares out a fixed set of device textures, made up front until the budget runs out, among
// clients that find them by key. A client takes over the unclaimed entries and wraps each in a
// slot, which sits on one chain at a time, free, in use or recent, all linked through list_next;
// bucket chains find slots by key. Within a frame, lookup and, on a miss, insert move slots to the
// in-use chain, where they can't be evicted, until tcache_release_all makes them evictable again.
// Clients must be freed before the cache is destroyed.
constexpr int32_t k_class_bytes[TEXFMT_COUNT] = {16384, 32768, 32768, 32768, 65536};

// For slots on a recency chain only: a missing neighbour means the slot was an end, so the class's
// head or oldest index moves instead. An in-use slot must not come here, since its links belong to
// the other chain.
void unlink_recent(TextureCacheClient *c, int32_t n) {
    ClientSlot &s = c->slots[n];
    if (s.list_previous >= 0) c->slots[s.list_previous].list_next = s.list_next;
    else c->recent_head[s.texture_class] = s.list_next;
    if (s.list_next >= 0) c->slots[s.list_next].list_previous = s.list_previous;
    else c->oldest[s.texture_class] = s.list_previous;
    s.list_next = s.list_previous = -1;
}

void push_recent(TextureCacheClient *c, int32_t n) {
    ClientSlot &s = c->slots[n];
    const int32_t k = s.texture_class;
    s.list_previous = -1;
    s.list_next = c->recent_head[k];
    if (s.list_next >= 0) c->slots[s.list_next].list_previous = n;
    else c->oldest[k] = n;
    c->recent_head[k] = n;
}

// One chain serves all classes and keeps no tail, since it is only emptied as a whole.
void push_in_use(TextureCacheClient *c, int32_t n) {
    ClientSlot &s = c->slots[n];
    s.in_use = 1;
    s.list_previous = -1;
    s.list_next = c->in_use_head;
    if (s.list_next >= 0) c->slots[s.list_next].list_previous = n;
    c->in_use_head = n;
}

// Leaves the key bytes in place: a slot in no bucket can't be found by them.
void unlink_bucket(TextureCacheClient *c, int32_t n) {
    ClientSlot &s = c->slots[n];
    if (s.bucket < 0) return;
    if (s.bucket_previous >= 0) c->slots[s.bucket_previous].bucket_next = s.bucket_next;
    else c->buckets[s.bucket] = s.bucket_next;
    if (s.bucket_next >= 0) c->slots[s.bucket_next].bucket_previous = s.bucket_previous;
    s.bucket = s.bucket_next = s.bucket_previous = -1;
}

uint8_t *key_of(TextureCacheClient *c, int32_t n) {
    return c->keys.data() + static_cast<size_t>(n) * static_cast<size_t>(c->key_length);
}

} // namespace

// Rotates left by one bit and xors in each byte, so different keys may collide: bytes 1, 2 give 1,
// then 2 ^ 2 = 0, the same bucket as bytes 0, 0.
int32_t tcache_hash(const uint8_t *key, int32_t length) {
    uint32_t h = 0;
    for (int32_t i = 0; i < length; ++i) h = ((h << 1) | (h >> 31)) ^ key[i];
    return static_cast<int32_t>(h % TCACHE_BUCKETS);
}

void tcache_create(TextureCache *cache, DrawPort *port, uint32_t budget, const double *weights) {
    *cache = TextureCache{};
    cache->entries.reserve(TCACHE_MAX_ENTRIES);   // entries never move: clients point at them
    double sum = 0;
    for (int k = 0; k < TEXFMT_COUNT; ++k) sum += weights ? weights[k] : 1.0;
    for (int k = 0; k < TEXFMT_COUNT; ++k) cache->share_by_class[k] = sum > 0 ? (weights ? weights[k] : 1.0) / sum : 0;
    double accumulator[TEXFMT_COUNT] = {};
    uint64_t made_bytes = 0;
    bool more = sum > 0;
    // A pass visits the classes from the largest texels down; a class whose
    // share has added up to a whole texture gets one.
    while (more) {
        for (int k = TEXFMT_COUNT - 1; k >= 0 && more; --k) {
            // A class earns a texture once its added shares reach 1. With weights 1, 0, 0, 0, 1
            // two passes only add 0.5 each, and the third makes one texture of 65536 bytes and one
            // of 16384.
            if (accumulator[k] < 1.0) continue;
            // The first class that is due but doesn't fit ends the pool, even if a smaller one
            // would fit: with 81920 bytes made and a budget of 100000, class 4 stops it though
            // class 0 needs only 16384.
            if (made_bytes + static_cast<uint64_t>(k_class_bytes[k]) > budget) {
                more = false;
                break;
            }
            CachedTexture e{};
            if (tex3d_create(&e.texture, port, TEX3D_SIDE, k) != ERR_NONE) {
                more = false;
                break;
            }
            made_bytes += static_cast<uint64_t>(k_class_bytes[k]);
            e.texture_class = k;
            e.claimed = 0;
            e.next_free = cache->free_head[k];
            cache->entries.push_back(e);
            cache->free_head[k] = static_cast<int32_t>(cache->entries.size()) - 1;
            cache->count_by_class[k]++;
            accumulator[k] -= 1.0;
            if (cache->entries.size() >= TCACHE_MAX_ENTRIES) more = false;
        }
        for (int k = 0; k < TEXFMT_COUNT; ++k) accumulator[k] += cache->share_by_class[k];
    }
    if (cache->entries.empty()) err_fatal(ERR_MEMORY, 0, "tcache", 77);
    cache->port = port;
    cache->budget = budget;
}

void tcache_destroy(TextureCache *cache) {
    for (size_t i = cache->entries.size(); i-- > 0;) {
        CachedTexture &e = cache->entries[i];
        if (e.claimed) err_fatal(ERR_LOGIC, 0, "tcache", 91);
        tex3d_free(&e.texture);
    }
    cache->entries.clear();
    for (int k = 0; k < TEXFMT_COUNT; ++k) cache->free_head[k] = -1, cache->count_by_class[k] = 0;
}

// Takes everything unclaimed, so a client made while another holds the whole pool gets no slots
// and its inserts return null.
void tcache_create_client(TextureCacheClient *client, TextureCache *cache, int32_t key_length) {
    *client = TextureCacheClient{};
    client->cache = cache;
    client->key_length = key_length;
    client->slots.reserve(TCACHE_MAX_ENTRIES);
    for (int k = 0; k < TEXFMT_COUNT; ++k) {
        for (int32_t e = cache->free_head[k]; e >= 0;) {
            CachedTexture &entry = cache->entries[static_cast<size_t>(e)];
            const int32_t next = entry.next_free;
            entry.claimed = 1;
            entry.next_free = -1;
            const int32_t n = static_cast<int32_t>(client->slots.size());
            // Pushing at the head turns the order round: entries 2, 1, 0 of a class become slots
            // 0, 1, 2, and the free chain starts at slot 2, so entry 0 is handed out first.
            client->slots.push_back(ClientSlot{&entry, k, 0, -1, -1, -1, client->free_head[k], -1});
            client->free_head[k] = n;
            e = next;
        }
        cache->free_head[k] = -1;
    }
    client->keys.assign(client->slots.size() * static_cast<size_t>(key_length), 0);
    client->buckets.assign(TCACHE_BUCKETS, -1);
}

// Gives back in-use entries too, so pointers this client handed out must no longer be used. A
// second call finds a null cache and does nothing.
void tcache_free_client(TextureCacheClient *client) {
    TextureCache *cache = client->cache;
    if (!cache) return;
    for (ClientSlot &s : client->slots) {
        CachedTexture &e = *s.entry;
        e.claimed = 0;
        e.next_free = cache->free_head[s.texture_class];
        cache->free_head[s.texture_class] = static_cast<int32_t>(&e - cache->entries.data());
    }
    *client = TextureCacheClient{};
}

DeviceTexture *tcache_lookup(TextureCacheClient *client, const void *key) {
    if (client->buckets.empty()) return nullptr;
    const auto *k = static_cast<const uint8_t *>(key);
    for (int32_t n = client->buckets[static_cast<size_t>(tcache_hash(k, client->key_length))]; n >= 0;
         n = client->slots[static_cast<size_t>(n)].bucket_next) {
        if (std::memcmp(key_of(client, n), k, static_cast<size_t>(client->key_length)) != 0) continue;
        ClientSlot &s = client->slots[static_cast<size_t>(n)];
        // A slot already used in this frame stays put, as it is no longer on a recency chain to
        // unlink from.
        if (!s.in_use) {
            unlink_recent(client, n);
            push_in_use(client, n);
        }
        return &s.entry->texture;
    }
    return nullptr;
}

// Doesn't search for key, so call it after a failed lookup. The texels stay as they were, and the
// caller must write the new content.
DeviceTexture *tcache_insert(TextureCacheClient *client, const void *key, int32_t texture_class) {
    if (texture_class < 0 || texture_class >= TEXFMT_COUNT || client->buckets.empty()) return nullptr;
    int32_t n = client->free_head[texture_class];
    if (n >= 0) {
        client->free_head[texture_class] = client->slots[static_cast<size_t>(n)].list_next;
    } else {
        n = client->oldest[texture_class];
        if (n < 0) return nullptr;
        unlink_recent(client, n);
        // Must come before the new key is set, since it needs the old bucket number.
        unlink_bucket(client, n);
    }
    const auto *k = static_cast<const uint8_t *>(key);
    ClientSlot &s = client->slots[static_cast<size_t>(n)];
    s.bucket = tcache_hash(k, client->key_length);
    s.bucket_previous = -1;
    s.bucket_next = client->buckets[static_cast<size_t>(s.bucket)];
    if (s.bucket_next >= 0) client->slots[static_cast<size_t>(s.bucket_next)].bucket_previous = n;
    client->buckets[static_cast<size_t>(s.bucket)] = n;
    std::memcpy(key_of(client, n), k, static_cast<size_t>(client->key_length));
    push_in_use(client, n);
    return &s.entry->texture;
}

void tcache_release_all(TextureCacheClient *client) {
    for (int32_t n = client->in_use_head; n >= 0;) {
        // Read first, because push_recent overwrites list_next.
        const int32_t next = client->slots[static_cast<size_t>(n)].list_next;
        client->slots[static_cast<size_t>(n)].in_use = 0;
        push_recent(client, n);
        n = next;
    }
    client->in_use_head = -1;
}
