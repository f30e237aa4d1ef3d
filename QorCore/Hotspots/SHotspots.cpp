/*
 * Loads polygon hotspots from chunked files, finds the one under a point and posts events when the
 * mouse enters, leaves, presses or releases it. A set holds two lists: records, whose order
 * decides which hotspot is hit first, and polygons, which the records point to. The API classes
 * forward to the one application manager and, after changes that can alter what lies under the
 * mouse, run the rollover test again. The manager remembers the hot record between tests, so a
 * record must not be freed while it is still remembered.
 */
#include "SHotspots.h"

#include <cstring>
#include <utility>

#include "PMemory.h"
#include "PScreen.h"
#include "PlatformServices.h"
#include "Random.h"
#include "SChunkReader.h"
#include "SFrame.h"
#include "SMemoryFile.h"
#include "SOSBuffer.h"
#include "SResourceManager.h"
#include "host/bytes.h"
#include "host/input.h"

namespace {
constexpr int32_t kTagHotspot = 0x48534454;  // 'HSDT'
// Must be set through SetAppHotspotManager before the API classes are used, since they call
// through it directly.
SHotspotManager *sManager = nullptr;

// The rollover test after a change made through the API, as the frame's
// own test makes it: at the application back buffer's source origin (none
// without one) with the mouse as it is now.
void RunRollover() {
    if (!sManager) return;
    SOSBuffer *back = GetAppBackBuffer();
    sManager->Rollover(back ? back->GetSourceX() : 0, back ? back->GetSourceY() : 0, -1, -1);
}
}  // namespace

SHotspotManager *GetAppHotspotManager() { return sManager; }
void SetAppHotspotManager(SHotspotManager *manager) { sManager = manager; }

// Frees the points only. Polygons linked through mNext belong to the set.
SPolygon::~SPolygon() {
    while (mPoints) {
        SPolyPoint *next = mPoints->next;
        delete mPoints;
        mPoints = next;
    }
}

void SPolygon::AddPoint(int32_t x, int32_t y) {
    SPolyPoint *p = new SPolyPoint{x, y, nullptr};
    // An empty list makes the next line assign to mPoints instead of a last point. Points are
    // appended because their order defines the polygon's edges.
    if (!mPoints) mLast = nullptr;
    (mLast ? mLast->next : mPoints) = p;
    mLast = p;
}

int32_t SPolygon::CountPoints() const {
    int32_t n = 0;
    for (SPolyPoint *p = mPoints; p; p = p->next) ++n;
    return n;
}

// Doubled coordinates of int32 points reach 2^32 and their differences 2^33,
// so the crossing's product is taken in 128 bits.
int32_t SPolygon::Contains(int32_t x, int32_t y) const {
    if (!mPoints) return 0;
    using Wide = __int128;
    // The offset is taken from the tested point, so moving a polygon leaves its points alone.
    // Doubling and adding 1 tests the pixel's centre: x = 3 becomes 7, meaning 3.5. Vertices
    // become even and the tested point odd, so the ray never passes exactly through a vertex.
    int64_t X = 2 * (static_cast<int64_t>(x) - mOffsetX) + 1;
    int64_t Y = 2 * (static_cast<int64_t>(y) - mOffsetY) + 1;
    int32_t crossings = 0;
    for (SPolyPoint *p = mPoints; p; p = p->next) {
        SPolyPoint *q = p->next ? p->next : mPoints;
        int64_t x1 = 2 * static_cast<int64_t>(p->x), y1 = 2 * static_cast<int64_t>(p->y);
        int64_t x2 = 2 * static_cast<int64_t>(q->x), y2 = 2 * static_cast<int64_t>(q->y);
        // Keeps the edges that span the point's row; horizontal ones drop out here, so the
        // division below is never by zero.
        if (!((y1 < Y && Y < y2) || (y2 < Y && Y < y1))) continue;
        // With the left end first, x2 - x1 is not negative. Each form below then interpolates from
        // the end with the smaller y.
        if (x1 > x2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        Wide cx = y1 < y2 ? x1 + Wide(Y - y1) * (x2 - x1) / (y2 - y1) : x2 - Wide(Y - y2) * (x2 - x1) / (y1 - y2);
        // Counts edges to the left of the point. For a square from (0, 0) to (10, 10) and the
        // point (3, 4), X is 7 and the sides lie at 0 and 20, so one crossing counts and the point
        // is inside.
        if (cx < X) ++crossings;
    }
    // An odd count is inside, so an area that the outline encloses twice counts as outside.
    return crossings & 1;
}

// Keeps the list in falling priority, with equals in order of insertion: a new 3 in 5, 3, 3, 1
// goes after the second 3. The answer is the link behind this polygon, from which a caller may go
// on if the next one's priority is no higher.
SPolygon **SPolygon::LinkByPriority(SPolygon **at) {
    while (*at && (*at)->mPriority >= mPriority) at = &(*at)->mNext;
    mNext = *at;
    *at = this;
    return &mNext;
}

// Answers the first record of that name. Callers use the result without a null test, so the name
// must exist in the list.
SHotspotRecord *SHotspotRecord::FindByName(SHotspotRecord *records, const SString &name) {
    for (SHotspotRecord *r = records; r; r = r->next)
        if (r->name == name) return r;
    DebugTrace("Can't find hotspot name: %s", name.c_str());
    ShowAssertion(kAssertGeneral, "false", "SHotspotRecord", 386);
}

// The first match wins, so the list runs from front to back. Disabled records are passed over and
// let the point reach those behind them.
SHotspotRecord *SHotspotRecord::HitTest(SHotspotRecord *records, int32_t x, int32_t y) {
    for (SHotspotRecord *r = records; r; r = r->next)
        if (r->enabled && r->polygon && r->polygon->Contains(x, y)) return r;
    return nullptr;
}

SHotspotSet::~SHotspotSet() {
    while (records) {
        SHotspotRecord *next = records->next;
        delete records;
        records = next;
    }
    // Polygons are freed through their own list, not through the records that point to them.
    while (polygons) {
        SPolygon *next = polygons->mNext;
        delete polygons;
        polygons = next;
    }
}

int32_t SHotspotFileReader(SHotspotRecord *&records, VFile &file, SPolygon *&polygons) {
    SChunkReader reader(file);
    bool swap = reader.IsSwapped();
    // Loads the bytes as little-endian and reverses them for a swapped file: 00 00 00 05 loads as
    // 0x05000000 and becomes 5.
    auto word = [swap](const uint8_t *p) {
        uint32_t w = le_load_u32(p);
        return static_cast<int32_t>(swap ? __builtin_bswap32(w) : w);
    };
    // New records go behind those already there, so a second file loaded into a set is hit-tested
    // after the first.
    SHotspotRecord **tail = &records;
    while (*tail) tail = &(*tail)->next;
    // Every polygon of a file has priority 0, so each links in right after
    // the one before it: the list is walked once per file, not per polygon.
    SPolygon **link = &polygons;
    while (reader.FindChunk(kTagHotspot)) {
        reader.ResetChunk();
        // The five chunks are told apart by position: enabled word, value, points, name, text.
        // They start as null so that the cleanup never meets an unset pointer after an early
        // break.
        SChunk *chunks[5] = {};
        bool complete = true;
        for (SChunk *&c : chunks) {
            c = reader.NextChunk() ? reader.ReadChunkData() : nullptr;
            if (!c) {
                complete = false;
                break;
            }
        }
        // A hotspot whose enabled word, value or points are cut short is
        // skipped; a cut-off file ends the list.
        if (complete && chunks[0]->length >= 4 && chunks[1]->length >= 4 && chunks[2]->length >= 8) {
            SHotspotRecord *r = new SHotspotRecord;
            uint32_t enabledWord;
            // Needs no byte swap, because only zero or nonzero matters and that is the same in
            // either order.
            std::memcpy(&enabledWord, chunks[0]->data, 4);
            r->enabled = enabledWord != 0;
            r->value = word(chunks[1]->data);
            SPolygon *poly = new SPolygon;
            // A point is two 4-byte words, so 32 bytes give 4 points; leftover bytes are ignored.
            int32_t n = chunks[2]->length / 8;
            for (int32_t i = 0; i < n; ++i)
                poly->AddPoint(word(chunks[2]->data + 8 * i), word(chunks[2]->data + 8 * i + 4));
            // Such a polygon is still linked and counted, but Contains cannot hit it: two points
            // give the same edge twice, hence an even number of crossings.
            if (n < 3) DebugTrace("PolyLine to be linked in has only %u vertices\n", static_cast<unsigned>(n));
            link = poly->LinkByPriority(link);
            r->polygon = poly;
            // The length is passed because the chunk data need not end in a zero byte.
            if (chunks[3]->length) r->name = SString(reinterpret_cast<const char *>(chunks[3]->data), chunks[3]->length);
            if (chunks[4]->length) r->text = SString(reinterpret_cast<const char *>(chunks[4]->data), chunks[4]->length);
            *tail = r;
            tail = &r->next;
        }
        // Runs for skipped and cut-off hotspots as well, so chunks already read are released
        // before the loop ends.
        for (SChunk *c : chunks) FreeChunk(c);
        if (!complete) break;
    }
    return 1;
}

SHotspotManager::~SHotspotManager() {
    // The list frees only its nodes, so the sets are deleted here.
    for (auto *n = mSets.GetHead(); n; n = n->next) delete n->data;
}

void SHotspotManager::SetPan(float fraction) {
    SLayer::SetPan(fraction);
    int32_t clientWidth = mFrame ? mFrame->GetClientWidth() : 640;
    // The shift from scene to window coordinates. With a 640-pixel client, a 1280-pixel scene and
    // fraction 0.5 it is -320, so window x = 100 is scene x = 420.
    mPanOffset = static_cast<int32_t>(static_cast<float>(clientWidth - mSceneWidth) * fraction);
}

SHotspotSet *SHotspotManager::FindSet(int32_t setId) {
    for (auto *n = mSets.GetHead(); n; n = n->next)
        if (n->data->setId == setId) return n->data;
    return nullptr;
}

void SHotspotManager::LoadSet(VFile &file, int32_t setId) {
    SHotspotSet *set = FindSet(setId);
    if (!set) {
        set = new SHotspotSet;
        set->setId = setId;
        // Added at the head, so the set created last is hit-tested first. Loading again under a
        // known id extends that set instead.
        mSets.AddHead(set);
    }
    SHotspotFileReader(set->records, file, set->polygons);
}

// The set must be loaded, since removing a missing one is an assertion.
void SHotspotManager::UnloadSet(int32_t setId) {
    SHotspotSet *set = FindSet(setId);
    mSets.Remove(set);
    delete set;
    // The hot record may have just been freed, so it is forgotten whichever set it was in. No
    // leave event is posted, and the next rollover test reports whatever is under the mouse as
    // entered.
    mHotRecord = nullptr;
    mHotSetId = 0;
}

void SHotspotManager::EnableSet(int32_t setId) {
    if (SHotspotSet *s = FindSet(setId)) s->enabled = 1;
}
void SHotspotManager::DisableSet(int32_t setId) {
    if (SHotspotSet *s = FindSet(setId)) s->enabled = 0;
}

int32_t SHotspotManager::CountPolygons(int32_t setId) {
    SHotspotSet *s = FindSet(setId);
    int32_t n = 0;
    if (s)
        for (SPolygon *p = s->polygons; p; p = p->mNext) ++n;
    return n;
}

// Affects every record with that name in the set; an unknown set or name changes nothing.
void SHotspotManager::EnableHotspot(int32_t setId, const SString &name) {
    if (SHotspotSet *s = FindSet(setId))
        for (SHotspotRecord *r = s->records; r; r = r->next)
            if (r->name == name) r->enabled = 1;
}

void SHotspotManager::DisableHotspot(int32_t setId, const SString &name) {
    if (SHotspotSet *s = FindSet(setId))
        for (SHotspotRecord *r = s->records; r; r = r->next)
            if (r->name == name) r->enabled = 0;
}

void SHotspotManager::BringToFront(int32_t setId, const SString &name) {
    SHotspotSet *s = FindSet(setId);
    if (!s) return;
    SHotspotRecord *r = SHotspotRecord::FindByName(s->records, name);
    // Walks the links rather than the records, so taking out the first record needs no special
    // case. Back at the head, the record is the first one HitTest tries in this set.
    SHotspotRecord **at = &s->records;
    while (*at != r) at = &(*at)->next;
    *at = r->next;
    r->next = s->records;
    s->records = r;
}

void SHotspotManager::MoveHotspot(int32_t setId, const SString &name, int32_t x, int32_t y) {
    SHotspotSet *s = FindSet(setId);
    if (!s) return;
    SHotspotRecord *r = SHotspotRecord::FindByName(s->records, name);
    if (r->polygon) {
        // The offset is measured from the positions in the file and replaces any earlier one; (0,
        // 0) puts the hotspot back.
        r->polygon->mOffsetX = x;
        r->polygon->mOffsetY = y;
    }
}

void SHotspotManager::MoveAll(int32_t setId, int32_t x, int32_t y) {
    SHotspotSet *s = FindSet(setId);
    if (!s) return;
    // Overwrites offsets that MoveHotspot gave to single hotspots.
    for (SPolygon *p = s->polygons; p; p = p->mNext) {
        p->mOffsetX = x;
        p->mOffsetY = y;
    }
}

// Takes scene coordinates. setId is written only on a hit, so callers give it a value beforehand.
SHotspotRecord *SHotspotManager::HitScene(int32_t x, int32_t y, int32_t *setId) {
    for (auto *n = mSets.GetHead(); n; n = n->next) {
        if (!n->data->enabled) continue;
        if (SHotspotRecord *r = SHotspotRecord::HitTest(n->data->records, x, y)) {
            if (setId) *setId = n->data->setId;
            return r;
        }
    }
    return nullptr;
}

// Takes window coordinates and removes the pan shift.
SHotspotRecord *SHotspotManager::HitAt(int32_t x, int32_t y, int32_t *setId) {
    return HitScene(x - mPanOffset, y, setId);
}

// The pointer refers to the record's own name, so it must not be kept after the set is unloaded.
const char *SHotspotManager::NameAt(int32_t x, int32_t y) {
    SHotspotRecord *r = HitAt(x, y);
    return r ? r->name.c_str() : nullptr;
}

void SHotspotManager::PostAt(SHotspotRecord *r, int32_t setId, int32_t x, int32_t y, int32_t kind) {
    if (mEvents) mEvents->Post(new SHotspotEvent(r->value, r->name, r->text, x, y, kind, setId));
}

void SHotspotManager::PressOrRelease(int32_t x, int32_t y, int32_t kind) {
    if (mActive) {
        int32_t sx = x - mPanOffset, setId = 0;
        if (SHotspotRecord *r = HitScene(sx, y, &setId)) PostAt(r, setId, sx, y, kind);
    }
    // The click is posted before any enter or leave event that the same position causes.
    Rollover(0, 0, x, y);
}

void SHotspotManager::Press(int32_t x, int32_t y) { PressOrRelease(x, y, kHotspotPressed); }
void SHotspotManager::Release(int32_t x, int32_t y) { PressOrRelease(x, y, kHotspotReleased); }

void SHotspotManager::Rollover(int32_t originX, int32_t originY, int32_t x, int32_t y) {
    if (!mActive) return;
    // The pair (-1, -1) asks for the current mouse position.
    if (x == -1 && y == -1) {
        int32_t left, right;
        GetMouseState(mFrame ? mFrame->GetWindow() : nullptr, &x, &y, &left, &right);
    }
    int32_t sx = x + originX - mPanOffset, sy = y + originY;
    int32_t setId = 0;
    SHotspotRecord *r = HitScene(sx, sy, &setId);
    // Events are posted only on a change, so resting or moving within one hotspot posts nothing.
    if (r == mHotRecord) return;
    // Moving straight from one hotspot to another posts the leave event first, then the enter
    // event, both with the new position.
    if (mHotRecord) PostAt(mHotRecord, mHotSetId, sx, sy, kHotspotLeft);
    if (r) PostAt(r, setId, sx, sy, kHotspotEntered);
    mHotRecord = r;
    mHotSetId = r ? setId : 0;
}

APIHotspotSet::APIHotspotSet() : mSetId(NextObjectId()) {}

void APIHotspotSet::Load(const SString &fileName) {
    PMemHandle *asset = gResourceManager->FindAsset(fileName);
    if (!asset) return;
    {
        // The block ends the memory file's life before the asset it reads from is released.
        SMemoryFile file(asset);
        sManager->LoadSet(file, mSetId);
    }
    Enable();
    gResourceManager->ReleaseAsset(asset);
}

void APIHotspotSet::Unload() { sManager->UnloadSet(mSetId); }
// The mouse may be resting where a hotspot has just appeared, so the rollover test runs without
// waiting for it to move. The other changes below do the same.
void APIHotspotSet::Enable() {
    sManager->EnableSet(mSetId);
    RunRollover();
}
void APIHotspotSet::Disable() {
    sManager->DisableSet(mSetId);
    RunRollover();
}
int32_t APIHotspotSet::GetCount() { return sManager->CountPolygons(mSetId); }
void APIHotspotSet::EnableHotspot(const SString &name) {
    sManager->EnableHotspot(mSetId, name);
    RunRollover();
}
void APIHotspotSet::DisableHotspot(const SString &name) {
    sManager->DisableHotspot(mSetId, name);
    RunRollover();
}
void APIHotspotSet::BringToFront(const SString &name) {
    sManager->BringToFront(mSetId, name);
    RunRollover();
}
void APIHotspotSet::MoveHotspot(const SString &name, int32_t x, int32_t y) {
    sManager->MoveHotspot(mSetId, name, x, y);
    RunRollover();
}
void APIHotspotSet::MoveAll(int32_t x, int32_t y) {
    sManager->MoveAll(mSetId, x, y);
    RunRollover();
}

// The hotspots taking clicks or not is the game taking input or not, which
// an input script's "wait ready" waits for.
void APIHotspots::EnableAll() {
    // Presses, releases and rollovers depend on the manager being active. The enabled flags of the
    // sets are not touched here.
    sManager->SetActive(1);
    host_input_set_ready(true);
}
void APIHotspots::DisableAll() {
    sManager->SetActive(0);
    host_input_set_ready(false);
}
// Looks up the hotspot even while the manager is inactive, because HitAt checks only the flags of
// sets and records. Without a hit the name is emptied, so no old text remains in it.
void APIHotspots::NameAt(int32_t x, int32_t y, SString &name) {
    SHotspotRecord *r = sManager->HitAt(x, y);
    name = r ? r->name : SString("");
}
int32_t APIHotspots::ValueAt(int32_t x, int32_t y) {
    SHotspotRecord *r = sManager->HitAt(x, y);
    return r ? r->value : -1;
}
