/*
 * Resolves names against a list of active search paths, each a folder or a pod, and answers with
 * either a cached memory handle or an open file. FindAsset walks the list from the head; a path
 * tries the cache first, then opens its own source and passes it to LoadIntoCache, which makes
 * room and stores the bytes. A removed path whose pod still has open files is parked until
 * PurgeInactivePaths finds it idle or AddSearchPath takes it back.
 */
#include "SResourceManager.h"

#include "PlatformServices.h"
#include "SOSFile.h"

SResourceManager *gResourceManager = nullptr;

namespace {
// Folds only ASCII letters; other characters must match exactly.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(const SString &a, const SString &b) {
    if (a.GetLength() != b.GetLength()) return false;
    for (int32_t i = 0; i < a.GetLength(); ++i)
        if (Fold(a.GetAt(i)) != Fold(b.GetAt(i))) return false;
    return true;
}
}  // namespace

// ---- SSearchPath ------------------------------------------------------------

SSearchPath::SSearchPath(const SString &name, const SString &fullPath, SPod *pod)
    : m_pPod(pod), m_sName(name), m_sFullPath(fullPath) {}

// The path owns its pod but not the file under it, which DestroyPath deletes.
SSearchPath::~SSearchPath() { delete m_pPod; }

bool SSearchPath::Equals(const SString &name, const SString &fullPath) const {
    return EqualIgnoringCase(m_sFullPath, fullPath) && EqualIgnoringCase(m_sName, name);
}

// The result serves as cache key and, for folders, as the disk path: "data\art" and "a.bmp" give
// "data\art\a.bmp".
SString SSearchPath::MakeKey(const SString &name) const { return ConcatText(ConcatText(m_sFullPath, "\\"), name); }

// The key holds the full path, so equal names on two paths are cached apart. A pod is asked for
// the bare name, a folder for the whole key.
PMemHandle *SSearchPath::LoadAsset(SResourceManager &manager, const SString &name) {
    SString key = MakeKey(name);
    if (PMemHandle *cached = manager.GetCache().Get(key)) return cached;
    if (m_pPod) {
        SPodFile file(m_pPod);
        if (!file.Open(name, kVFileRead)) return nullptr;
        return manager.LoadIntoCache(file, key);
    }
    if (SOSFile::Exists(key) != 1) return nullptr;
    SOSFile file;
    if (!file.OpenQuietly(key, kVFileRead)) return nullptr;
    return manager.LoadIntoCache(file, key);
}

VFile *SSearchPath::OpenFile(const SString &name) {
    if (m_pPod) {
        SPodFile *file = new SPodFile(m_pPod);
        if (!file->Open(name, kVFileRead)) {
            delete file;
            return nullptr;
        }
        return file;
    }
    SString path = MakeKey(name);
    if (SOSFile::Exists(path) != 1) return nullptr;
    SOSFile *file = new SOSFile();
    if (!file->OpenQuietly(path, kVFileRead)) {
        delete file;
        return nullptr;
    }
    return file;
}

// ---- SResourceManager -------------------------------------------------------

SResourceManager::SResourceManager() { gResourceManager = this; }

// Parked paths are destroyed whatever their open count, so files and asset handles must be given
// back before the manager goes.
SResourceManager::~SResourceManager() {
    while (!m_ActivePaths.IsEmpty()) DestroyPath(m_ActivePaths.PopHead());
    while (!m_ParkedPaths.IsEmpty()) DestroyPath(m_ParkedPaths.PopHead());
    m_Cache.FreeAll();
    if (gResourceManager == this) gResourceManager = nullptr;
}

// Destroys a path, its pod and the pod's file.
void SResourceManager::DestroyPath(SSearchPath *path) {
    // Fetched before the delete, because the path takes its pod along and the file could not be
    // reached afterwards.
    VFile *podFile = path->GetPod() ? path->GetPod()->GetFile() : nullptr;
    delete path;
    delete podFile;
}

// With active paths, the name is tried beneath each one, as an entry or file ending in ".pod" or
// as a folder, and the first hit wins. The disc prompt at the end accepts only a folder of the
// bare name; Cancel ends the program.
SString SResourceManager::FindFullPath(const SString &name) {
    SString podName = ConcatText(name, ".pod");
    if (m_ActivePaths.IsEmpty()) {
        if (SOSFile::Exists(podName) == 1 || SOSFile::Exists(name) == 2) return name;
    } else {
        for (auto *n = m_ActivePaths.GetHead(); n; n = n->next) {
            SSearchPath *path = n->data;
            SString candidate = path->MakeKey(name);
            if (path->GetPod()) {
                if (path->GetPod()->Find(podName)) return candidate;
            } else if (SOSFile::Exists(ConcatText(candidate, ".pod")) == 1 || SOSFile::Exists(candidate) == 2) {
                return candidate;
            }
        }
    }
    // Not found: ask for the disc until the folder appears or the user gives up.
    while (SOSFile::Exists(name) != 2) {
        if (!ShowAlert(kStrInsertCD, "")) {
            SString extra = ConcatText(SString(" : Can't find full path for "), name);
            ShowFatalError(kStrInsertCD, extra);
        }
    }
    return name;
}

VFile *SResourceManager::OpenPodFile(const SString &name) {
    SString podName = ConcatText(name, ".pod");
    for (auto *n = m_ActivePaths.GetHead(); n; n = n->next)
        if (VFile *file = n->data->OpenFile(podName)) return file;
    return nullptr;
}

void SResourceManager::AddSearchPath(const SString &name) {
    SString full = FindFullPath(name);
    auto same = [&](SSearchPath *p) { return p->Equals(name, full); };
    bool foundPath = m_ActivePaths.FindIf(same) != nullptr;
    if (foundPath) ShowAssertion(kAssertGeneral, "!foundPath", "SResourceManager", 211);
    // Taking back a parked path reuses its pod, which may still have files open, instead of
    // opening a second one.
    if (auto *parked = m_ParkedPaths.FindIf(same)) {
        SSearchPath *newPath = parked->data;
        m_ParkedPaths.RemoveNode(parked);
        m_ActivePaths.AddHead(newPath);
        return;
    }
    SPod *pod = nullptr;
    if (VFile *podFile = OpenPodFile(name)) {
        podFile->SeekToStart();
        pod = new SPod(podFile, kPodOpenRead, kPodLayoutPod2);
    }
    m_ActivePaths.AddHead(new SSearchPath(name, full, pod));
}

// Assets cached from the path stay in the cache under its full path, so adding it again can still
// find them there.
void SResourceManager::RemoveSearchPath(const SString &name) {
    SString full = FindFullPath(name);
    auto *pCurr = m_ActivePaths.FindIf([&](SSearchPath *p) { return p->Equals(name, full); });
    SSearchPath *path = pCurr ? pCurr->data : nullptr;
    m_ActivePaths.RemoveNode(pCurr);  // a path that is not listed stops the program
    // Open pod files still refer to the pod, so the path is parked rather than destroyed.
    if (path->GetPod() && path->GetPod()->GetOpenCount() != 0) {
        m_ParkedPaths.AddHead(path);
        return;
    }
    DestroyPath(path);
}

void SResourceManager::PurgeInactivePaths() {
    auto *n = m_ParkedPaths.GetHead();
    while (n) {
        // Read before the node is removed, since the walk cannot go on from a removed node.
        auto *next = n->next;
        SSearchPath *path = n->data;
        // RemoveSearchPath parks only paths that have a pod.
        if (!path->GetPod()) ShowAssertion(kAssertGeneral, "pod", "SResourceManager", 286);
        if (path->GetPod()->GetOpenCount() == 0) {
            m_ParkedPaths.RemoveNode(n);
            DestroyPath(path);
        }
        n = next;
    }
}

// A path that fails to read the asset also answers null, so the search goes on to the next one.
// The fatal box does not return.
PMemHandle *SResourceManager::FindAsset(const SString &name) {
    for (auto *n = m_ActivePaths.GetHead(); n; n = n->next)
        if (PMemHandle *handle = n->data->LoadAsset(*this, name)) return handle;
    ShowFatalError(kStrCannotFindFile, name);
}

// Only the lock is given back; the block stays cached for a later FindAsset.
void SResourceManager::ReleaseAsset(PMemHandle *handle) {
    if (!handle) return;
    if (!m_Cache.Release(handle)) DebugTrace("SResourceManager::ReleaseAsset: handle not held\n");
}

VFile *SResourceManager::FindFile(const SString &name) {
    for (auto *n = m_ActivePaths.GetHead(); n; n = n->next)
        if (VFile *file = n->data->OpenFile(name)) return file;
    ShowAlert(kStrCannotFindFile, name);
    return nullptr;
}

void SResourceManager::ReleaseFile(VFile *file) { delete file; }

int32_t SResourceManager::GetPodEntryCount(const SString &name) {
    for (auto *n = m_ActivePaths.GetHead(); n; n = n->next)
        if (n->data->GetName() == name) return n->data->GetPod() ? n->data->GetPod()->GetCount() : 0;
    return 0;
}

// Lowering the limit below what is cached purges the difference first: 50 bytes held and a limit
// of 30 ask for 20. Locked entries cannot be purged, so if they stand in the way the assertion
// ends the program.
void SResourceManager::SetCacheLimit(int32_t bytes) {
    if (bytes < m_Cache.GetBytes()) {
        int32_t needed = m_Cache.GetBytes() - bytes;
        int32_t result = m_Cache.Purge(needed);
        if (result < needed) ShowAssertion(kAssertMemory, "result >= needed", "SResourceManager", 402);
    }
    m_Cache.SetLimit(bytes);
}

PMemHandle *SResourceManager::LoadIntoCache(VFile &file, const SString &key) {
    int32_t size = file.GetSize();
    // Summed in 64 bits so that a large file cannot overflow the total. With a limit of 1000, 900
    // bytes cached and a file of 300, the total is 1200 and 200 must be purged.
    int64_t trashSize = static_cast<int64_t>(size) + m_Cache.GetBytes();
    if (trashSize > m_Cache.GetLimit()) {
        int64_t needed = trashSize - m_Cache.GetLimit();
        // Purge takes a 32-bit count, so a larger need counts as a failed purge.
        int32_t result = needed > 0x7FFFFFFF ? 0 : m_Cache.Purge(static_cast<int32_t>(needed));
        if (result < needed)
            ShowAssertion(kAssertMemory, "result >= (trashSize - sMemPoolSize)", "SResourceManager", 331);
    }
    PMemHandle *handle = PMemory::AllocHandle(size, 0);
    if (!handle) ShowAssertion(kAssertMemory, "hMem", "SResourceManager", 338);
    void *data = PMemory::Lock(handle);
    file.SeekToStart();
    int32_t got = file.Read(data, size);
    PMemory::Unlock(handle);
    // The block is not in the cache yet, so it is freed here directly.
    if (got != size) {
        PMemory::FreeHandle(handle);
        ShowAlert(kStrCouldntRead, key);
        return nullptr;
    }
    m_Cache.Insert(key, handle, size);
    return handle;
}

// Static, so that it fits the plain function pointer PMemory takes; without a manager it answers
// 0, meaning nothing was freed.
int32_t SResourceManager::Scavenge(int32_t bytes) {
    return gResourceManager ? gResourceManager->GetCache().Purge(bytes) : 0;
}
