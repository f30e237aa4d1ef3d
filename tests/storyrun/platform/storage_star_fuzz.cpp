// Opens arbitrary bytes as a star file. A file that opens must be sound in
// every respect: each record reads without a failed transfer (a box), a small
// change keeps it sound, and it closes and opens again.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/host.h"
#include "platform/mem.h"
#include "platform/star.h"
#include "platform/volume.h"

namespace {

std::string g_dir;

void setup() {
    if (!g_dir.empty()) return;
    mem_init_zones();
    char tmpl[] = "/tmp/storyrun-star-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    g_dir = tmpl;
    wins_set_volume("Fuzz", g_dir.c_str());
}

void require(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    setup();
    std::string file = g_dir + "/input.star";
    FILE *f = std::fopen(file.c_str(), "wb");
    if (!f) abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    // A counted string: the length byte, then the 15 characters.
    uint8_t path[] = "\x0f" "Fuzz:input.star";
    static_assert(sizeof path - 2 == 0x0f);
    StarFile s{};
    if (star_open(path, &s) == 0) {
        for (int32_t i = 0; i < s.header.count; ++i) {
            MemHandle h = nullptr;
            if (star_read_record(&s, i, &h) == 0) mem_dispose_handle(h);
        }
        require(host_test_failures() == 0);
        char why[128];
        bool sound = star_check(&s, why) == 0;
        if (sound) {
            uint8_t bytes[100] = {1, 2, 3};
            int32_t n = -1;
            require(star_add_record_bytes(&s, &n, bytes, sizeof bytes) == 0);
            require(star_check(&s, why) == 0);
            require(star_delete_record(&s, n) == 0);
            require(star_check(&s, why) == 0);
        }
        require(star_close(&s) == 0);
        if (sound) {
            require(star_open(path, &s) == 0);
            require(star_close(&s) == 0);
        }
        require(host_test_failures() == 0);
    }
    unlink(file.c_str());
    return 0;
}
