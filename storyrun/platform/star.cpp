// Star files: header and index, record placement, extent merging and index
// growth.
#include "platform/star.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/bytes.h"
#include "host/fileio.h"
#include "platform/err.h"
#include "platform/puti.h"

namespace {

constexpr int32_t GROW_ENTRIES = 128;
// The index of the largest file we make stays far below the 2 GiB limit.
constexpr int32_t CAPACITY_MAX = 0x1000000;
constexpr int32_t MOVE_CHUNK_MIN = 64 * 1024;
constexpr int32_t MOVE_CHUNK_MAX = 1024 * 1024;

int32_t index_end(int32_t capacity) { return STAR_HEADER_SIZE + capacity * 4; }

void set_why(char *why, const char *text) {
    if (why) std::snprintf(why, 128, "%s", text);
}

void encode_header(const StarHeader &h, uint8_t *out) {
    std::memset(out, 0, STAR_HEADER_SIZE);
    int32_t fields[8] = {h.version,  h.file_size, h.free_bytes,      h.extent_count,
                         h.capacity, h.count,     h.free_slot_count, h.first_free_slot};
    for (int i = 0; i < 8; ++i) le_store_i32(out + 4 * i, fields[i]);
    le_store_u32(out + 32, h.type);
    le_store_u32(out + 36, h.creator);
    for (int i = 0; i < h.extent_count && i < STAR_MAX_EXTENTS; ++i) {
        le_store_u32(out + 512 + 8 * i, h.extents[i].offset);
        le_store_u32(out + 516 + 8 * i, h.extents[i].size);
    }
}

void decode_header(const uint8_t *in, StarHeader &h) {
    h.version = le_load_i32(in);
    h.file_size = le_load_i32(in + 4);
    h.free_bytes = le_load_i32(in + 8);
    h.extent_count = le_load_i32(in + 12);
    h.capacity = le_load_i32(in + 16);
    h.count = le_load_i32(in + 20);
    h.free_slot_count = le_load_i32(in + 24);
    h.first_free_slot = le_load_i32(in + 28);
    h.type = le_load_u32(in + 32);
    h.creator = le_load_u32(in + 36);
    for (int i = 0; i < STAR_MAX_EXTENTS; ++i) {
        h.extents[i].offset = le_load_u32(in + 512 + 8 * i);
        h.extents[i].size = le_load_u32(in + 516 + 8 * i);
    }
}

// Checks header and index against a file of size bytes and rebuilds the
// allocated sizes into space (capacity entries). 0, 101 or 100.
ResultCode validate(const StarHeader &h, const int32_t *index, int32_t size, int32_t *space, char *why) {
    if (h.file_size != size) return set_why(why, "header file size differs from the file's size"), ERR_BAD_STAR_SIZE;
    if (h.capacity <= 0 || h.capacity % GROW_ENTRIES != 0 || h.capacity > (size - STAR_HEADER_SIZE) / 4)
        return set_why(why, "index capacity does not fit the file"), ERR_BAD_STAR_SIZE;
    if (h.count < 0 || h.count > h.capacity) return set_why(why, "entry count exceeds the capacity"), ERR_BAD_STAR_SIZE;
    if (size % STAR_UNIT != 0) return set_why(why, "file size is not a multiple of 64"), ERR_BAD_STAR_SIZE;
    const int64_t end = index_end(h.capacity);
    // Extents: sorted, disjoint, in whole units, inside the record area.
    if (h.extent_count < 0 || h.extent_count > STAR_MAX_EXTENTS) return set_why(why, "bad extent count"), ERR_NO_RECORD;
    int64_t free_sum = 0, previous_end = end;
    for (int i = 0; i < h.extent_count; ++i) {
        int64_t o = h.extents[i].offset, n = h.extents[i].size;
        if (n <= 0 || n % STAR_UNIT || o % STAR_UNIT || o < previous_end || o + n > size)
            return set_why(why, "free extents unsorted, overlapping or outside the file"), ERR_NO_RECORD;
        previous_end = o + n;
        free_sum += n;
    }
    if (free_sum != h.free_bytes) return set_why(why, "free bytes disagree with the extents"), ERR_NO_RECORD;
    // The free chain: slot numbers inside the entries, no slot twice.
    if (h.free_slot_count < 0 || h.free_slot_count > h.count) return set_why(why, "bad free slot count"), ERR_NO_RECORD;
    std::vector<uint8_t> is_free(static_cast<size_t>(h.count), 0);
    int32_t slot = h.first_free_slot;
    for (int32_t k = 0; k < h.free_slot_count; ++k) {
        if (slot < 0 || slot >= h.count || is_free[slot]) return set_why(why, "bad or looping free chain"), ERR_NO_RECORD;
        is_free[slot] = 1;
        slot = index[slot];
    }
    // Records and extents must tile the file from the end of the index.
    struct Item {
        int64_t offset;
        int32_t key;  // >= 0: record number; -1 - i: extent i
    };
    std::vector<Item> items;
    items.reserve(static_cast<size_t>(h.count + h.extent_count));
    for (int32_t i = 0; i < h.count; ++i) {
        space[i] = 0;
        if (is_free[i]) continue;
        int64_t o = index[i];
        if (o % STAR_UNIT || o < end || o >= size) return set_why(why, "record outside the record area"), ERR_NO_RECORD;
        items.push_back({o, i});
    }
    for (int i = 0; i < h.extent_count; ++i) items.push_back({h.extents[i].offset, -1 - i});
    std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.offset < b.offset; });
    int64_t expect = end;
    for (size_t k = 0; k < items.size(); ++k) {
        if (items[k].offset != expect) return set_why(why, "records overlap or leave a gap"), ERR_NO_RECORD;
        int64_t next = k + 1 < items.size() ? items[k + 1].offset : size;
        int64_t d = next - items[k].offset;
        if (items[k].key >= 0) {
            if (d <= 0) return set_why(why, "records overlap"), ERR_NO_RECORD;
            space[items[k].key] = static_cast<int32_t>(d);
        } else if (d != h.extents[-1 - items[k].key].size) {
            return set_why(why, "free extent does not reach the next record"), ERR_NO_RECORD;
        }
        expect = next;
    }
    if (expect != size) return set_why(why, "records do not reach the file size"), ERR_NO_RECORD;
    for (int32_t i = h.count; i < h.capacity; ++i) space[i] = 0;
    return 0;
}

// ---- placement ----

int32_t allocate(StarHeader &h, int32_t s) {
    int best = -1;
    for (int i = 0; i < h.extent_count; ++i)
        if (static_cast<int32_t>(h.extents[i].size) >= s && (best < 0 || h.extents[i].size < h.extents[best].size))
            best = i;
    if (best < 0) {
        int32_t at = h.file_size;
        h.file_size += s;
        return at;
    }
    int32_t at = static_cast<int32_t>(h.extents[best].offset);
    h.free_bytes -= s;
    if (static_cast<int32_t>(h.extents[best].size) > s) {
        h.extents[best].offset += s;
        h.extents[best].size -= s;
    } else {
        for (int i = best; i + 1 < h.extent_count; ++i) h.extents[i] = h.extents[i + 1];
        h.extents[--h.extent_count] = {0, 0};
    }
    return at;
}

void free_space(StarHeader &h, int32_t o, int32_t s) {
    // Insert in offset order into a list with room for one more, join
    // neighbours that touch, and only then require the 64-entry limit.
    StarExtent list[STAR_MAX_EXTENTS + 1];
    int n = 0, i = 0;
    for (; i < h.extent_count && static_cast<int32_t>(h.extents[i].offset) <= o; ++i) list[n++] = h.extents[i];
    list[n++] = {static_cast<uint32_t>(o), static_cast<uint32_t>(s)};
    for (; i < h.extent_count; ++i) list[n++] = h.extents[i];
    h.free_bytes += s;
    for (int k = 0; k + 1 < n;) {
        if (list[k].offset + list[k].size >= list[k + 1].offset) {
            list[k].size += list[k + 1].size;
            for (int j = k + 1; j + 1 < n; ++j) list[j] = list[j + 1];
            --n;
        } else {
            ++k;
        }
    }
    if (n > STAR_MAX_EXTENTS) err_fatal(ERR_LOGIC, 0, "STAR", __LINE__);
    for (int k = 0; k < STAR_MAX_EXTENTS; ++k) h.extents[k] = k < n ? list[k] : StarExtent{0, 0};
    h.extent_count = n;
}

ResultCode read_at(StarFile *s, int32_t offset, void *buffer, int32_t n) {
    pfil_seek(&s->file, offset);
    return pfil_read_structure(&s->file, buffer, static_cast<uint32_t>(n));
}

ResultCode write_at(StarFile *s, int32_t offset, const void *bytes, int32_t n) {
    pfil_seek(&s->file, offset);
    return pfil_write_structure(&s->file, bytes, static_cast<uint32_t>(n));
}

// Copies count bytes front to back in chunks of the zone's usable bytes held
// between 64 KB and 1 MB: safe for places that do not overlap, and for a move
// toward the start of the file.
ResultCode copy_bytes(StarFile *s, int32_t from, int32_t to, int32_t count) {
    int32_t chunk = std::clamp(mem_get_usable_bytes(), MOVE_CHUNK_MIN, MOVE_CHUNK_MAX);
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min(chunk, count)));
    for (int32_t done = 0; done < count;) {
        int32_t n = std::min(chunk, count - done);
        ResultCode r = read_at(s, from + done, buffer.data(), n);
        if (!r) r = write_at(s, to + done, buffer.data(), n);
        if (r) return r;
        done += n;
    }
    return 0;
}

// Moves count bytes toward the start of the file (overlap allowed).
ResultCode move_bytes(StarFile *s, int32_t from, int32_t to, int32_t count) {
    if (to >= from) err_fatal(ERR_MEMORY, 0, "STAR", __LINE__);
    return copy_bytes(s, from, to, count);
}

bool is_record_slot(const StarFile *s, int32_t number) {
    return number >= 0 && number < s->header.count && s->space[number] > 0;
}

// Checks a record header read from the file: it names record number and a
// length that fills exactly the space the index gives it.
ResultCode check_record_header(const StarFile *s, int32_t number, const uint8_t *rh, int32_t *length) {
    int32_t stored = le_load_i32(rh), len = le_load_i32(rh + 4);
    if (stored != number || len < 0 || len > s->header.file_size || star_space_for(len) != s->space[number])
        return ERR_NO_RECORD;
    *length = len;
    return 0;
}

// Reads the header of the record at offset and checks that it is record
// number with the space the index gives it.
ResultCode read_record_header(StarFile *s, int32_t number, int32_t *length) {
    if (!is_record_slot(s, number)) return ERR_NO_RECORD;
    uint8_t rh[STAR_RECORD_HEADER];
    ResultCode r = read_at(s, s->index[number], rh, STAR_RECORD_HEADER);
    if (r) return r;
    return check_record_header(s, number, rh, length);
}

// The header, extents and tables as they were before a change, to put back
// when it fails.
struct Snapshot {
    StarHeader header;
    std::vector<int32_t> index, space;
};

Snapshot take_snapshot(const StarFile *s) {
    Snapshot snap{s->header, {}, {}};
    snap.index.assign(s->index, s->index + s->header.capacity);
    snap.space.assign(s->space, s->space + s->header.capacity);
    return snap;
}

// Puts the snapshot back. Space a failed change wrote past the old end of
// the file stays in the file as a free extent, so the header's file size
// still equals the size on disk; when the extent list has no room the file
// is cut back instead.
void roll_back(StarFile *s, const Snapshot &snap) {
    if (s->header.capacity != snap.header.capacity) {
        mem_resize_pointer(reinterpret_cast<void **>(&s->index), snap.header.capacity * 4);
        mem_resize_pointer(reinterpret_cast<void **>(&s->space), snap.header.capacity * 4);
    }
    s->header = snap.header;
    std::memcpy(s->index, snap.index.data(), snap.index.size() * 4);
    std::memcpy(s->space, snap.space.data(), snap.space.size() * 4);
    s->dirty = 1;
    int32_t real = s->file.logical_size;
    StarHeader &h = s->header;
    if (real <= h.file_size) return;
    int32_t end = ((real + STAR_UNIT - 1) / STAR_UNIT) * STAR_UNIT;
    bool joins_last = h.extent_count > 0 &&
                      static_cast<int32_t>(h.extents[h.extent_count - 1].offset + h.extents[h.extent_count - 1].size) ==
                          h.file_size;
    if ((h.extent_count < STAR_MAX_EXTENTS || joins_last) && pfil_set_size(&s->file, end) == 0) {
        free_space(h, h.file_size, end - h.file_size);
        h.file_size = end;
    } else {
        (void)pfil_set_size(&s->file, h.file_size);
    }
}

// Slides the record at from down by shift when it is larger than the hole:
// its new place overlaps its old one, so a transfer failing halfway through
// a direct move would leave neither copy whole. The record is copied past
// the end of the file first (the index still names the old place), the
// index names that copy while the record is written to its new place, and
// the file is cut back once the record is home. When the second copy fails
// the record stays at the end of the file, the file keeps it, and its old
// place joins the hole below it (extent hole), so header, index and extents
// still describe the file.
ResultCode slide_through_tail(StarFile *s, int32_t number, int32_t from, int32_t shift, int hole) {
    StarHeader &h = s->header;
    const int32_t space = s->space[number], tail = h.file_size;
    if (static_cast<int64_t>(tail) + space > HOST_FIO_MAX_SIZE) return ERR_FILE;
    ResultCode r = copy_bytes(s, from, tail, space);
    if (r) {
        (void)pfil_set_size(&s->file, tail);
        return r;
    }
    s->index[number] = tail;
    r = copy_bytes(s, tail, from - shift, space);
    if (r) {
        h.file_size = tail + space;
        h.extents[hole].size += static_cast<uint32_t>(space);
        h.free_bytes += space;
        s->dirty = 1;
        return r;
    }
    s->index[number] = from - shift;
    return pfil_set_size(&s->file, tail);
}

ResultCode merge_extents(StarFile *s) {
    StarHeader &h = s->header;
    if (h.extent_count < STAR_MAX_EXTENTS) return 0;
    int best = 0;
    int64_t best_gap = INT64_MAX;
    for (int i = 0; i + 1 < h.extent_count; ++i) {
        int64_t gap = static_cast<int64_t>(h.extents[i + 1].offset) - h.extents[i].offset - h.extents[i].size;
        if (gap < best_gap) {
            best_gap = gap;
            best = i;
        }
    }
    const int32_t shift = static_cast<int32_t>(h.extents[best].size);
    const int32_t stop = static_cast<int32_t>(h.extents[best + 1].offset);
    // Slide each record down over the hole; the hole moves up past it, so
    // header and index are consistent after every record.
    int32_t p = static_cast<int32_t>(h.extents[best].offset) + shift;
    while (p < stop) {
        uint8_t rh[STAR_RECORD_HEADER];
        ResultCode r = read_at(s, p, rh, STAR_RECORD_HEADER);
        if (r) return r;
        int32_t number = le_load_i32(rh);
        if (number < 0 || number >= h.count || s->index[number] != p || s->space[number] <= 0 ||
            p + s->space[number] > stop)
            return ERR_NO_RECORD;
        int32_t space = s->space[number];
        r = space <= shift ? move_bytes(s, p, p - shift, space) : slide_through_tail(s, number, p, shift, best);
        if (r) return r;
        s->index[number] = p - shift;
        h.extents[best].offset += space;
        s->dirty = 1;
        p += space;
    }
    h.extents[best + 1].offset = h.extents[best].offset;
    h.extents[best + 1].size += h.extents[best].size;
    for (int i = best; i + 1 < h.extent_count; ++i) h.extents[i] = h.extents[i + 1];
    h.extents[--h.extent_count] = {0, 0};
    s->dirty = 1;
    return 0;
}

ResultCode grow_index(StarFile *s) {
    StarHeader &h = s->header;
    int32_t e = index_end(h.capacity);
    int32_t gained = 0;
    while (gained < GROW_ENTRIES * 4) {
        if (h.extent_count > 0 && static_cast<int32_t>(h.extents[0].offset) <= e) {
            int32_t size = static_cast<int32_t>(h.extents[0].size);
            for (int i = 0; i + 1 < h.extent_count; ++i) h.extents[i] = h.extents[i + 1];
            h.extents[--h.extent_count] = {0, 0};
            h.free_bytes -= size;
            e += size;
            gained += size;
            continue;
        }
        if (e >= h.file_size) {
            // Nothing lies behind the index: the file grows.
            int32_t need = GROW_ENTRIES * 4 - gained;
            h.file_size += need;
            e += need;
            gained += need;
            continue;
        }
        uint8_t rh[STAR_RECORD_HEADER];
        ResultCode r = read_at(s, e, rh, STAR_RECORD_HEADER);
        if (r) return r;
        int32_t number = le_load_i32(rh);
        if (number < 0 || number >= h.count || s->index[number] != e || s->space[number] <= 0) return ERR_NO_RECORD;
        int32_t space = s->space[number];
        int32_t to = allocate(h, space);
        if (to <= e) err_fatal(ERR_MEMORY, 0, "STAR", __LINE__);
        r = copy_bytes(s, e, to, space);
        if (r) return r;
        s->index[number] = to;
        e += space;
        gained += space;
    }
    int32_t old_capacity = h.capacity;
    h.capacity += GROW_ENTRIES;
    mem_resize_pointer(reinterpret_cast<void **>(&s->index), h.capacity * 4);
    mem_resize_pointer(reinterpret_cast<void **>(&s->space), h.capacity * 4);
    for (int32_t i = old_capacity; i < h.capacity; ++i) s->index[i] = s->space[i] = 0;
    if (gained > GROW_ENTRIES * 4) free_space(h, index_end(h.capacity), gained - GROW_ENTRIES * 4);
    s->dirty = 1;
    return 0;
}

// Writes a whole record (header, data, zero fill) into space bytes at offset.
ResultCode write_record_at(StarFile *s, int32_t offset, int32_t space, int32_t number, const void *data, int32_t length) {
    std::vector<uint8_t> bytes(static_cast<size_t>(space), 0);
    le_store_i32(bytes.data(), number);
    le_store_i32(bytes.data() + 4, length);
    if (length) std::memcpy(bytes.data() + STAR_RECORD_HEADER, data, static_cast<size_t>(length));
    return write_at(s, offset, bytes.data(), space);
}

void free_tables(StarFile *s) {
    if (s->index) mem_dispose_pointer(s->index);
    if (s->space) mem_dispose_pointer(s->space);
    s->index = s->space = nullptr;
}

// Writes header and index at the start of the file with the given transfer
// and flushes the platform's buffers; clears the dirty flag on success.
ResultCode flush_with(StarFile *s, ResultCode (*write)(PfilFile *, const void *, uint32_t)) {
    if (!s->dirty) return 0;
    const int32_t n = index_end(s->header.capacity);
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    encode_header(s->header, bytes.data());
    for (int32_t i = 0; i < s->header.capacity; ++i) le_store_i32(bytes.data() + STAR_HEADER_SIZE + 4 * i, s->index[i]);
    pfil_seek(&s->file, 0);
    ResultCode r = write(&s->file, bytes.data(), static_cast<uint32_t>(n));
    if (!r) r = pfil_flush(&s->file);
    if (r) return r;
    s->dirty = 0;
    return 0;
}

// A change whose transfer failed has been rolled back in memory (or left
// consistent, for a merge); header and index on disk may still describe an
// older layout, or a file size the failed write changed. They are written at
// once, quietly (the user has just been told), so that the file on disk is
// whole even if the program ends before the next flush.
ResultCode failed(StarFile *s, ResultCode r) {
    if (r == ERR_FILE) (void)flush_with(s, pfil_write_quietly);
    return r;
}

}  // namespace

ResultCode star_write_empty(PfilFile *f, int32_t capacity, FourCharCode type, FourCharCode creator) {
    if (capacity < 1) capacity = 1;
    if (capacity > CAPACITY_MAX) return ERR_LOGIC;
    capacity = ((capacity + GROW_ENTRIES - 1) / GROW_ENTRIES) * GROW_ENTRIES;
    StarHeader h{};
    h.version = STAR_VERSION;
    h.file_size = index_end(capacity);
    h.capacity = capacity;
    h.type = type;
    h.creator = creator;
    std::vector<uint8_t> bytes(static_cast<size_t>(index_end(capacity)), 0);
    encode_header(h, bytes.data());
    return pfil_write_structure(f, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

ResultCode star_create(const PString *path, int32_t capacity, FourCharCode type, FourCharCode creator) {
    PfilFile f;
    ResultCode r = pfil_create(path, &f);
    if (r) return r;
    r = star_write_empty(&f, capacity, type, creator);
    ResultCode c = pfil_close(&f);
    if (r) {
        (void)pfil_delete(path);
        return r;
    }
    return c;
}

ResultCode star_delete_file(const PString *path) { return pfil_delete(path); }

ResultCode star_open(const PString *path, StarFile *out) {
    out->index = out->space = nullptr;
    ResultCode r = pfil_open(path, &out->file);
    if (r) return r;
    r = star_read_header(path, &out->file, out);
    if (r) pfil_close(&out->file);
    return r;
}

ResultCode star_read_header(const PString *path, PfilFile *f, StarFile *out) {
    pfil_move_file(&out->file, f);
    puti_copy_pstring(path, out->path);
    out->index = out->space = nullptr;
    out->dirty = 0;
    int32_t size = out->file.logical_size;
    uint8_t header[STAR_HEADER_SIZE];
    if (size >= 4) {
        ResultCode r = read_at(out, 0, header, 4);
        if (r) return r;
        if (le_load_i32(header) != STAR_VERSION) return ERR_BAD_VERSION;
    }
    if (size < STAR_HEADER_SIZE) return ERR_BAD_STAR_SIZE;
    ResultCode r = read_at(out, 0, header, STAR_HEADER_SIZE);
    if (r) return r;
    decode_header(header, out->header);
    const StarHeader &h = out->header;
    if (h.version != STAR_VERSION) return ERR_BAD_VERSION;
    if (h.file_size != size || h.capacity <= 0 || h.capacity % GROW_ENTRIES ||
        h.capacity > (size - STAR_HEADER_SIZE) / 4)
        return ERR_BAD_STAR_SIZE;
    out->index = static_cast<int32_t *>(mem_new_pointer(h.capacity * 4));
    out->space = static_cast<int32_t *>(mem_new_pointer(h.capacity * 4));
    std::vector<uint8_t> raw(static_cast<size_t>(h.capacity) * 4);
    r = read_at(out, STAR_HEADER_SIZE, raw.data(), h.capacity * 4);
    if (!r) {
        for (int32_t i = 0; i < h.capacity; ++i) out->index[i] = le_load_i32(raw.data() + 4 * i);
        r = validate(h, out->index, size, out->space, nullptr);
    }
    if (r) free_tables(out);
    return r;
}

ResultCode star_flush(StarFile *s) { return flush_with(s, pfil_write_structure); }

ResultCode star_close(StarFile *s) {
    ResultCode r = star_flush(s);
    if (r) return r;
    free_tables(s);
    return pfil_close(&s->file);
}

ResultCode star_close_whole(StarFile *s) {
    ResultCode r = star_flush(s);
    // The user was told of the failure; a second, quiet attempt may still
    // put header and index on disk.
    if (r) r = flush_with(s, pfil_write_quietly);
    free_tables(s);
    ResultCode c = s->file.fd >= 0 ? pfil_close(&s->file) : 0;
    return r ? r : c;
}

void star_close_unflushed(StarFile *s) {
    free_tables(s);
    if (s->file.fd >= 0) pfil_close(&s->file);
}

ResultCode star_record_size(StarFile *s, int32_t number, int32_t *length) {
    return read_record_header(s, number, length);
}

ResultCode star_read_record(StarFile *s, int32_t number, MemHandle *out) {
    int32_t length = 0;
    ResultCode r = read_record_header(s, number, &length);
    if (r) return r;
    return star_read_record_data(s, number, length, out);
}

ResultCode star_read_record_once(StarFile *s, int32_t number, MemHandle *out, int32_t *length) {
    *out = nullptr;
    if (!is_record_slot(s, number)) return ERR_NO_RECORD;
    const int32_t space = s->space[number];
    if (space > STAR_ONE_READ_MAX) return 0;
    // The block holds the longest data the space allows; the record header
    // lands in the 8 bytes before the data, so the data need no copy.
    MemHandle h = mem_new_uncharged_handle(space - STAR_RECORD_HEADER);
    if (!h) return 0;
    uint8_t *at = static_cast<uint8_t *>(mem_lock_handle(h)) - STAR_RECORD_HEADER;
    int64_t got = pfil_read_at_once(&s->file, s->index[number], at, static_cast<uint32_t>(space));
    int32_t len = 0;
    ResultCode r = got >= STAR_RECORD_HEADER ? check_record_header(s, number, at, &len) : 0;
    mem_unlock_handle(h);
    if (r || got < STAR_RECORD_HEADER + int64_t{len}) {
        // A bad header is the record's error; a short transfer is retried
        // by the path that asks the user.
        mem_dispose_handle(h);
        return r;
    }
    *out = h;
    *length = len;
    return 0;
}

ResultCode star_read_record_data(StarFile *s, int32_t number, int32_t length, MemHandle *out) {
    if (number < 0 || number >= s->header.count || length < 0 || star_space_for(length) != s->space[number])
        return ERR_NO_RECORD;
    ResultCode r = 0;
    MemHandle h = mem_new_handle(length);
    void *data = mem_lock_handle(h);
    pfil_seek(&s->file, s->index[number] + STAR_RECORD_HEADER);
    r = length ? pfil_read(&s->file, data, static_cast<uint32_t>(length)) : 0;
    mem_unlock_handle(h);
    if (r) {
        mem_dispose_handle(h);
        return r;
    }
    *out = h;
    return 0;
}

ResultCode star_write_record_bytes(StarFile *s, int32_t number, const void *data, int32_t length) {
    if (length < 0) return ERR_LOGIC;
    s->dirty = 1;
    ResultCode r = merge_extents(s);
    if (r) return failed(s, r);
    int32_t old_length = 0;
    r = read_record_header(s, number, &old_length);
    if (r) return r;
    if (old_length == length) {
        if (!length) return 0;
        // In place. A write that fails halfway would leave the record half
        // new: the old bytes are read first and put back on failure.
        const int32_t at = s->index[number] + STAR_RECORD_HEADER;
        std::vector<uint8_t> old(static_cast<size_t>(length));
        pfil_seek(&s->file, at);
        r = pfil_read_structure(&s->file, old.data(), static_cast<uint32_t>(length));
        if (r) return r;
        pfil_seek(&s->file, at);
        r = pfil_write(&s->file, data, static_cast<uint32_t>(length));
        if (r) {
            pfil_seek(&s->file, at);
            (void)pfil_write_quietly(&s->file, old.data(), static_cast<uint32_t>(length));
        }
        return r;
    }
    // The new copy is written first; only then does the index switch to it
    // and the old space become free.
    if (star_space_for(length) + s->header.file_size > HOST_FIO_MAX_SIZE) return ERR_FILE;  // past 2 GiB
    Snapshot snap = take_snapshot(s);
    int32_t old_offset = s->index[number], old_space = s->space[number];
    int32_t space = static_cast<int32_t>(star_space_for(length));
    int32_t at = allocate(s->header, space);
    r = write_record_at(s, at, space, number, data, length);
    if (r) {
        roll_back(s, snap);
        return failed(s, r);
    }
    s->index[number] = at;
    s->space[number] = space;
    free_space(s->header, old_offset, old_space);
    s->dirty = 1;
    return 0;
}

ResultCode star_write_record(StarFile *s, int32_t number, MemHandle h) {
    const void *data = mem_lock_handle(h);
    ResultCode r = star_write_record_bytes(s, number, data, mem_handle_size(h));
    mem_unlock_handle(h);
    return r;
}

ResultCode star_add_record_bytes(StarFile *s, int32_t *number, const void *data, int32_t length) {
    if (length < 0) return ERR_LOGIC;
    s->dirty = 1;
    // The space, and an index grown by one step, must stay below 2 GiB.
    if (star_space_for(length) + GROW_ENTRIES * 4 + s->header.file_size > HOST_FIO_MAX_SIZE) return ERR_FILE;
    ResultCode r = merge_extents(s);
    if (r) return failed(s, r);
    Snapshot snap = take_snapshot(s);
    StarHeader &h = s->header;
    int32_t n;
    if (h.free_slot_count > 0) {
        n = h.first_free_slot;
        h.first_free_slot = s->index[n];
        --h.free_slot_count;
    } else {
        if (h.count == h.capacity) {
            r = grow_index(s);
            if (r) {
                roll_back(s, snap);
                return failed(s, r);
            }
        }
        n = h.count++;
    }
    int32_t space = static_cast<int32_t>(star_space_for(length));
    int32_t at = allocate(h, space);
    r = write_record_at(s, at, space, n, data, length);
    if (r) {
        roll_back(s, snap);
        return failed(s, r);
    }
    s->index[n] = at;
    s->space[n] = space;
    s->dirty = 1;
    *number = n;
    return 0;
}

ResultCode star_add_record(StarFile *s, int32_t *number, MemHandle h) {
    const void *data = mem_lock_handle(h);
    ResultCode r = star_add_record_bytes(s, number, data, mem_handle_size(h));
    mem_unlock_handle(h);
    return r;
}

ResultCode star_delete_record(StarFile *s, int32_t number) {
    s->dirty = 1;
    ResultCode r = merge_extents(s);
    if (r) return failed(s, r);
    int32_t length = 0;
    r = read_record_header(s, number, &length);
    if (r) return r;
    StarHeader &h = s->header;
    int32_t offset = s->index[number], space = s->space[number];
    s->space[number] = 0;
    s->index[number] = h.first_free_slot;
    h.first_free_slot = number;
    ++h.free_slot_count;
    free_space(h, offset, space);
    return 0;
}

ResultCode star_record_offset(StarFile *s, int32_t number, int32_t *offset) {
    if (number < 0 || number >= s->header.count) return ERR_NO_RECORD;
    *offset = s->index[number];
    return 0;
}

ResultCode star_record_space(StarFile *s, int32_t number, int32_t *space) {
    if (number < 0 || number >= s->header.count) return ERR_NO_RECORD;
    *space = s->space[number];
    return 0;
}

ResultCode star_check(StarFile *s, char *why) {
    std::vector<int32_t> space(static_cast<size_t>(s->header.capacity));
    if (s->header.version != STAR_VERSION) return set_why(why, "bad version"), ERR_BAD_VERSION;
    ResultCode r = validate(s->header, s->index, s->header.file_size, space.data(), why);
    if (r) return r;
    if (s->file.logical_size != s->header.file_size)
        return set_why(why, "file size on disk differs from the header"), ERR_BAD_STAR_SIZE;
    for (int32_t i = 0; i < s->header.count; ++i) {
        if (space[static_cast<size_t>(i)] != s->space[i])
            return set_why(why, "allocated sizes disagree with the layout"), ERR_NO_RECORD;
        if (!space[static_cast<size_t>(i)]) continue;
        int32_t length = 0;
        r = read_record_header(s, i, &length);
        if (r) {
            if (why) std::snprintf(why, 128, "record %d has a bad header", static_cast<int>(i));
            return r == ERR_FILE ? ERR_FILE : ERR_NO_RECORD;
        }
    }
    set_why(why, "");
    return 0;
}

ResultCode star_begin_replace(const PString *target, int32_t capacity, FourCharCode type, FourCharCode creator,
                              StarFile *out, bool *sibling_made) {
    if (sibling_made) *sibling_made = false;
    static const uint8_t k_suffix[] = "\x04~new";
    PStringBuffer temp;
    if (target[0] + k_suffix[0] > PSTRING_MAX) return ERR_FILE;
    puti_copy_pstring(target, temp);
    puti_append_pstring(k_suffix, temp);
    PfilFile f;
    ResultCode r = pfil_create(temp, &f);
    if (r) return r;
    if (sibling_made) *sibling_made = true;
    r = star_write_empty(&f, capacity, type, creator);
    if (r) {
        pfil_close(&f);
        (void)pfil_delete(temp);
        return r;
    }
    r = star_read_header(temp, &f, out);
    if (r) {
        pfil_close(&out->file);
        (void)pfil_delete(temp);
    }
    return r;
}

ResultCode star_commit_replace(StarFile *s, const PString *target) {
    ResultCode r = star_flush(s);
    if (!r) r = pfil_replace(&s->file, target);
    if (!r) puti_copy_pstring(target, s->path);
    return r;
}

void star_abandon_replace(StarFile *s) {
    PStringBuffer temp;
    puti_copy_pstring(s->path, temp);
    star_close_unflushed(s);
    (void)pfil_delete(temp);
}
