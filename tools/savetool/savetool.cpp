// savetool: prints what a saved game holds, and patches its bytes (to make
// damaged saved games for tests).
#include <cstdio>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/mem.h"
#include "savetool_ops.h"
#include "tool_args.h"
#include "tool_files.h"

namespace {

const char kUsage[] =
    "usage: savetool dump SAVE                     resources (number, tag, size; a table's count and\n"
    "                                              record size), the game name, disc, volume paths\n"
    "                                              and open files\n"
    "       savetool patch SAVE ID OFFSET HEX      puts the bytes HEX (pairs of hex digits) at OFFSET\n"
    "                                              of resource ID; they must lie inside it\n";

int fail(const std::string &what, const std::string &why = "") { return tool_fail("savetool", what, why); }

// Each command checks its operands before its file is read, so a wrong call ends without touching
// SAVE. args.wrong answers a badly formed call; fail answers trouble met while working on the
// file, with the reason the failing step left in why.
int run(int argc, char **argv) {
    ToolArgs args("savetool", kUsage);
    int status = 0;
    if (!args.parse(argc, argv, 1, &status)) return status;
    const std::vector<std::string> &ops = args.operands();
    if (ops.empty()) return args.wrong("a command is needed");
    host_init_options o{"savetool", "savetool", HOST_CHARSET_MAC_ROMAN};
    host_init(&o);
    // savetool_read receives each record in a memory handle, so the zones must be set up before it
    // is called.
    mem_init_zones();
    SaveResources res;
    std::string why;
    // The file must be a regular one that can be read (not a FIFO or a
    // folder); a star file is at most 2 GiB.
    auto readable = [&](const std::string &path) { return tool_check_input(path, 1ull << 31, &why); };
    if (ops[0] == "dump") {
        if (ops.size() != 2) return args.wrong("dump takes SAVE");
        if (!readable(ops[1])) return fail(ops[1], why);
        if (!savetool_read(ops[1], &res, nullptr, &why)) return fail(ops[1], why);
        std::fputs(savetool_describe(res).c_str(), stdout);
        return 0;
    }
    if (ops[0] == "patch") {
        // The count includes the command word itself, hence five for four arguments.
        if (ops.size() != 5) return args.wrong("patch takes SAVE ID OFFSET HEX");
        long long id = 0, offset = 0;
        std::vector<uint8_t> bytes;
        if (!tool_parse_int(ops[2], 0, 1 << 30, &id)) return args.wrong("ID is a record number");
        // The bounds here and on ID only limit the numbers; savetool_patch decides whether they
        // fit the resources once these are read. A small offset also keeps its sum with the length
        // from overflowing there.
        if (!tool_parse_int(ops[3], 0, 1ll << 31, &offset)) return args.wrong("OFFSET is a byte offset");
        if (!savetool_parse_hex(ops[4], &bytes)) return args.wrong("HEX is pairs of hex digits");
        uint32_t type = 0;
        if (!readable(ops[1])) return fail(ops[1], why);
        // The type read here goes back into savetool_write below; left at 0, the rewritten file
        // would get type 'SAVE'.
        if (!savetool_read(ops[1], &res, &type, &why)) return fail(ops[1], why);
        // This changes only the list in memory, so a refused patch returns before anything is
        // written.
        if (!savetool_patch(&res, id, offset, bytes, &why)) return fail(ops[1], why);
        if (!savetool_write(ops[1], res, &why, type)) return fail(ops[1], why);
        return 0;
    }
    return args.wrong("unknown command " + ops[0]);
}

} // namespace

int main(int argc, char **argv) { return tool_run("savetool", run, argc, argv); }
