/*
 * Opens FFmpeg's shared libraries at run time and looks up each listed function in them, filling
 * one table of pointers. The first call for the table runs the load under a once flag, and its
 * result, good or bad, is kept for later calls. The error text comes from that same run, so asking
 * for it can itself trigger the load.
 */
#include "ffmpeg_load.h"

#include <dlfcn.h>

#include <mutex>

namespace {

// Two steps are needed because # does not expand its argument: with a major version of 61 this
// gives "61", not the macro's name.
#define HOST_FFMPEG_STR2(x) #x
#define HOST_FFMPEG_STR(x) HOST_FFMPEG_STR2(x)

// Indexed by host_ffmpeg_lib, so the order must match that enum.
const char *const BUILT_SONAMES[HOST_FFMPEG_LIB_COUNT] = {
    "libavutil.so." HOST_FFMPEG_STR(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." HOST_FFMPEG_STR(LIBSWRESAMPLE_VERSION_MAJOR),
    "libswscale.so." HOST_FFMPEG_STR(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." HOST_FFMPEG_STR(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." HOST_FFMPEG_STR(LIBAVFORMAT_VERSION_MAJOR),
};

// The function list names libraries in lower case; HOST_FFMPEG_RESOLVE pastes that name onto
// HOST_FFMPEG_LIB_ to find the handle's index.
constexpr host_ffmpeg_lib HOST_FFMPEG_LIB_avutil = HOST_FFMPEG_AVUTIL;
constexpr host_ffmpeg_lib HOST_FFMPEG_LIB_swresample = HOST_FFMPEG_SWRESAMPLE;
constexpr host_ffmpeg_lib HOST_FFMPEG_LIB_swscale = HOST_FFMPEG_SWSCALE;
constexpr host_ffmpeg_lib HOST_FFMPEG_LIB_avcodec = HOST_FFMPEG_AVCODEC;
constexpr host_ffmpeg_lib HOST_FFMPEG_LIB_avformat = HOST_FFMPEG_AVFORMAT;

std::once_flag load_once;
const char *const *chosen_sonames = BUILT_SONAMES;
host_ffmpeg loaded;
bool load_ok = false;
std::string load_error;

}  // namespace

const char *host_ffmpeg_soname(host_ffmpeg_lib lib) { return BUILT_SONAMES[lib]; }

bool host_ffmpeg_load_from(const char *const sonames[HOST_FFMPEG_LIB_COUNT], host_ffmpeg *api,
                           std::string *missing) {
    void *handles[HOST_FFMPEG_LIB_COUNT] = {};
    auto give_up = [&](std::string what) {
        if (missing) *missing = std::move(what);
        // Handles start null, so libraries not yet opened are skipped. The table is cleared too,
        // since its pointers would lead into closed libraries.
        for (void *h : handles)
            if (h) dlclose(h);
        *api = host_ffmpeg{};
        return false;
    };
    for (int i = 0; i < HOST_FFMPEG_LIB_COUNT; i++) {
        handles[i] = dlopen(sonames[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            const char *why = dlerror();
            return give_up(std::string("FFmpeg library ") + sonames[i] + " cannot be loaded" +
                           (why ? std::string(": ") + why : std::string()));
        }
    }
#define HOST_FFMPEG_RESOLVE(lib, name)                                                                        \
    api->name = reinterpret_cast<decltype(api->name)>(dlsym(handles[HOST_FFMPEG_LIB_##lib], #name));         \
    if (!api->name)                                                                                            \
        return give_up(std::string("FFmpeg function " #name " is missing from ") + sonames[HOST_FFMPEG_LIB_##lib]);
    HOST_FFMPEG_FUNCTIONS(HOST_FFMPEG_RESOLVE)
#undef HOST_FFMPEG_RESOLVE
    // The libraries stay loaded for the life of the process.
    return true;
}

const host_ffmpeg *host_ffmpeg_api() {
    std::call_once(load_once, [] { load_ok = host_ffmpeg_load_from(chosen_sonames, &loaded, &load_error); });
    return load_ok ? &loaded : nullptr;
}

const char *host_ffmpeg_error() {
    host_ffmpeg_api();
    return load_error.c_str();
}

// Only the pointer is kept, so the array must stay valid until the load has run.
void host_ffmpeg_use_sonames_for_test(const char *const sonames[HOST_FFMPEG_LIB_COUNT]) { chosen_sonames = sonames; }
