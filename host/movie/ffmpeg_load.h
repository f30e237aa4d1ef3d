// FFmpeg's libraries loaded at the first movie that needs them, so that a
// process that plays no movie does not pay for loading them and the hundred
// or so libraries they pull in. The libraries are opened by the exact sonames
// of the headers this file was built against, and every function the player
// calls is reached through one table.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <string>

#define HOST_FFMPEG_FUNCTIONS(X)                                                                               \
    X(avutil, av_log_set_level)                                                                                \
    X(avutil, av_rescale_q)                                                                                    \
    X(avutil, av_rescale)                                                                                      \
    X(avutil, av_frame_alloc)                                                                                  \
    X(avutil, av_frame_clone)                                                                                  \
    X(avutil, av_frame_unref)                                                                                  \
    X(avutil, av_frame_free)                                                                                   \
    X(avcodec, avcodec_find_decoder)                                                                           \
    X(avcodec, avcodec_alloc_context3)                                                                         \
    X(avcodec, avcodec_parameters_to_context)                                                                  \
    X(avcodec, avcodec_open2)                                                                                  \
    X(avcodec, avcodec_free_context)                                                                           \
    X(avcodec, avcodec_send_packet)                                                                            \
    X(avcodec, avcodec_receive_frame)                                                                          \
    X(avcodec, avcodec_flush_buffers)                                                                          \
    X(avcodec, av_packet_alloc)                                                                                \
    X(avcodec, av_packet_unref)                                                                                \
    X(avcodec, av_packet_free)                                                                                 \
    X(avformat, avformat_open_input)                                                                           \
    X(avformat, avformat_find_stream_info)                                                                     \
    X(avformat, av_find_best_stream)                                                                           \
    X(avformat, av_read_frame)                                                                                 \
    X(avformat, av_seek_frame)                                                                                 \
    X(avformat, avformat_seek_file)                                                                            \
    X(avformat, avformat_close_input)                                                                          \
    X(swresample, swr_alloc_set_opts2)                                                                         \
    X(swresample, swr_init)                                                                                    \
    X(swresample, swr_free)                                                                                    \
    X(swresample, swr_get_out_samples)                                                                         \
    X(swresample, swr_convert)                                                                                 \
    X(swscale, sws_getCachedContext)                                                                           \
    X(swscale, sws_scale)                                                                                      \
    X(swscale, sws_freeContext)

struct host_ffmpeg {
#define HOST_FFMPEG_MEMBER(lib, name) decltype(&::name) name = nullptr;
    HOST_FFMPEG_FUNCTIONS(HOST_FFMPEG_MEMBER)
#undef HOST_FFMPEG_MEMBER
};

// The libraries, in the order they are opened (a library is opened after
// those it depends on).
enum host_ffmpeg_lib { HOST_FFMPEG_AVUTIL, HOST_FFMPEG_SWRESAMPLE, HOST_FFMPEG_SWSCALE, HOST_FFMPEG_AVCODEC,
                       HOST_FFMPEG_AVFORMAT, HOST_FFMPEG_LIB_COUNT };

// The sonames the headers were built against, e.g. "libavcodec.so.61".
const char *host_ffmpeg_soname(host_ffmpeg_lib lib);

// Opens the libraries under the given sonames and fills the table. False,
// with what is missing in *missing (a library and the loader's reason, or a
// function and its library), when a library or a function cannot be had;
// the libraries opened are then closed again.
bool host_ffmpeg_load_from(const char *const sonames[HOST_FFMPEG_LIB_COUNT], host_ffmpeg *api,
                           std::string *missing);

// The table, loaded once in the process (thread-safe); null when FFmpeg
// cannot be loaded, and then host_ffmpeg_error() says what is missing.
const host_ffmpeg *host_ffmpeg_api();
const char *host_ffmpeg_error();

// For tests: the sonames the first host_ffmpeg_api() call opens instead of
// the built-in ones (no effect once it has run).
void host_ffmpeg_use_sonames_for_test(const char *const sonames[HOST_FFMPEG_LIB_COUNT]);
