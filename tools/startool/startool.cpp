// startool: makes and inspects star files (title files, save games) with the
// engine's own star-file layer.
//
// It runs the host headless: a failed transfer answers Abort, and the tool
// then exits 1. Files it makes whole (create, get) are written beside their
// place and renamed over it; the other commands change a star file through
// the star-file layer, which keeps it whole on a failed write.
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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
#include "tool_args.h"
#include "tool_files.h"

namespace {

const char kUsage[] =
    "usage: startool create FILE [--capacity N] [--type T] [--creator C] [--force]\n"
    "       startool add FILE DATAFILE          prints the record's number\n"
    "       startool put FILE NUMBER DATAFILE\n"
    "       startool get FILE NUMBER OUT\n"
    "       startool delete FILE NUMBER\n"
    "       startool list FILE                  number, offset and length of each record\n"
    "       startool check FILE                 \"ok: N records\", or the fault and status 1\n"
    "       startool sound FILE WAVFILE --coding run|adpcm|delta   prints the record's number\n"
    "create refuses an existing FILE unless --force is given; --capacity is the\n"
    "number of index entries (1 to 16777216), --type and --creator 1 to 4 characters.\n";

// Equals 16777216, which kUsage spells out in its text, so the two must change together. It also
// keeps the cast to int32_t in cmd_create exact.
constexpr long long kCapacityMax = 0x1000000;  // what the star-file layer creates

// Names the tool in the message; commands return the result as their exit status.
int fail(const std::string &what, const std::string &why = "") { return tool_fail("startool", what, why); }

// Four characters, padded with blanks.
bool parse_code(const std::string &text, FourCharCode *out) {
    // Short codes keep their trailing blanks and the first character lands in the high byte: "ABC"
    // becomes 0x41424320.
    if (text.empty() || text.size() > 4) return false;
    char c[4] = {' ', ' ', ' ', ' '};
    std::memcpy(c, text.data(), text.size());
    *out = be_load_u32(c);
    return true;
}

// Opens FILE, runs the operation and closes it again (writing back header
// and index).
template <typename Op>
int with_file(const std::string &file, Op op) {
    // op gets the open file and answers an exit status. The file is closed whether op succeeded or
    // not, and a failed close overrides op's status, since a change has not succeeded until the
    // index is written. The helpers that fail here have printed their own message.
    if (!startool_check_star(file)) return 1;
    PStringBuffer path;
    if (!startool_volume_path(file, path)) return 1;
    StarFile s{};
    ResultCode r = star_open(path, &s);
    if (r) return fail(file, startool_describe(r));
    int status = op(s);
    r = star_close(&s);
    if (r) {
        star_close_unflushed(&s);
        return fail(file, "cannot write the index back: " + startool_describe(r));
    }
    return status;
}

// The range is tested first because n comes from the command line and indexes space; a zero entry
// there marks a free slot.
bool record_exists(const StarFile &s, int32_t n) { return n >= 0 && n < s.header.count && s.space[n]; }

int no_record(const std::string &file, int32_t n) { return fail(file, "no such record " + std::to_string(n)); }

int cmd_create(const std::string &file, const std::string &capacity_text, const std::string &type_text,
               const std::string &creator_text, bool force, const ToolArgs &args) {
    long long capacity = 1;
    FourCharCode type = fourcc("????"), creator = fourcc("????");
    if (!capacity_text.empty() && !tool_parse_int(capacity_text, 1, kCapacityMax, &capacity))
        return args.wrong("--capacity takes a number of records from 1 to " + std::to_string(kCapacityMax) + ": " +
                          capacity_text);
    if (!type_text.empty() && !parse_code(type_text, &type))
        return args.wrong("--type takes 1 to 4 characters: " + type_text);
    if (!creator_text.empty() && !parse_code(creator_text, &creator))
        return args.wrong("--creator takes 1 to 4 characters: " + creator_text);
    if (!force && ::access(file.c_str(), F_OK) == 0) return fail(file, "exists; give --force to replace it");
    ToolOutput out;
    std::string why;
    if (!out.open(file, {}, &why)) return fail(file, why);
    PStringBuffer path;
    // The star-file layer takes volume paths, so the temporary file's native path is converted,
    // not FILE's own.
    if (!startool_volume_path(out.temporary_path(), path)) return 1;
    ResultCode r = star_create(path, static_cast<int32_t>(capacity), type, creator);
    if (r) return fail(file, "cannot create: " + startool_describe(r));
    if (!out.commit(&why)) return fail(file, why);
    return 0;
}

// Checks in two passes: star_check looks at the file as a whole, then every used record is read
// once. The first fault ends the loop and leaves its text in why.
int cmd_check(const std::string &file) {
    return with_file(file, [&](StarFile &s) {
        char why[128] = "";
        ResultCode r = star_check(&s, why);
        for (int32_t i = 0; i < s.header.count && !r; ++i) {
            if (!s.space[i]) continue;
            MemHandle h = nullptr;
            r = star_read_record(&s, i, &h);
            // The handle is ours after a successful read, so it is released on each turn and the
            // check never holds more than one record.
            if (!r) mem_dispose_handle(h);
            if (r) std::snprintf(why, sizeof why, "record %d cannot be read", static_cast<int>(i));
        }
        if (r) return fail(file, std::string("damaged: ") + why + " (" + startool_describe(r) + ")");
        // The header's count includes free slots, so they are taken off: a count of 10 with 3 free
        // slots is reported as 7 records.
        std::printf("ok: %d records, %d bytes, %d free in %d extents\n",
                    static_cast<int>(s.header.count - s.header.free_slot_count), static_cast<int>(s.header.file_size),
                    static_cast<int>(s.header.free_bytes), static_cast<int>(s.header.extent_count));
        return 0;
    });
}

// Checks the whole command line first, then starts the host, runs one command and shuts the host
// down. The early returns all come before host_init and need no shutdown; from there on a command
// must set status and fall through to the end.
int run(int argc, char **argv) {
    ToolArgs args("startool", kUsage);
    std::string capacity, type, creator, coding;
    bool force = false, have_coding = false;
    args.value("--capacity", &capacity);
    args.value("--type", &type);
    args.value("--creator", &creator);
    args.flag("--force", &force);
    args.value("--coding", &coding, &have_coding);
    int status = 0;
    if (!args.parse(argc, argv, 1, &status)) return status;
    const std::vector<std::string> &ops = args.operands();
    if (ops.empty()) return args.wrong("no command given");
    const std::string &cmd = ops[0];
    // The operand counts include the command's own name, so "put FILE NUMBER DATAFILE" is 4. A new
    // command needs an entry here and its own branch in the chain below, ahead of the final else,
    // which runs sound.
    struct Shape {
        const char *name;
        size_t operands;
    } shapes[] = {{"create", 2}, {"add", 3}, {"put", 4},   {"get", 4},
                  {"delete", 3}, {"list", 2}, {"check", 2}, {"sound", 3}};
    const Shape *shape = nullptr;
    for (const Shape &s : shapes)
        if (cmd == s.name) shape = &s;
    if (!shape) return args.wrong("unknown command '" + cmd + "'");
    if (ops.size() != shape->operands) return args.wrong("wrong number of arguments for " + cmd);
    if (cmd != "create" && (!capacity.empty() || !type.empty() || !creator.empty() || force))
        return args.wrong("--capacity, --type, --creator and --force are options of create");
    // have_coding tells an option that was given from one left out, which an empty coding alone
    // could not; the sound check uses it to choose its message.
    if (cmd != "sound" && have_coding) return args.wrong("--coding is an option of sound");
    if (cmd == "sound" && coding != "run" && coding != "adpcm" && coding != "delta")
        return args.wrong(have_coding ? "unknown coding '" + coding + "' (run, adpcm or delta)"
                                      : "sound needs --coding run, adpcm or delta");
    // Stays -1 for commands that take no record number. The upper limit is the largest int32_t, so
    // the cast below loses nothing.
    long long number = -1;
    if ((cmd == "put" || cmd == "get" || cmd == "delete") && !tool_parse_int(ops[2], 0, 0x7FFFFFFF, &number))
        return args.wrong("a record number is a whole number from 0: " + ops[2]);
    const int32_t n = static_cast<int32_t>(number);

    // Set before host_init, and with overwriting on, so that values from the user's environment do
    // not count.
    setenv("HOST_VIDEO", "headless", 1);
    setenv("HOST_AUDIO", "none", 1);
    host_init_options options{"startool", "startool", HOST_CHARSET_MAC_ROMAN};
    host_init(&options);
    mem_init_zones();
    const std::string &file = ops[1];
    std::string why;
    std::vector<uint8_t> data;
    if (cmd == "create") {
        status = cmd_create(file, capacity, type, creator, force, args);
    } else if (cmd == "add") {
        // The data file is read before the star file is opened, so an unreadable one leaves the
        // star file untouched. The same holds for put.
        if (!tool_read_file(ops[2], HOST_FIO_MAX_SIZE, &data, &why)) {
            status = fail(ops[2], why);
        } else {
            status = with_file(file, [&](StarFile &s) {
                int32_t added = -1;
                ResultCode r = star_add_record_bytes(&s, &added, data.data(), static_cast<int32_t>(data.size()));
                if (r) return fail(file, "cannot add " + ops[2] + ": " + startool_describe(r));
                std::printf("%d\n", static_cast<int>(added));
                return 0;
            });
        }
    } else if (cmd == "put") {
        if (!tool_read_file(ops[3], HOST_FIO_MAX_SIZE, &data, &why)) {
            status = fail(ops[3], why);
        } else {
            status = with_file(file, [&](StarFile &s) {
                // put replaces an existing record and creates none: a free slot or a number past
                // the end is refused.
                if (!record_exists(s, n)) return no_record(file, n);
                ResultCode r = star_write_record_bytes(&s, n, data.data(), static_cast<int32_t>(data.size()));
                return r ? fail(file, "cannot write record " + ops[2] + ": " + startool_describe(r)) : 0;
            });
        }
    } else if (cmd == "get") {
        status = with_file(file, [&](StarFile &s) {
            if (!record_exists(s, n)) return no_record(file, n);
            MemHandle h = nullptr;
            ResultCode r = star_read_record(&s, n, &h);
            if (r) return fail(file, "cannot read record " + ops[2] + ": " + startool_describe(r));
            // The pointer is used only while the handle is locked. The bytes are copied out and
            // the handle released before the write, so the failing return below has nothing left
            // to free.
            const uint8_t *p = static_cast<const uint8_t *>(mem_lock_handle(h));
            std::vector<uint8_t> bytes(p, p + mem_handle_size(h));
            mem_unlock_handle(h);
            mem_dispose_handle(h);
            std::string failed;
            if (!tool_write_file(ops[3], {file}, bytes.data(), bytes.size(), &failed)) return fail(ops[3], failed);
            return 0;
        });
    } else if (cmd == "delete") {
        status = with_file(file, [&](StarFile &s) {
            if (!record_exists(s, n)) return no_record(file, n);
            ResultCode r = star_delete_record(&s, n);
            return r ? fail(file, "cannot delete record " + ops[2] + ": " + startool_describe(r)) : 0;
        });
    } else if (cmd == "list") {
        status = with_file(file, [&](StarFile &s) {
            // The table is collected first and printed at the end, so a record that cannot be
            // sized gives an error and no partial list.
            std::string text = "number offset length\n";
            for (int32_t i = 0; i < s.header.count; ++i) {
                if (!s.space[i]) continue;  // a free slot
                int32_t length = 0;
                ResultCode r = star_record_size(&s, i, &length);
                if (r) return fail(file, "record " + std::to_string(i) + ": " + startool_describe(r));
                // The number printed is the slot's index, which put, get and delete take; free
                // slots leave gaps in the numbering.
                text += std::to_string(i) + " " + std::to_string(s.index[i]) + " " + std::to_string(length) + "\n";
            }
            std::fputs(text.c_str(), stdout);
            return 0;
        });
    } else if (cmd == "check") {
        status = cmd_check(file);
    } else {
        status = startool_sound(file, ops[2], coding);
    }
    // Reached by every command once the host is up, whether it succeeded or failed.
    host_shutdown();
    return status;
}

}  // namespace

// Gives the reason part of a message; callers put the file or the failed action in front. Results
// without a text of their own appear by number.
std::string startool_describe(ResultCode r) {
    switch (r) {
    case ERR_NO_RECORD: return "a record is missing, or the records and free space do not tile the file";
    case ERR_BAD_STAR_SIZE: return "the header's size, capacity or index does not fit the file";
    case ERR_BAD_STAR_VERSION:
    case ERR_BAD_VERSION: return "not a star file of version 1.0";
    case ERR_FILE: return "the file cannot be opened, read or written";
    case ERR_MEMORY: return "not enough memory";
    default: return "error " + std::to_string(r);
    }
}

// Makes the path absolute before converting it, as a relative one has no meaning on a volume:
// "a.star" in /tmp becomes "/tmp/a.star". On failure the message is already printed, so callers
// just return 1.
bool startool_volume_path(const std::string &file, PString *out) {
    std::string p = file;
    if (p.empty() || p[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) {
            fail(file, tool_error_text(errno));
            return false;
        }
        p = std::string(cwd) + "/" + p;
    }
    wins_native_to_volume(p.c_str(), out);
    // out[0] is the length byte of a Pascal string, so 0 means that the conversion gave no path.
    if (out[0] == 0) {
        fail(file, "the path has no volume-path form (':' in a name, or too long)");
        return false;
    }
    return true;
}

// Prints the reason itself when the check fails, so callers return 1 without another message.
// with_file and startool_sound both call it before star_open.
bool startool_check_star(const std::string &file) {
    std::string why;
    if (tool_check_input(file, HOST_FIO_MAX_SIZE, &why)) return true;
    fail(file, why);
    return false;
}

int main(int argc, char **argv) { return tool_run("startool", run, argc, argv); }
