// The game-state reader: any bytes leave the printer kind and last reward in
// range and never stop the game; every scene's saved part is read too (the
// World's level, the hubs' clickable steps).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "shell/AppGlue.h"
#include "shell/PlayerFiles.h"
#include "GameScenes.h"
#include "host/host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::string path = [] {
        host_init_options options = {"sumquest_fuzz", "fuzz", HOST_CHARSET_WINDOWS_1252};
        host_init(&options);
        // A work folder of its own in the folder the run starts in (the
        // test's build folder), reused by every run.
        std::filesystem::create_directories("sumquest_fuzz_state");
        CreateSceneObjects();
        return std::string("sumquest_fuzz_state") + "/YTumbo0.sav";
    }();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    SetPrinterKind(2);
    SetLastReward(-1);
    LoadGameState(SString(path.c_str()));
    if (GetPrinterKind() < 0 || GetPrinterKind() > 2) __builtin_trap();
    if (GetLastReward() < -1 || GetLastReward() >= kRewardCount) __builtin_trap();
    return 0;
}
