#include "old_pod_writer.h"

#include <cstring>

#include "SOSFile.h"
#include "host/bytes.h"

std::string WriteOldPod(const std::string &path, const std::vector<OldPodEntry> &entries) {
    std::vector<unsigned char> out(16 + 16 * entries.size());
    std::memcpy(out.data(), "Pod", 3);
    le_store_u32(out.data() + 12, static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const OldPodEntry &e = entries[i];
        if (e.name.empty() || e.name.size() > 12) return "entry name must have 1 to 12 characters: " + e.name;
        unsigned char *record = out.data() + 16 + 16 * i;
        std::memcpy(record, e.name.data(), e.name.size());
        le_store_u32(record + 12, static_cast<uint32_t>(e.data.size()));
    }
    for (const OldPodEntry &e : entries) out.insert(out.end(), e.data.begin(), e.data.end());

    SOSFile file;
    if (!file.OpenQuietly(SString(path.c_str()), kVFileWrite)) return "cannot create " + path;
    file.Truncate();
    int32_t n = file.Write(out.data(), static_cast<int32_t>(out.size()));
    file.Close();
    if (n != static_cast<int32_t>(out.size())) return "cannot write " + path;
    return "";
}
