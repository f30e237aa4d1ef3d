#pragma once
// The game's entry to the resource manager's search paths and tables.
#include <cstdint>

#include "PMemory.h"
#include "SSimpleTable.h"
#include "SString.h"

class APIResources {
public:
    // A folder name ("Rain") or a two-letter pod code ("rd").
    void AddSearchPath(const SString &pathOrCode);
    void RemoveSearchPath(const SString &pathOrCode);
    // The installed asset folder.
    void AddAssetPath(const SString &directory);
};

extern APIResources gAPIResources;

// A table asset: a copy of the asset's bytes (mTable), parsed in place.
class APICResourceList : public SSimpleTable {
public:
    APICResourceList();
    ~APICResourceList() override;

    // A missing table asset stops the program (fatal box 101).
    void Load(const SString &assetName);
    void Unload();

private:
    char *mTable;
};
