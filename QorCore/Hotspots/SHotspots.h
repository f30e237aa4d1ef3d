#pragma once
// Hotspots: named polygons loaded from hotspot files into sets. The manager
// reports entering, leaving, presses and releases as 'HOTS' events and follows
// the camera, so that hit tests use scene coordinates.
#include <cstdint>

#include "SCamera.h"
#include "SEventManager.h"
#include "SString.h"
#include "TList.h"

class VFile;
class SFrame;

struct SPolyPoint {
    int32_t x, y;
    SPolyPoint *next;
};

class SPolygon {
public:
    SPolygon() = default;
    virtual ~SPolygon();
    SPolygon(const SPolygon &) = delete;
    SPolygon &operator=(const SPolygon &) = delete;

    // Appends a point (in constant time: the last point is kept).
    void AddPoint(int32_t x, int32_t y);
    int32_t CountPoints() const;
    // Even-odd test on doubled coordinates: the right and bottom edges of a
    // rectangle are outside. Exact for every int32 corner and point.
    int32_t Contains(int32_t x, int32_t y) const;
    // Links this polygon into the list by descending priority (equal ones in
    // insertion order).
    void LinkByPriority(SPolygon *&head) { LinkByPriority(&head); }
    // The same, searching from the link at: every polygon before it must
    // have a priority of at least this one's. Answers the link after this
    // polygon, from which the next polygon of no higher priority is linked
    // without walking the list again.
    SPolygon **LinkByPriority(SPolygon **at);

    SPolyPoint *mPoints = nullptr;
    SPolyPoint *mLast = nullptr;
    int32_t mPriority = 0;
    SPolygon *mNext = nullptr;
    int32_t mOffsetX = 0, mOffsetY = 0;
};

struct SHotspotRecord {
    int32_t enabled = 1;
    int32_t value = 0;
    SPolygon *polygon = nullptr;  // shared with the set's polygon list
    SString name;
    SString text;
    SHotspotRecord *next = nullptr;

    static SHotspotRecord *FindByName(SHotspotRecord *records, const SString &name);
    static SHotspotRecord *HitTest(SHotspotRecord *records, int32_t x, int32_t y);
};

struct SHotspotSet {
    SPolygon *polygons = nullptr;
    SHotspotRecord *records = nullptr;
    int32_t enabled = 0;
    int32_t setId = 0;
    ~SHotspotSet();
};

// Reads a hotspot file's records onto the end of records and their polygons
// into polygons; answers 1.
int32_t SHotspotFileReader(SHotspotRecord *&records, VFile &file, SPolygon *&polygons);

class SHotspotManager : public SLayer {
public:
    SHotspotManager(SEventManager *events, SFrame *frame) : mEvents(events), mFrame(frame) {}
    ~SHotspotManager() override;

    int32_t IsWidthFixed() override { return 0; }
    int32_t IsHeightFixed() override { return 0; }
    void SetPan(float fraction) override;

    void LoadSet(VFile &file, int32_t setId);
    void UnloadSet(int32_t setId);
    void EnableSet(int32_t setId);
    void DisableSet(int32_t setId);
    int32_t CountPolygons(int32_t setId);
    void EnableHotspot(int32_t setId, const SString &name);
    void DisableHotspot(int32_t setId, const SString &name);
    void BringToFront(int32_t setId, const SString &name);
    void MoveHotspot(int32_t setId, const SString &name, int32_t x, int32_t y);
    void MoveAll(int32_t setId, int32_t x, int32_t y);
    SHotspotRecord *HitAt(int32_t x, int32_t y, int32_t *setId = nullptr);
    const char *NameAt(int32_t x, int32_t y);
    void Press(int32_t x, int32_t y);
    void Release(int32_t x, int32_t y);
    // x = y = -1 reads the mouse now.
    void Rollover(int32_t originX, int32_t originY, int32_t x, int32_t y);

    void SetActive(int32_t active) { mActive = active; }
    int32_t IsActive() const { return mActive; }
    int32_t GetPanOffset() const { return mPanOffset; }

private:
    SHotspotSet *FindSet(int32_t setId);
    // The first enabled set with a hit at the scene point.
    SHotspotRecord *HitScene(int32_t x, int32_t y, int32_t *setId);
    void PostAt(SHotspotRecord *record, int32_t setId, int32_t x, int32_t y, int32_t kind);
    void PressOrRelease(int32_t x, int32_t y, int32_t kind);

    SEventManager *mEvents;
    SFrame *mFrame;
    int32_t mActive = 1;
    TList<SHotspotSet *> mSets;
    SHotspotRecord *mHotRecord = nullptr;
    int32_t mHotSetId = 0;
    int32_t mPanOffset = 0;
};

// The game's handle on one set.
class APIHotspotSet {
public:
    APIHotspotSet();
    void Load(const SString &fileName);
    void Unload();
    void Enable();
    void Disable();
    int32_t GetCount();
    void EnableHotspot(const SString &name);
    void DisableHotspot(const SString &name);
    void BringToFront(const SString &name);
    void MoveHotspot(const SString &name, int32_t x, int32_t y);
    void MoveAll(int32_t x, int32_t y);
    int32_t GetId() const { return mSetId; }

private:
    int32_t mSetId;
};

class APIHotspots {
public:
    static void EnableAll();
    static void DisableAll();
    static void NameAt(int32_t x, int32_t y, SString &name);
    static int32_t ValueAt(int32_t x, int32_t y);
};

// The application's hotspot manager, set while it runs.
SHotspotManager *GetAppHotspotManager();
void SetAppHotspotManager(SHotspotManager *manager);
