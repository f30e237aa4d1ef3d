// startool: makes and inspects star files (title files, save games) with the
// engine's own star-file layer.
//
//   startool create FILE [--capacity N] [--type T] [--creator C]
//   startool add FILE DATAFILE          prints the number the file chose
//   startool put FILE NUMBER DATAFILE
//   startool get FILE NUMBER OUT
//   startool delete FILE NUMBER
//   startool list FILE                  number, offset and length per record
//   startool check FILE                 exit 0 when sound, else 1 and why
//   startool sound FILE WAVFILE --coding run|adpcm|delta   prints the number
//
// It runs the host headless: a failed transfer answers Abort, and the tool
// then exits 1.
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/bytes.h"
#include "host/fileio.h"
#include "host/host.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/star.h"
#include "platform/volume.h"
#include "sound_command.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: startool create FILE [--capacity N] [--type T] [--creator C]\n"
                 "       startool add FILE DATAFILE\n"
                 "       startool put FILE NUMBER DATAFILE\n"
                 "       startool get FILE NUMBER OUT\n"
                 "       startool delete FILE NUMBER\n"
                 "       startool list FILE\n"
                 "       startool check FILE\n"
                 "       startool sound FILE WAVFILE --coding run|adpcm|delta\n");
    return 2;
}

const char *describe(ResultCode r) {
    switch (r) {
    case ERR_NO_RECORD: return "no such record, or the records and free space do not tile the file";
    case ERR_BAD_STAR_SIZE: return "the header's size, capacity or index does not fit the file";
    case ERR_BAD_VERSION: return "not a star file of version 1.0";
    case ERR_FILE: return "the file cannot be opened, read or written";
    case ERR_MEMORY: return "not enough memory";
    default: return "error";
    }
}

int fail(const char *what, ResultCode r) {
    std::fprintf(stderr, "startool: %s: %s (%d)\n", what, describe(r), r);
    return 1;
}

// The volume path of a native file name (made absolute first).
bool volume_path_of(const char *file, PString *out) {
    std::string p = file;
    if (p.empty()) return false;
    if (p[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return false;
        p = std::string(cwd) + "/" + p;
    }
    wins_native_to_volume(p.c_str(), out);
    if (out[0] == 0) {
        std::fprintf(stderr, "startool: %s: the path has no volume-path form (':' in a name, or too long)\n", file);
        return false;
    }
    return true;
}

bool read_data(const char *file, std::vector<uint8_t> &out) {
    int fd = host_fio_open(file, HOST_FIO_READ);
    if (fd < 0) {
        std::fprintf(stderr, "startool: %s: %s\n", file, std::strerror(-fd));
        return false;
    }
    int64_t size = host_fio_size(fd);
    out.resize(static_cast<size_t>(size > 0 ? size : 0));
    int64_t got = out.empty() ? 0 : host_fio_pread(fd, out.data(), out.size(), 0);
    host_fio_close(fd);
    if (got != static_cast<int64_t>(out.size())) {
        std::fprintf(stderr, "startool: %s: cannot read\n", file);
        return false;
    }
    return true;
}

bool write_data(const char *file, const std::vector<uint8_t> &bytes) {
    int fd = host_fio_open(file, HOST_FIO_CREATE);
    if (fd < 0) {
        std::fprintf(stderr, "startool: %s: %s\n", file, std::strerror(-fd));
        return false;
    }
    int64_t put = bytes.empty() ? 0 : host_fio_pwrite(fd, bytes.data(), bytes.size(), 0);
    host_fio_close(fd);
    return put == static_cast<int64_t>(bytes.size());
}

bool parse_number(const char *text, int32_t *out) {
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno || !*text || *end || v < 0 || v > 0x7FFFFFFF) {
        std::fprintf(stderr, "startool: not a record number: %s\n", text);
        return false;
    }
    *out = static_cast<int32_t>(v);
    return true;
}

// Four characters, padded with blanks.
bool parse_code(const char *text, FourCharCode *out) {
    size_t n = std::strlen(text);
    if (n == 0 || n > 4) {
        std::fprintf(stderr, "startool: a type or creator has 1 to 4 characters: %s\n", text);
        return false;
    }
    char c[4] = {' ', ' ', ' ', ' '};
    std::memcpy(c, text, n);
    *out = be_load_u32(c);
    return true;
}

int cmd_create(int argc, char **argv) {
    int32_t capacity = 0;
    FourCharCode type = fourcc("????"), creator = fourcc("????");
    for (int i = 3; i < argc; i += 2) {
        if (i + 1 >= argc) return usage();
        if (!std::strcmp(argv[i], "--capacity")) {
            if (!parse_number(argv[i + 1], &capacity)) return 2;
        } else if (!std::strcmp(argv[i], "--type")) {
            if (!parse_code(argv[i + 1], &type)) return 2;
        } else if (!std::strcmp(argv[i], "--creator")) {
            if (!parse_code(argv[i + 1], &creator)) return 2;
        } else {
            return usage();
        }
    }
    PStringBuffer path;
    if (!volume_path_of(argv[2], path)) return 1;
    ResultCode r = star_create(path, capacity, type, creator);
    return r ? fail("create", r) : 0;
}

// Opens FILE, runs the operation and closes it again (writing back header
// and index).
template <typename Op>
int with_file(const char *file, Op op) {
    PStringBuffer path;
    if (!volume_path_of(file, path)) return 1;
    StarFile s{};
    ResultCode r = star_open(path, &s);
    if (r) return fail(file, r);
    int status = op(s);
    r = star_close(&s);
    if (r) {
        star_close_unflushed(&s);
        return fail("close", r);
    }
    return status;
}

int cmd_check(const char *file) {
    return with_file(file, [](StarFile &s) {
        char why[128];
        ResultCode r = star_check(&s, why);
        if (!r) {
            for (int32_t i = 0; i < s.header.count && !r; ++i) {
                if (!s.space[i]) continue;
                MemHandle h = nullptr;
                r = star_read_record(&s, i, &h);
                if (!r) mem_dispose_handle(h);
                if (r) std::snprintf(why, sizeof why, "record %d cannot be read", static_cast<int>(i));
            }
        }
        if (r) {
            std::fprintf(stderr, "startool: not sound: %s (%d)\n", why, r);
            return 1;
        }
        std::printf("sound: %d records, %d bytes, %d free in %d extents\n", static_cast<int>(s.header.count - s.header.free_slot_count),
                    static_cast<int>(s.header.file_size), static_cast<int>(s.header.free_bytes),
                    static_cast<int>(s.header.extent_count));
        return 0;
    });
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) return usage();
    setenv("HOST_VIDEO", "headless", 1);
    setenv("HOST_AUDIO", "none", 1);
    host_init_options options{"startool", "startool", HOST_CHARSET_MAC_ROMAN};
    host_init(&options);
    mem_init_zones();
    std::string cmd = argv[1];
    int status;
    if (cmd == "create") {
        status = cmd_create(argc, argv);
    } else if (cmd == "add" && argc == 4) {
        std::vector<uint8_t> data;
        if (!read_data(argv[3], data)) return 1;
        status = with_file(argv[2], [&](StarFile &s) {
            int32_t n = -1;
            ResultCode r = star_add_record_bytes(&s, &n, data.data(), static_cast<int32_t>(data.size()));
            if (r) return fail("add", r);
            std::printf("%d\n", static_cast<int>(n));
            return 0;
        });
    } else if (cmd == "put" && argc == 5) {
        int32_t n = 0;
        std::vector<uint8_t> data;
        if (!parse_number(argv[3], &n)) return 2;
        if (!read_data(argv[4], data)) return 1;
        status = with_file(argv[2], [&](StarFile &s) {
            ResultCode r = star_write_record_bytes(&s, n, data.data(), static_cast<int32_t>(data.size()));
            return r ? fail("put", r) : 0;
        });
    } else if (cmd == "get" && argc == 5) {
        int32_t n = 0;
        if (!parse_number(argv[3], &n)) return 2;
        status = with_file(argv[2], [&](StarFile &s) {
            MemHandle h = nullptr;
            ResultCode r = star_read_record(&s, n, &h);
            if (r) return fail("get", r);
            const uint8_t *p = static_cast<const uint8_t *>(mem_lock_handle(h));
            std::vector<uint8_t> bytes(p, p + mem_handle_size(h));
            mem_unlock_handle(h);
            mem_dispose_handle(h);
            return write_data(argv[4], bytes) ? 0 : 1;
        });
    } else if (cmd == "delete" && argc == 4) {
        int32_t n = 0;
        if (!parse_number(argv[3], &n)) return 2;
        status = with_file(argv[2], [&](StarFile &s) {
            ResultCode r = star_delete_record(&s, n);
            return r ? fail("delete", r) : 0;
        });
    } else if (cmd == "list" && argc == 3) {
        status = with_file(argv[2], [](StarFile &s) {
            for (int32_t i = 0; i < s.header.count; ++i) {
                if (!s.space[i]) continue;  // a free slot
                int32_t length = 0;
                ResultCode r = star_record_size(&s, i, &length);
                if (r) return fail("list", r);
                std::printf("%d %d %d\n", static_cast<int>(i), static_cast<int>(s.index[i]), static_cast<int>(length));
            }
            return 0;
        });
    } else if (cmd == "sound") {
        status = startool_sound(argc, argv);
    } else if (cmd == "check" && argc == 3) {
        status = cmd_check(argv[2]);
    } else {
        return usage();
    }
    host_shutdown();
    return status;
}
