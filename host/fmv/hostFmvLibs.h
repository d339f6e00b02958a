// The FFmpeg libraries the movie kit decodes with, loaded when a movie first needs them. The
// program is not linked against them: FFmpeg and the hundred-odd libraries it pulls in cost
// a fifth of a second of start-up and some twenty megabytes of resident pages, for a few
// seconds of logo movie. A machine without them still runs the program; the first movie
// says, in one line, which library is missing.
//
// They are loaded while a movie is open and unloaded when the last one closes: the loader
// writes some four megabytes of their pages (relocations) that would otherwise stay the
// process's own for the rest of the run, while a scene needs none of it. Each load costs
// about a fifth of a second and loses what their own start-up code allocates (some twelve
// kilobytes), which a handful of movies a session can afford. The pages the loader only read
// are dropped as each library is loaded.
//
// The build needs FFmpeg's headers (QV27_HAVE_FFMPEG): the functions are declared by them,
// and the library names carry the major versions the headers were written for.
#pragma once

#ifndef QV27_HAVE_FFMPEG
#define QV27_HAVE_FFMPEG 0
#endif

#if QV27_HAVE_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// Each function the movie kit calls, with the library that exports it.
#define HOST_FMV_LIBS_FUNCTIONS(X)                                                                 \
    X(avutil, av_malloc)                                                                           \
    X(avutil, av_free)                                                                             \
    X(avutil, av_freep)                                                                            \
    X(avutil, av_frame_alloc)                                                                      \
    X(avutil, av_frame_free)                                                                       \
    X(avutil, av_frame_unref)                                                                      \
    X(avutil, av_log_set_level)                                                                    \
    X(avutil, av_channel_layout_default)                                                           \
    X(avutil, av_channel_layout_copy)                                                              \
    X(avutil, av_channel_layout_uninit)                                                            \
    X(avcodec, avcodec_find_decoder)                                                               \
    X(avcodec, avcodec_alloc_context3)                                                             \
    X(avcodec, avcodec_parameters_to_context)                                                      \
    X(avcodec, avcodec_open2)                                                                      \
    X(avcodec, avcodec_free_context)                                                               \
    X(avcodec, avcodec_send_packet)                                                                \
    X(avcodec, avcodec_receive_frame)                                                              \
    X(avcodec, avcodec_flush_buffers)                                                              \
    X(avcodec, av_packet_alloc)                                                                    \
    X(avcodec, av_packet_free)                                                                     \
    X(avcodec, av_packet_unref)                                                                    \
    X(avcodec, av_packet_clone)                                                                    \
    X(avformat, avio_alloc_context)                                                                \
    X(avformat, avio_context_free)                                                                 \
    X(avformat, avformat_alloc_context)                                                            \
    X(avformat, avformat_open_input)                                                               \
    X(avformat, avformat_find_stream_info)                                                         \
    X(avformat, av_find_best_stream)                                                               \
    X(avformat, av_read_frame)                                                                     \
    X(avformat, avformat_close_input)                                                              \
    X(swscale, sws_getCachedContext)                                                               \
    X(swscale, sws_scale)                                                                          \
    X(swscale, sws_freeContext)                                                                    \
    X(swresample, swr_alloc_set_opts2)                                                             \
    X(swresample, swr_init)                                                                        \
    X(swresample, swr_free)                                                                        \
    X(swresample, swr_get_out_samples)                                                             \
    X(swresample, swr_convert)

// The loaded functions, under their own names: `ffmpeg.avcodec_open2(...)`. Valid between a
// successful hostFmvLibsAcquire and its hostFmvLibsRelease.
struct hostFmvLibsApi {
#define HOST_FMV_LIBS_POINTER(lib, name) decltype(&::name) name = nullptr;
    HOST_FMV_LIBS_FUNCTIONS(HOST_FMV_LIBS_POINTER)
#undef HOST_FMV_LIBS_POINTER
};
extern hostFmvLibsApi ffmpeg;
#endif

// Takes a hold on the libraries, loading them first when they are not loaded yet; false (and
// one line on stderr naming what is missing, the first time) when they will not load.
bool hostFmvLibsAcquire();
// Lets go of a hold; the last hold let go unloads the libraries and gives back what the
// decoders freed (the next movie loads them again).
void hostFmvLibsRelease();
// Whether the libraries are loaded now, and how many holds are taken on them.
bool hostFmvLibsLoaded();
int hostFmvLibsHolds();
// Whether they were loaded at any time in this run (some of the libraries they pull in
// cannot be unloaded and keep their finalisers for the exit).
bool hostFmvLibsEverLoaded();
// Fault injection for tests: while set, the libraries act as if they were not installed
// (and the next failure to load is reported again).
void hostFmvLibsPretendMissing(bool missing);
