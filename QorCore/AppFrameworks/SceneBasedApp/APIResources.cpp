/*
 * Passes search path changes on to the resource manager and loads table assets into memory of
 * their own. Load copies the asset, gives the original back at once and parses the copy, so the
 * table does not depend on the asset staying loaded.
 */
#include "APIResources.h"

#include "PlatformServices.h"
#include "SResourceManager.h"

APIResources gAPIResources;

namespace {
SResourceManager &Manager() {
    if (!gResourceManager) ShowAssertion(kAssertGeneral, "gResourceManager", "APIResources", 31);
    return *gResourceManager;
}
}  // namespace

void APIResources::AddSearchPath(const SString &pathOrCode) { Manager().AddSearchPath(pathOrCode); }
void APIResources::RemoveSearchPath(const SString &pathOrCode) { Manager().RemoveSearchPath(pathOrCode); }
void APIResources::AddAssetPath(const SString &directory) { AddSearchPath(directory); }

APICResourceList::APICResourceList() : mTable(nullptr) {}

APICResourceList::~APICResourceList() { Unload(); }

void APICResourceList::Load(const SString &assetName) {
    // The previous table goes first, so one list can be loaded repeatedly.
    Unload();
    SResourceManager &manager = Manager();
    PMemHandle *handle = manager.FindAsset(assetName);
    int32_t size = PMemory::GetSize(handle);
    // One byte more than the asset, zeroed: the parser keeps to the asset's
    // length, and the zero keeps the last cell's text terminated regardless.
    mTable = static_cast<char *>(PMemory::AllocPtr(size + 1, kPMemZeroFill));
    if (!mTable) ShowAssertion(kAssertMemory, "mTable", "APICResourceList", 58);
    PMemory::Copy(mTable, PMemory::Lock(handle), size);
    PMemory::Unlock(handle);
    manager.ReleaseAsset(handle);
    Parse(mTable, size);
}

void APICResourceList::Unload() {
    if (mTable) PMemory::FreePtr(mTable);
    mTable = nullptr;
    // The cells were parsed in place inside the buffer just freed, so they must be cleared along
    // with it.
    Clear();
}
