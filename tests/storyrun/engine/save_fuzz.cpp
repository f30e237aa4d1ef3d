// The saved-game checks on arbitrary resources: the input is cut into
// resources at each 0xFE 0xFD marker pair, each resource's first bytes may
// be made a real header or table head by the first byte so that the deeper
// checks are reached too. Nothing may crash, overrun or hang.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/bytes.h"
#include "save_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    SaveImage img;
    std::vector<uint8_t> cur;
    for (size_t i = 0; i < size; i++) {
        if (i + 1 < size && data[i] == 0xFE && data[i + 1] == 0xFD) {
            img.resources.push_back(cur);
            cur.clear();
            i++;
            continue;
        }
        cur.push_back(data[i]);
    }
    img.resources.push_back(cur);
    // Give the first resources the shape the checks expect, so that the
    // fuzzer spends its time past the first test.
    static const char *const tags[] = {"SAVE", "RUNT", "ACT*", "CAS*", "PRO*", "SHP*", "TRA*", "VARS"};
    for (size_t i = 0; i < img.resources.size() && i < 8; i++) {
        std::vector<uint8_t> &r = img.resources[i];
        if (r.size() < 8) continue;
        le_store_u32(r.data(), SAVE_VERSION);
        uint32_t tag = 0;
        for (int k = 0; k < 4; k++) tag = tag << 8 | static_cast<uint8_t>(tags[i][k]);
        le_store_u32(r.data() + 4, tag);
    }
    SaveContents c;
    std::string why;
    if (save_check_image(img, &c, &why)) {
        // What the checks let through is read within its resources.
        uint32_t sum = 0;
        const SaveTable *tables[] = {&c.actors, &c.casts, &c.props, &c.shops, &c.loops, &c.crickets, &c.walks, &c.locals};
        for (const SaveTable *t : tables)
            for (int32_t i = 0; i < t->count * t->size; i++) sum += t->records[i];
        for (const SaveOpenFile &f : c.header.files) sum += f.path[f.path[0]];
        // Keep the reads from being optimised away.
        asm volatile("" : : "r"(sum));
    }
    return 0;
}
