#pragma once
// The file layer: every file the engine opens. Files are named by volume
// paths (platform/volume.h); a transfer that fails asks the user to abort,
// retry or ignore (only Abort reports ERR_FILE); a title on a removable disc
// can wait for its disc; and a reader thread performs queued reads for the
// read-ahead queue while the engine goes on.
//
// Sharing follows the titles' expectations: a file opened read-write or
// created is held exclusively, one opened read-only may be read by others;
// a second open, a create or a delete of a held file gives ERR_FILE, in this
// process or another. Read-only means the file has no write bit. Files of
// 2 GiB or more are refused.
#include <string>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/heap.h"
#include "platform/types.h"
#include "platform/volume.h"

struct PfilFile {
    int fd;                 // the host descriptor, -1 when closed
    int32_t position;       // next byte to read or write
    Lock lock;              // guards the descriptor and the position
    int32_t logical_size;   // size at open, real size after every write
    bool writable;          // opened read-write (or created)
    char native_path[WINS_NATIVE_PATH_MAX];
};

// A folder listing: the entries taken at the first call, handed out in order.
struct FolderListing {
    struct PfilListingData *data;  // null when the listing is finished
};

// A queued read, owned and kept alive by the caller until done is set.
struct ReadRequest {
    PfilFile *file;
    int32_t offset;
    void *buffer;
    int32_t length;
    int16_t status;              // 0 or a ResultCode
    std::atomic<int32_t> done;   // set by the reader thread (or a cancel)
    ReadRequest *next;
};

ResultCode pfil_create(const PString *path, PfilFile *out);
ResultCode pfil_open(const PString *path, PfilFile *out);
ResultCode pfil_open_read_only(const PString *path, PfilFile *out);
ResultCode pfil_close(PfilFile *f);
ResultCode pfil_read(PfilFile *f, void *buffer, uint32_t n);
ResultCode pfil_write(PfilFile *f, const void *bytes, uint32_t n);
void pfil_seek(PfilFile *f, int32_t offset);
ResultCode pfil_get_size(PfilFile *f, int32_t *size);
ResultCode pfil_flush(PfilFile *f);
ResultCode pfil_delete(const PString *path);
ResultCode pfil_get_status(const PString *path, int16_t *in_use, int16_t *read_only);
ResultCode pfil_make_writable(const PString *path);
// Why the file at path cannot be opened for reading, in words a user reads
// ("there is no such file", "it is a folder", "you may not read it", ...);
// empty when it opens. native gets the file's native path in the program's
// characters.
void pfil_why_unopenable(const PString *path, std::string *native, std::string *why);
ResultCode pfil_free_space(const PString *path, int32_t *bytes);
bool pfil_name_has_type(const PString *name, FourCharCode type);
ResultCode pfil_find_first(const PString *folder, FolderListing *listing);
ResultCode pfil_find_next(PString *name, int16_t *is_folder, FolderListing *listing);
// Ends a listing early and frees what it holds (a finished one frees itself).
void pfil_end_listing(FolderListing *listing);
ResultCode pfil_wait_for_disc(const PString *volume, int16_t *present, int16_t mode);
void pfil_native_to_volume_path(PString *path);
void pfil_queue_read(ReadRequest *r, PfilFile *f, int32_t offset, void *buffer, int32_t length);
void pfil_cancel_reads(ReadRequest **in_flight);

// ---- Our additions ----

// Transfers of the star file's own structure (header, index, record
// headers, moved space): Ignore there counts as ERR_FILE, since going on
// with half a structure would corrupt the file.
ResultCode pfil_read_structure(PfilFile *f, void *buffer, uint32_t n);
ResultCode pfil_write_structure(PfilFile *f, const void *bytes, uint32_t n);
// One attempt to read n bytes at offset, without the Abort/Retry/Ignore box:
// the number of bytes read (fewer at the end of the file), or -1 on an
// error. The position moves past what was read. For a reader that reads more
// than it needs in one pass and, when that falls short, repeats the transfer
// that asks the user.
int64_t pfil_read_at_once(PfilFile *f, int32_t offset, void *buffer, uint32_t n);
// As pfil_write_structure without the box: for a repair after a failure the
// user has already been told of (ERR_FILE when it fails too).
ResultCode pfil_write_quietly(PfilFile *f, const void *bytes, uint32_t n);
// Sets the file's size (cutting or extending with zeros); ERR_FILE when the
// platform refuses. Used to give back space a failed write took.
ResultCode pfil_set_size(PfilFile *f, int32_t size);
// Flushes the file and renames it over target in one step (the save-game
// path: build the new copy beside the target, then replace); the file stays
// open under its new name.
ResultCode pfil_replace(PfilFile *f, const PString *target);

// Moves an open file's state from src to dst (src is then closed).
void pfil_move_file(PfilFile *dst, PfilFile *src);

// Blocks until the request is done (a condition variable, never a spin).
void pfil_wait_request(ReadRequest *r);
// Stops and joins the reader thread (the engine's shutdown; a new request
// starts it again).
void pfil_stop_reader(void);
// Whether the reader thread runs now.
bool pfil_has_reader_thread(void);

// Called before pfil_create and pfil_delete with the path: the resource
// cache installs one that disposes a recently closed file of that path, so
// no stale descriptor outlives the file; its nonzero answer fails the call.
typedef ResultCode (*PfilPathHook)(const PString *path);
void pfil_set_path_hook(PfilPathHook hook);

// Called on the reader thread when it starts, to give it the priority of
// "prior.boostfile" (the windows layer installs the real one).
typedef void (*PfilThreadHook)(void);
void pfil_set_reader_priority_hook(PfilThreadHook hook);

// Test hooks: hold the reader thread with the request it just took (the
// request "being read") until released; the number of times it woke up (to
// tell that it sleeps while idle).
void pfil_test_hold_reader(bool hold);
int64_t pfil_test_reader_wakeups(void);
// Blocks until the reader thread is parked at the hold (or timeout_ms passed).
bool pfil_test_wait_reader_held(int timeout_ms);
