// Pod directories and entry reads from arbitrary bytes.
#include <vector>

#include "SPod.h"
#include "fuzz_memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20)) return 0;
    FuzzFile f(data, size);
    SPod pod(f.file, kPodOpenRead, kPodLayoutPod2);
    std::vector<char> buf(256);
    for (int32_t i = 0; i < pod.GetCount() && i < 64; ++i) {
        const SPodRecord *r = pod.GetRecord(i);
        // Sorted and searchable (names may repeat: any record of that name).
        const SPodRecord *found = pod.Find(r->name);
        if (!found || SPod::CompareNames(found->name, r->name) != 0) __builtin_trap();
        SPodFile entry(&pod);
        if (!entry.Open(SString(r->name), kVFileRead)) __builtin_trap();
        int32_t total = 0, n;
        while ((n = entry.Read(buf.data(), static_cast<int32_t>(buf.size()))) > 0) total += n;
        if (total != found->size) __builtin_trap();
        entry.Seek(r->size / 2, kVFileFromEnd);
        entry.Read(buf.data(), 8);
    }
    return 0;
}
