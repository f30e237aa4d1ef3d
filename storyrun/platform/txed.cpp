// Text files with CR line ends inside the engine and CR LF on disk.
#include "platform/txed.h"

#include <vector>

#include "host/bytes.h"
#include "platform/err.h"
#include "platform/filedialog.h"
#include "platform/pfil.h"

namespace {

// Reads and writes one text file at a time, turning line ends between the engine's CR and the
// disk's CR LF. A create or open call fills g_file and moves g_state from closed to reading or
// writing; the whole text is then read or written, and txed_close makes the slot free again. A
// call made in the wrong state ends in err_fatal, while a file that cannot be opened or created is
// reported to the caller as 1.
enum { TEXT_CLOSED = 0, TEXT_READING = 1, TEXT_WRITING = 2 };

PfilFile g_file;
int g_state = TEXT_CLOSED;

constexpr uint8_t CR = 13, LF = 10;

void require(bool ok) {
    if (!ok) err_fatal(0, 0, "txed", __LINE__);
}

int16_t create_at(const PString *path) {
    require(g_state == TEXT_CLOSED);
    (void)pfil_delete(path);
    if (pfil_create(path, &g_file)) return 1;
    g_state = TEXT_WRITING;
    return 0;
}

int16_t open_at(const PString *path, bool writable) {
    require(g_state == TEXT_CLOSED);
    ResultCode r = writable ? pfil_open(path, &g_file) : pfil_open_read_only(path, &g_file);
    if (r) return 1;
    // Asking for writing is not enough: a file that opens without write access is held as
    // TEXT_READING, and a later txed_write_all is then fatal.
    g_state = writable && g_file.writable ? TEXT_WRITING : TEXT_READING;
    return 0;
}

}  // namespace

int16_t txed_ask_create(PString *out, PString *name) {
    require(g_state == TEXT_CLOSED);
    if (!puti_ask_save_file(out, name, fourcc("!!!T"))) return 1;
    return create_at(out);
}

int16_t txed_ask_open(PString *out, PString *name, bool writable) {
    require(g_state == TEXT_CLOSED);
    if (!puti_ask_open_file(out, name, fourcc("!!!T"), writable)) return 1;
    return open_at(out, writable);
}

int16_t txed_create(const PString *path) { return create_at(path); }

int16_t txed_open(const PString *path, bool writable) { return open_at(path, writable); }

int32_t txed_read_all(MemHandle *out) {
    require(g_state != TEXT_CLOSED);
    int32_t n = 0;
    ResultCode r = pfil_get_size(&g_file, &n);
    if (r) err_fatal(r, 0, "txed", __LINE__);
    std::vector<uint8_t> raw(static_cast<size_t>(n));
    r = n ? pfil_read(&g_file, raw.data(), static_cast<uint32_t>(n)) : 0;
    if (r) err_fatal(r, 0, "txed", __LINE__);
    MemHandle h = mem_new_handle(2 * n);
    uint8_t *dst = static_cast<uint8_t *>(mem_lock_handle(h));
    int32_t produced = 0;
    for (int32_t i = 0; i < n; ++i) {
        uint8_t c = raw[static_cast<size_t>(i)];
        if (c == LF) {
            // The test looks at the raw bytes, so only an LF right after a CR is dropped. A, CR,
            // LF, LF, B gives A, CR, CR, B and the result 4.
            if (i > 0 && raw[static_cast<size_t>(i - 1)] == CR) continue;
            c = CR;
        }
        dst[produced++] = c;
    }
    mem_unlock_handle(h);
    *out = h;
    return produced;
}

void txed_write_all(const uint8_t *bytes, int32_t length) {
    require(g_state == TEXT_WRITING);
    std::vector<uint8_t> text;
    // The worst case is a text of nothing but CRs, which doubles in size.
    text.reserve(static_cast<size_t>(length) * 2);
    for (int32_t i = 0; i < length; ++i) {
        text.push_back(bytes[i]);
        if (bytes[i] == CR) text.push_back(LF);
    }
    ResultCode r = text.empty() ? 0 : pfil_write(&g_file, text.data(), static_cast<uint32_t>(text.size()));
    if (r) err_fatal(r, 0, "txed", __LINE__);
}

void txed_close(void) {
    require(g_state != TEXT_CLOSED);
    ResultCode r = pfil_close(&g_file);
    // The state is reset before the error is looked at, so the slot is free whatever pfil_close
    // returned.
    g_state = TEXT_CLOSED;
    if (r) err_fatal(r, 0, "txed", __LINE__);
}
