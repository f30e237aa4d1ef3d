#pragma once
// Finds every asset by name along an ordered list of search paths (folders
// and pods; the path added last is searched first), caches loaded assets and
// purges unlocked ones when memory runs short. Its purge is the framework's
// memory scavenger.
#include <cstdint>

#include "SMemCache.h"
#include "SPod.h"
#include "SString.h"
#include "TList.h"
#include "VFile.h"

class SSearchPath {
public:
    SSearchPath(const SString &name, const SString &fullPath, SPod *pod);
    ~SSearchPath();
    SSearchPath(const SSearchPath &) = delete;
    SSearchPath &operator=(const SSearchPath &) = delete;

    SString GetFullPath() const { return m_sFullPath; }
    const SString &GetName() const { return m_sName; }
    SPod *GetPod() const { return m_pPod; }
    // Full paths and names equal, ignoring case.
    bool Equals(const SString &name, const SString &fullPath) const;
    // The key of an asset on this path: full path + "\" + name.
    SString MakeKey(const SString &name) const;

    // The asset's cached handle with one more lock; null when this path has
    // no such asset (or it could not be read).
    PMemHandle *LoadAsset(class SResourceManager &manager, const SString &name);
    // A new open file for the asset, or null.
    VFile *OpenFile(const SString &name);

private:
    SPod *m_pPod;
    SString m_sName;
    SString m_sFullPath;
};

class SResourceManager {
public:
    SResourceManager();
    ~SResourceManager();
    SResourceManager(const SResourceManager &) = delete;
    SResourceManager &operator=(const SResourceManager &) = delete;

    void AddSearchPath(const SString &name);
    void RemoveSearchPath(const SString &name);
    void PurgeInactivePaths();
    SString FindFullPath(const SString &name);

    // The asset's memory handle, locked for the caller until ReleaseAsset. A
    // missing asset stops the program (fatal box 101).
    PMemHandle *FindAsset(const SString &name);
    void ReleaseAsset(PMemHandle *handle);
    // A file for streaming, owned by the caller until ReleaseFile; a missing
    // one shows alert 101 and answers null.
    VFile *FindFile(const SString &name);
    void ReleaseFile(VFile *file);

    int32_t GetPodEntryCount(const SString &name);
    void SetCacheLimit(int32_t bytes);

    // Reads file whole into a new cache entry under key (lock count 1). A
    // short read frees the block, shows alert 110 with the key and answers
    // null.
    PMemHandle *LoadIntoCache(VFile &file, const SString &key);

    // The scavenger installed with PMemory::SetScavenger: purges the cache of
    // the manager that exists.
    static int32_t Scavenge(int32_t bytes);

    SMemCache &GetCache() { return m_Cache; }
    const TList<SSearchPath *> &GetActivePaths() const { return m_ActivePaths; }
    const TList<SSearchPath *> &GetParkedPaths() const { return m_ParkedPaths; }

private:
    VFile *OpenPodFile(const SString &name);
    static void DestroyPath(SSearchPath *path);

    TList<SSearchPath *> m_ActivePaths;
    TList<SSearchPath *> m_ParkedPaths;
    SMemCache m_Cache;
};

// The manager the application made, or null.
extern SResourceManager *gResourceManager;
