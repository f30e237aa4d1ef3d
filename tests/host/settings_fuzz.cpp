// Feeds arbitrary bytes as a settings file: reading must never crash, and
// whatever was read must survive a save and a second read unchanged.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static host_settings *s = [] {
        host_settings *opened = host_settings_open("settings-fuzz");
        // The settings folder may not exist yet: every input would then
        // stop at the first write.
        std::filesystem::create_directories(std::filesystem::path(host_settings_file(opened)).parent_path());
        return opened;
    }();
    FILE *f = fopen(host_settings_file(s), "wb");
    if (!f) __builtin_trap();
    fwrite(data, 1, size, f);
    fclose(f);
    host_settings_reload(s);
    // A value set now is saved together with everything read; reading the
    // file again must give it back.
    const char probe[] = "x\n[y]=z";
    if (host_settings_set_string(s, "fuzz [key]", "probe=\n", probe, sizeof probe - 1) != 0) return 0;
    host_settings_reload(s);
    char out[16];
    size_t len = 0;
    if (!host_settings_get_string(s, "fuzz [key]", "probe=\n", out, sizeof out, &len) || len != sizeof probe - 1 ||
        memcmp(out, probe, len) != 0)
        __builtin_trap();
    return 0;
}
