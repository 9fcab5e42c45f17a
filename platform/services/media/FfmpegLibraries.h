#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace platform::services {

// The functions of FFmpeg's libraries this program calls.
#define WRENFOLD_FFMPEG_FUNCTIONS(X)                                                                       \
  X(av_find_best_stream) X(av_frame_alloc) X(av_frame_free) X(av_frame_get_buffer) X(av_log_set_level)      \
  X(av_new_packet) X(av_packet_alloc) X(av_packet_free) X(av_packet_unref) X(av_read_frame)                 \
  X(avcodec_alloc_context3) X(avcodec_find_decoder) X(avcodec_find_encoder) X(avcodec_free_context)         \
  X(avcodec_open2) X(avcodec_parameters_to_context) X(avcodec_receive_frame) X(avcodec_receive_packet)      \
  X(avcodec_send_frame) X(avcodec_send_packet) X(avformat_close_input) X(avformat_find_stream_info)         \
  X(avformat_open_input) X(sws_getContext) X(sws_freeContext) X(sws_scale)

// FFmpeg's libraries, loaded the first time a video or picture is decoded rather than with
// the program: they and the hundred-odd libraries they bring take most of a start's time and
// a third of its memory, and most runs decode nothing. Their messages are silenced (a file
// that is not a video is an ordinary outcome here). Thread-safe.
struct FfmpegLibraries {
#define WRENFOLD_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
  WRENFOLD_FFMPEG_FUNCTIONS(WRENFOLD_FFMPEG_POINTER)
#undef WRENFOLD_FFMPEG_POINTER

  // The libraries, loaded on the first call (once, whatever the thread); null when they cannot
  // be loaded or lack a function, with a debug line (then nothing is decoded). Never unloaded.
  static const FfmpegLibraries* get();
};

}  // namespace platform::services
