// podtool create [--old] POD FILE...   pack files (entry name: the file's name)
// podtool list POD                     one line per entry: name, size, offset
// podtool extract POD NAME OUT         copy one entry to a file
//
// "Pod2" pods are written through the framework's own pod classes; --old
// writes the older layout with a writer of this tool's own. Every output is
// written beside its place and renamed over it once complete.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "SOSFile.h"
#include "SPod.h"
#include "host/bytes.h"
#include "old_pod_writer.h"
#include "tool_args.h"
#include "tool_files.h"

namespace {

// Packs files into a pod, lists a pod's entries, or copies one entry out. Run reads the command
// line and passes the operands to Create, List or Extract, whose results become the exit status.
// List and Extract have IsPod check the header and directory before the framework's classes open
// the pod. Create holds all its input in memory, and also uses IsPod to check its own Pod2 result
// before committing it.
const char kUsage[] =
    "usage: podtool create [--old] POD FILE...   pack files (entry name: the file's name)\n"
    "       podtool list POD                     name, size and offset of each entry\n"
    "       podtool extract POD NAME OUT         copy one entry to a file\n";

// Offsets and sizes in a pod are 32-bit.
constexpr uint64_t kMaxPod = 0x7FFFFFFF;

int Fail(const std::string &what, const std::string &why = "") { return tool_fail("podtool", what, why); }

// Splits at either kind of slash. A path that ends in one gives an empty name, which Create
// refuses.
std::string BaseName(const std::string &path) {
    size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

// Whether path holds a pod whose directory fits the file; *why says what it
// is otherwise. The framework reads anything else as an empty pod.
bool IsPod(const std::string &path, std::string *why) {
    std::vector<uint8_t> bytes;
    if (!tool_check_input(path, kMaxPod, why)) return false;
    SOSFile file;
    if (!file.OpenQuietly(SString(path.c_str()), kVFileRead)) return *why = "cannot be opened", false;
    uint8_t head[24] = {};
    int64_t size = file.GetSize();
    int32_t got = file.Read(head, 24);
    file.Close();
    // 16 bytes are enough for the older header; the 24 bytes of a Pod2 header are asked for below,
    // once the fourth byte has shown the layout.
    if (got < 16 || std::memcmp(head, "Pod", 3) != 0) return *why = "not a pod (no \"Pod\" header)", false;
    const bool pod2 = head[3] == '2';
    uint64_t count = le_load_u32(head + 12);
    // In the older layout the directory follows the 16-byte header directly, with 16 bytes an
    // entry. A Pod2 header gives the start itself, and its entries take 20 bytes.
    uint64_t start = 16, entry = 16;
    if (pod2) {
        if (got < 24) return *why = "damaged: the header is cut short", false;
        start = le_load_u32(head + 16);
        entry = 20;
    }
    // start is compared first, so the subtraction cannot wrap below zero. With size 1000 and start
    // 900, a Pod2 directory has room for 100 / 20 = 5 entries, and a count of 6 is damaged.
    if (start > static_cast<uint64_t>(size) || count > (static_cast<uint64_t>(size) - start) / entry)
        return *why = "damaged: the directory does not fit the file", false;
    return true;
}

// Checks all the files before opening the output, so a bad name or an unreadable file leaves an
// existing pod alone.
int Create(const std::string &podPath, const std::vector<std::string> &files, bool old) {
    std::vector<OldPodEntry> entries;
    uint64_t total = 0;
    std::string why;
    for (const std::string &f : files) {
        OldPodEntry e{BaseName(f), {}};
        if (!tool_read_file(f, kMaxPod, &e.data, &why)) return Fail(f, why);
        // The extra 24 bytes a file leave room for its directory entry of 16 or 20 bytes. The
        // limit on the total also keeps each size within the int32_t used for writing.
        total += e.data.size() + 24;
        if (total > kMaxPod) return Fail(podPath, "the files come to more than a pod can hold (2 GiB)");
        if (e.name.empty() || e.name.size() > kPodNameLength)
            return Fail(f, "an entry name has 1 to 12 characters: " + e.name);
        for (const OldPodEntry &other : entries)
            if (SPod::CompareNames(other.name.c_str(), e.name.c_str()) == 0) return Fail(f, "duplicate entry " + e.name);
        entries.push_back(std::move(e));
    }
    ToolOutput out;
    if (!out.open(podPath, files, &why)) return Fail(podPath, why);
    if (old) {
        std::vector<unsigned char> bytes;
        if (!BuildOldPod(entries, &bytes, &why)) return Fail(podPath, why);
        if (!out.write(bytes.data(), bytes.size(), &why) || !out.commit(&why)) return Fail(podPath, why);
        return 0;
    }

    const std::string temporary = out.temporary_path();
    SOSFile file;
    if (!file.OpenQuietly(SString(temporary.c_str()), kVFileReadWrite)) return Fail(podPath, "cannot be created");
    // Errors are noted here instead of returned at once, so that the pod is destroyed and the file
    // closed before Create reports them.
    std::string error;
    {
        SPod pod(&file, kPodOpenCreate, kPodLayoutPod2);
        for (const OldPodEntry &e : entries) {
            SPodFile entry(&pod);
            if (!entry.Open(SString(e.name.c_str()), kVFileWrite)) {
                error = "cannot add " + e.name;
                break;
            }
            int32_t size = static_cast<int32_t>(e.data.size());
            // An empty file skips the write but still gets its entry, as Open has already been
            // called for it.
            if (size && entry.Write(e.data.data(), size) != size) {
                error = "cannot write " + e.name;
                break;
            }
            entry.Close();
        }
    }  // the pod writes its directory here
    // Must come after the block above: closing earlier would leave the pod's destructor without a
    // file to write its directory to.
    file.Close();
    if (!error.empty()) return Fail(podPath, error);
    // The directory is written without a result: read it back before the
    // pod replaces anything.
    SOSFile check;
    bool whole = IsPod(temporary, &why) && check.OpenQuietly(SString(temporary.c_str()), kVFileRead);
    if (whole) {
        SPod pod(&check, kPodOpenRead, kPodLayoutPod2);
        // IsPod shows that the directory fits the file; the count shows that the framework reads
        // back as many entries as were put in.
        whole = pod.GetCount() == static_cast<int32_t>(entries.size());
        // Closed before commit() renames the file, since some systems refuse to rename a file that
        // is open.
        check.Close();
    }
    if (!whole) return Fail(podPath, "the pod could not be written whole");
    if (!out.commit(&why)) return Fail(podPath, why);
    return 0;
}

// Collects the whole listing first and prints it in one go, with tabs between name, size and
// offset.
int List(const std::string &podPath) {
    std::string why;
    if (!IsPod(podPath, &why)) return Fail(podPath, why);
    SOSFile file;
    if (!file.OpenQuietly(SString(podPath.c_str()), kVFileRead)) return Fail(podPath, "cannot be opened");
    SPod pod(&file, kPodOpenRead, kPodLayoutPod2);
    std::string text;
    for (int32_t i = 0; i < pod.GetCount(); ++i) {
        const SPodRecord *r = pod.GetRecord(i);
        text += std::string(r->name) + "\t" + std::to_string(r->size) + "\t" + std::to_string(r->offset) + "\n";
    }
    std::fputs(text.c_str(), stdout);
    return 0;
}

// Reads the entry completely before writing, so a failed read leaves outPath untouched.
int Extract(const std::string &podPath, const std::string &name, const std::string &outPath) {
    std::string why;
    if (!IsPod(podPath, &why)) return Fail(podPath, why);
    SOSFile file;
    if (!file.OpenQuietly(SString(podPath.c_str()), kVFileRead)) return Fail(podPath, "cannot be opened");
    SPod pod(&file, kPodOpenRead, kPodLayoutPod2);
    SPodFile entry(&pod);
    if (!entry.Open(SString(name.c_str()), kVFileRead)) return Fail(podPath, "no entry " + name);
    std::vector<unsigned char> data(static_cast<size_t>(entry.GetSize()));
    // An empty entry is valid: the read is skipped and an empty file is written.
    if (!data.empty() && entry.Read(data.data(), static_cast<int32_t>(data.size())) != static_cast<int32_t>(data.size()))
        return Fail(podPath, "cannot read " + name);
    entry.Close();
    if (!tool_write_file(outPath, {podPath}, data.data(), data.size(), &why)) return Fail(outPath, why);
    return 0;
}

int Run(int argc, char **argv) {
    ToolArgs args("podtool", kUsage);
    bool old = false;
    args.flag("--old", &old);
    int status = 0;
    if (!args.parse(argc, argv, 1, &status)) return status;
    const std::vector<std::string> &ops = args.operands();
    if (ops.empty()) return args.wrong("no command given");
    const std::string &command = ops[0];
    // Tested before the commands are told apart, so --old with an unknown command gets this
    // message.
    if (command != "create" && old) return args.wrong("--old is an option of create");
    if (command == "create") {
        // Only the pod is required. With no files, Create gets an empty list and makes a pod
        // without entries.
        if (ops.size() < 2) return args.wrong("create needs a pod");
        return Create(ops[1], std::vector<std::string>(ops.begin() + 2, ops.end()), old);
    }
    if (command == "list") return ops.size() == 2 ? List(ops[1]) : args.wrong("list takes one pod");
    if (command == "extract")
        return ops.size() == 4 ? Extract(ops[1], ops[2], ops[3]) : args.wrong("extract takes POD NAME OUT");
    return args.wrong("unknown command '" + command + "'");
}

}  // namespace

int main(int argc, char **argv) { return tool_run_batched("podtool", Run, argc, argv); }
