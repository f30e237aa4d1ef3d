// The names file reader: any bytes give a consistent list or an empty one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "shell/PlayerFiles.h"
#include "host/fatal.h"
#include "host/host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::string folder = [] {
        host_init_options options = {"sumquest_fuzz", "fuzz", HOST_CHARSET_WINDOWS_1252};
        host_init(&options);
        // A work folder of its own in the folder the run starts in (the
        // test's build folder), reused by every run.
        std::filesystem::create_directories("sumquest_fuzz_names");
        return std::string("sumquest_fuzz_names") + "/";
    }();
    std::string path = folder + "YTumboNam.Sav";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    InitProfiles(SString(folder.c_str()), SString("Intro"));
    SaveSlots &slots = GetSaveSlots();
    int32_t count = slots.GetCount();
    if (count < 0 || count > kSlotCount) __builtin_trap();
    for (int32_t i = 0; i < count; ++i)
        if (!slots.IsUsed(i) || slots.GetName(i).GetLength() > kMaxNameLength) __builtin_trap();
    return 0;
}
