#pragma once
// The texture cache: a pool of 128 x 128 device textures made once within
// a byte budget, and clients that find the texture already holding some
// content by a key of their own, or claim one for new content, evicting the
// least recently used texture of the wanted class (pixel format).
#include <cstdint>
#include <vector>

#include "panorama/tex3d.h"

enum : int32_t {
    TCACHE_MAX_ENTRIES = 256,
    TCACHE_BUCKETS = 739,
};

struct CachedTexture {
    DeviceTexture texture;
    int32_t texture_class;
    int32_t next_free;       // next unclaimed entry of the class, -1 ends
    int32_t claimed;         // 1 while a client holds it
};

struct TextureCache {
    DrawPort *port = nullptr;
    int32_t count_by_class[TEXFMT_COUNT] = {};
    double share_by_class[TEXFMT_COUNT] = {};
    int32_t free_head[TEXFMT_COUNT] = {-1, -1, -1, -1, -1};
    std::vector<CachedTexture> entries;
    uint32_t budget = 0;
};

struct ClientSlot {
    CachedTexture *entry;
    int32_t texture_class;
    int32_t in_use;          // used in the current frame
    int32_t bucket;          // -1 while the slot has no key
    int32_t bucket_next, bucket_previous;
    int32_t list_next, list_previous;
};

struct TextureCacheClient {
    TextureCache *cache = nullptr;
    std::vector<ClientSlot> slots;
    int32_t key_length = 0;
    int32_t free_head[TEXFMT_COUNT] = {-1, -1, -1, -1, -1};
    int32_t recent_head[TEXFMT_COUNT] = {-1, -1, -1, -1, -1};
    int32_t oldest[TEXFMT_COUNT] = {-1, -1, -1, -1, -1};
    std::vector<uint8_t> keys;
    std::vector<int32_t> buckets;
    int32_t in_use_head = -1;
};

// Makes the pool on the port's device within budget bytes; weights (five,
// or null for all 1) share it among the classes. No texture at all is a
// fatal stop.
void tcache_create(TextureCache *cache, DrawPort *port, uint32_t budget, const double *weights);
// Frees every texture, last made first; one still claimed is a fatal stop.
void tcache_destroy(TextureCache *cache);
void tcache_create_client(TextureCacheClient *client, TextureCache *cache, int32_t key_length);
void tcache_free_client(TextureCacheClient *client);
// The texture holding key, marked used in this frame, or null.
DeviceTexture *tcache_lookup(TextureCacheClient *client, const void *key);
// A texture of the class given to key, used in this frame: an unused one,
// else the least recently used; null when every texture of the class is in
// use in this frame.
DeviceTexture *tcache_insert(TextureCacheClient *client, const void *key, int32_t texture_class);
// Ends the frame: the textures used go back to their recency lists.
void tcache_release_all(TextureCacheClient *client);
// The bucket of a key.
int32_t tcache_hash(const uint8_t *key, int32_t length);
