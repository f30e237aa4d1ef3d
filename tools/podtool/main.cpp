// podtool create [--old] POD FILE...   pack files (entry name: the file's name)
// podtool list POD                     one line per entry: name, size, offset
// podtool extract POD NAME OUT         copy one entry to a file
//
// "Pod2" pods are written through the framework's own pod classes; --old
// writes the older layout with a writer of this tool's own.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "SOSFile.h"
#include "SPod.h"
#include "old_pod_writer.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: podtool create [--old] POD FILE...\n"
                 "       podtool list POD\n"
                 "       podtool extract POD NAME OUT\n");
    return 2;
}

int Fail(const std::string &why) {
    std::fprintf(stderr, "podtool: %s\n", why.c_str());
    return 1;
}

std::string BaseName(const std::string &path) {
    size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

bool ReadWhole(const std::string &path, std::vector<unsigned char> &out) {
    SOSFile file;
    if (!file.OpenQuietly(SString(path.c_str()), kVFileRead)) return false;
    out.resize(static_cast<size_t>(file.GetSize()));
    bool ok = out.empty() || file.Read(out.data(), static_cast<int32_t>(out.size())) == static_cast<int32_t>(out.size());
    file.Close();
    return ok;
}

int Create(const std::string &podPath, const std::vector<std::string> &files, bool old) {
    std::vector<OldPodEntry> entries;
    for (const std::string &f : files) {
        OldPodEntry e{BaseName(f), {}};
        if (!ReadWhole(f, e.data)) return Fail("cannot read " + f);
        if (e.name.empty() || e.name.size() > kPodNameLength)
            return Fail("entry name must have 1 to 12 characters: " + e.name);
        for (const OldPodEntry &other : entries)
            if (SPod::CompareNames(other.name.c_str(), e.name.c_str()) == 0) return Fail("duplicate entry " + e.name);
        entries.push_back(std::move(e));
    }
    if (old) {
        std::string why = WriteOldPod(podPath, entries);
        return why.empty() ? 0 : Fail(why);
    }

    SOSFile file;
    if (!file.OpenQuietly(SString(podPath.c_str()), kVFileReadWrite)) return Fail("cannot create " + podPath);
    file.Truncate();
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
            if (size && entry.Write(e.data.data(), size) != size) {
                error = "cannot write " + e.name;
                break;
            }
            entry.Close();
        }
    }  // the pod writes its directory here
    file.Close();
    return error.empty() ? 0 : Fail(error);
}

int List(const std::string &podPath) {
    SOSFile file;
    if (!file.OpenQuietly(SString(podPath.c_str()), kVFileRead)) return Fail("cannot open " + podPath);
    SPod pod(&file, kPodOpenRead, kPodLayoutPod2);
    for (int32_t i = 0; i < pod.GetCount(); ++i) {
        const SPodRecord *r = pod.GetRecord(i);
        std::printf("%s\t%d\t%d\n", r->name, r->size, r->offset);
    }
    return 0;
}

int Extract(const std::string &podPath, const std::string &name, const std::string &outPath) {
    SOSFile file;
    if (!file.OpenQuietly(SString(podPath.c_str()), kVFileRead)) return Fail("cannot open " + podPath);
    SPod pod(&file, kPodOpenRead, kPodLayoutPod2);
    SPodFile entry(&pod);
    if (!entry.Open(SString(name.c_str()), kVFileRead)) return Fail("no entry " + name + " in " + podPath);
    std::vector<unsigned char> data(static_cast<size_t>(entry.GetSize()));
    if (!data.empty() && entry.Read(data.data(), static_cast<int32_t>(data.size())) != static_cast<int32_t>(data.size()))
        return Fail("cannot read " + name);
    entry.Close();
    SOSFile out;
    if (!out.OpenQuietly(SString(outPath.c_str()), kVFileWrite)) return Fail("cannot create " + outPath);
    out.Truncate();
    bool ok = data.empty() || out.Write(data.data(), static_cast<int32_t>(data.size())) == static_cast<int32_t>(data.size());
    out.Close();
    return ok ? 0 : Fail("cannot write " + outPath);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) return Usage();
    std::string command = argv[1];
    if (command == "create") {
        int i = 2;
        bool old = false;
        if (std::strcmp(argv[i], "--old") == 0) {
            old = true;
            ++i;
        }
        if (argc - i < 1) return Usage();
        std::string pod = argv[i++];
        return Create(pod, std::vector<std::string>(argv + i, argv + argc), old);
    }
    if (command == "list" && argc == 3) return List(argv[2]);
    if (command == "extract" && argc == 5) return Extract(argv[2], argv[3], argv[4]);
    return Usage();
}
