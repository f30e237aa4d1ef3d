/*
 * Turns a WAV file into one stored star record: the bytes are parsed into mono 16-bit samples,
 * encoded, and added to the star file, and the record's number goes to stdout. Reading and
 * encoding come before star_open, so unusable input ends the command with the star file still
 * unopened. Failures return at once, with tool_fail's result or 1.
 */
#include "sound_command.h"

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "host/fileio.h"
#include "sound_encode.h"
#include "tool_args.h"
#include "tool_files.h"

int startool_sound(const std::string &file, const std::string &wav, const std::string &coding_name) {
    WaveCoding coding = coding_name == "run"     ? WAVE_CODING_RUN
                        : coding_name == "adpcm" ? WAVE_CODING_ADPCM
                                                 : WAVE_CODING_DELTA;
    if (!startool_check_star(file)) return 1;
    // A star record holds at most 2 GiB: a larger sound could never be stored.
    std::vector<uint8_t> bytes;
    std::string why;
    if (!tool_read_file(wav, HOST_FIO_MAX_SIZE, &bytes, &why)) return tool_fail("startool", wav, why);
    std::vector<int16_t> samples;
    int32_t rate = 0;
    if (!sound_parse_wav(bytes, wav, &samples, &rate, &why)) return tool_fail("startool", why);
    bytes.clear();
    bytes.shrink_to_fit();
    // The resource counts its data in bytes in a 32-bit field.
    if (samples.size() > INT32_MAX / 2) return tool_fail("startool", wav, "too long for one sound resource");
    std::vector<uint8_t> data = sound_encode(samples.data(), samples.size(), rate, coding);
    if (data.empty())
        return tool_fail("startool", wav, "the rate " + std::to_string(rate) + " Hz is not 11025, 22050 or 44100");

    PStringBuffer path;
    if (!startool_volume_path(file, path)) return 1;
    StarFile s{};
    ResultCode r = star_open(path, &s);
    if (r) return tool_fail("startool", file, startool_describe(r));
    int32_t number = -1;
    r = star_add_record_bytes(&s, &number, data.data(), static_cast<int32_t>(data.size()));
    // The file is closed even when the add failed, and the add's error is the one reported if both
    // fail. The number is printed after this, so a printed number means that the close succeeded
    // too.
    ResultCode closed = star_close(&s);
    if (closed) star_close_unflushed(&s);
    if (r || closed) return tool_fail("startool", file, "cannot add the sound: " + startool_describe(r ? r : closed));
    std::printf("%d\n", static_cast<int>(number));
    return 0;
}
