/*
 * Builds a pod in memory in two steps: the zeroed header and directory are filled first, then the
 * data is appended in the same order.
 */
#include "old_pod_writer.h"

#include <cstring>

#include "host/bytes.h"

bool BuildOldPod(const std::vector<OldPodEntry> &entries, std::vector<unsigned char> *out, std::string *why) {
    // Zeroing supplies the padding of short names; two entries take 48 bytes before any data.
    out->assign(16 + 16 * entries.size(), 0);
    std::memcpy(out->data(), "Pod", 3);
    le_store_u32(out->data() + 12, static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const OldPodEntry &e = entries[i];
        if (e.name.empty() || e.name.size() > 12) {
            *why = "entry name must have 1 to 12 characters: " + e.name;
            return false;
        }
        unsigned char *record = out->data() + 16 + 16 * i;
        std::memcpy(record, e.name.data(), e.name.size());
        le_store_u32(record + 12, static_cast<uint32_t>(e.data.size()));
    }
    for (const OldPodEntry &e : entries) out->insert(out->end(), e.data.begin(), e.data.end());
    return true;
}
