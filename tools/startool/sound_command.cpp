#include "sound_command.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/star.h"
#include "platform/volume.h"
#include "sound_encode.h"

int startool_sound(int argc, char **argv) {
    if (argc != 6 || std::strcmp(argv[4], "--coding") != 0) {
        std::fprintf(stderr, "usage: startool sound FILE WAVFILE --coding run|adpcm|delta\n");
        return 2;
    }
    WaveCoding coding;
    std::string name = argv[5];
    if (name == "run")
        coding = WAVE_CODING_RUN;
    else if (name == "adpcm")
        coding = WAVE_CODING_ADPCM;
    else if (name == "delta")
        coding = WAVE_CODING_DELTA;
    else {
        std::fprintf(stderr, "startool: unknown coding '%s' (run, adpcm or delta)\n", argv[5]);
        return 2;
    }
    std::vector<int16_t> samples;
    int32_t rate = 0;
    std::string error;
    if (!sound_read_wav(argv[3], &samples, &rate, &error)) {
        std::fprintf(stderr, "startool: %s\n", error.c_str());
        return 1;
    }
    std::vector<uint8_t> data = sound_encode(samples.data(), samples.size(), rate, coding);
    if (data.empty()) {
        std::fprintf(stderr, "startool: %s: the rate %d Hz is not 11025, 22050 or 44100\n", argv[3], static_cast<int>(rate));
        return 1;
    }

    std::string native = argv[2];
    if (!native.empty() && native[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return 1;
        native = std::string(cwd) + "/" + native;
    }
    PStringBuffer path;
    wins_native_to_volume(native.c_str(), path);
    if (path[0] == 0) {
        std::fprintf(stderr, "startool: %s: the path has no volume-path form\n", argv[2]);
        return 1;
    }
    StarFile s{};
    ResultCode r = star_open(path, &s);
    if (r) {
        std::fprintf(stderr, "startool: %s: cannot open the star file (%d)\n", argv[2], r);
        return 1;
    }
    int32_t number = -1;
    r = star_add_record_bytes(&s, &number, data.data(), static_cast<int32_t>(data.size()));
    ResultCode closed = star_close(&s);
    if (closed) star_close_unflushed(&s);
    if (r || closed) {
        std::fprintf(stderr, "startool: %s: cannot add the sound (%d)\n", argv[2], r ? r : closed);
        return 1;
    }
    std::printf("%d\n", static_cast<int>(number));
    return 0;
}
