#pragma once
// Star files: the container of every title file and save game. Numbered
// records with an index, kept on disk in 64-byte units, with a list of at
// most 64 free extents reused best-fit and compacted when it fills.
//
// On disk (little-endian 32-bit integers): a 1024-byte header (version
// 0x00010000, file size, free bytes, extent count, index capacity, entries
// in use, free slot count, first free slot, type, creator, zeros, then 64
// extents {offset, size} at 512), the index of capacity entries at 1024 (the
// offset of each record, or for a free slot the number of the next free
// slot), then the records {number, length, data, zero fill}, each taking
// ((length + 71) / 64) x 64 bytes. The index area, the records and the free
// extents tile the file from 1024 to the file size.
//
// Opening checks everything before use (version 112; a size, capacity or
// index that does not fit the file 101; bad extents, a bad free chain or
// records that overlap or lie outside the file 100). A change that fails
// leaves the records on disk as they were: a record is rewritten into new
// space before the index switches to it, and on failure the header, the
// extents and the index are put back as they were.
#include "platform/mem.h"
#include "platform/pfil.h"
#include "platform/types.h"

constexpr int32_t STAR_VERSION = 0x00010000;
constexpr int32_t STAR_HEADER_SIZE = 1024;
constexpr int32_t STAR_MAX_EXTENTS = 64;
constexpr int32_t STAR_UNIT = 64;
constexpr int32_t STAR_RECORD_HEADER = 8;

struct StarExtent {
    uint32_t offset;
    uint32_t size;
};

// The header, decoded.
struct StarHeader {
    int32_t version;
    int32_t file_size;
    int32_t free_bytes;
    int32_t extent_count;
    int32_t capacity;
    int32_t count;
    int32_t free_slot_count;
    int32_t first_free_slot;
    FourCharCode type;
    FourCharCode creator;
    StarExtent extents[STAR_MAX_EXTENTS];
};

struct StarFile {
    PfilFile file;
    PStringBuffer path;
    StarHeader header;
    int32_t *index;  // capacity entries (a pointer block)
    int32_t *space;  // allocated bytes per record, 0 for free slots
    int16_t dirty;
};

// Space a record of length data bytes occupies.
inline int64_t star_space_for(int64_t length) { return ((length + STAR_RECORD_HEADER + STAR_UNIT - 1) / STAR_UNIT) * STAR_UNIT; }

ResultCode star_create(const PString *path, int32_t capacity, FourCharCode type, FourCharCode creator);
ResultCode star_write_empty(PfilFile *f, int32_t capacity, FourCharCode type, FourCharCode creator);
ResultCode star_delete_file(const PString *path);
ResultCode star_open(const PString *path, StarFile *out);
ResultCode star_read_header(const PString *path, PfilFile *f, StarFile *out);
ResultCode star_flush(StarFile *s);
ResultCode star_close(StarFile *s);
// Closes the file whatever happens: flushes (a failure is told with the box,
// then tried once more quietly), frees the tables and closes the file. The
// first error is returned. For a last close, where keeping the file open
// would only lose the header for good.
ResultCode star_close_whole(StarFile *s);
ResultCode star_record_size(StarFile *s, int32_t number, int32_t *length);
ResultCode star_read_record(StarFile *s, int32_t number, MemHandle *out);
// Reads the data of a record whose length star_record_size just gave,
// without reading its header again.
ResultCode star_read_record_data(StarFile *s, int32_t number, int32_t length, MemHandle *out);
// The read that star_record_size and star_read_record_data make in two
// transfers, in one, for a record whose allocated size (from the index) is
// at most STAR_ONE_READ_MAX: header, data and zero fill land in a block
// taken for the largest length that space can hold, and the header is
// checked from the buffer with the same checks and ERR_NO_RECORD. On
// success *out is an uncharged handle (mem_charge_handle it with *length, or
// dispose of it) whose data are the record's. A record that cannot be read
// in one pass (larger space, a short or failed transfer, no block) answers
// 0 with *out null: the two-transfer path then reads it, and asks the user
// about a failing transfer as every read does.
constexpr int32_t STAR_ONE_READ_MAX = 1 << 20;
ResultCode star_read_record_once(StarFile *s, int32_t number, MemHandle *out, int32_t *length);
ResultCode star_write_record(StarFile *s, int32_t number, MemHandle h);
ResultCode star_add_record(StarFile *s, int32_t *number, MemHandle h);
ResultCode star_delete_record(StarFile *s, int32_t number);
ResultCode star_record_offset(StarFile *s, int32_t number, int32_t *offset);
ResultCode star_record_space(StarFile *s, int32_t number, int32_t *space);

// The same record operations on plain bytes (the handle forms call these).
ResultCode star_write_record_bytes(StarFile *s, int32_t number, const void *data, int32_t length);
ResultCode star_add_record_bytes(StarFile *s, int32_t *number, const void *data, int32_t length);

// Creates a new star file beside target (a temporary sibling named after it)
// and opens it; star_commit_replace then flushes it and renames it over
// target in one step, so the old copy survives until the new one is
// complete; star_abandon_replace closes and deletes the sibling instead.
// *sibling_made (when given) tells whether the sibling was created before a
// failure (a failed write then, rather than a refused create).
ResultCode star_begin_replace(const PString *target, int32_t capacity, FourCharCode type, FourCharCode creator,
                              StarFile *out, bool *sibling_made = nullptr);
ResultCode star_commit_replace(StarFile *s, const PString *target);
void star_abandon_replace(StarFile *s);

// Checks the open file against its disk copy: header fields, extents, free
// chain and every record header. 0 when sound, else 100/101/112 with a
// reason in why (may be null, 128 bytes).
ResultCode star_check(StarFile *s, char *why);
// Frees the tables and closes the file without writing anything back.
void star_close_unflushed(StarFile *s);
