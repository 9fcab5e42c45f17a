/*
 * Reads a video's duration and renders its first frame as a PNG. The duration comes from the MP4
 * header when that can be read, and otherwise from FFmpeg's demuxer. The frame path opens the
 * container, picks the best video stream, decodes that stream's packets until one picture comes
 * out, converts it to RGB24 at its own size and encodes it as PNG. Each FFmpeg object sits in a
 * unique_ptr with its matching free function, so every early return releases it. ff() may be used
 * only after a public entry has confirmed that the libraries loaded.
 */
#include "platform/services/media/VideoFile.h"

#include "platform/services/media/FfmpegLibraries.h"
#include "platform/services/media/Mp4Header.h"

#include <memory>

namespace platform::services {
namespace {

// The libraries, once the public entry below has made sure they are loaded.
const FfmpegLibraries& ff() { return *FfmpegLibraries::get(); }

struct FormatCloser {
  void operator()(AVFormatContext* context) const { ff().avformat_close_input(&context); }
};
struct CodecCloser {
  void operator()(AVCodecContext* context) const { ff().avcodec_free_context(&context); }
};
struct FrameFreer {
  void operator()(AVFrame* frame) const { ff().av_frame_free(&frame); }
};
struct PacketFreer {
  void operator()(AVPacket* packet) const { ff().av_packet_free(&packet); }
};
using Format = std::unique_ptr<AVFormatContext, FormatCloser>;
using Codec = std::unique_ptr<AVCodecContext, CodecCloser>;
using Frame = std::unique_ptr<AVFrame, FrameFreer>;
using Packet = std::unique_ptr<AVPacket, PacketFreer>;

Format openFile(const std::filesystem::path& file) {
  AVFormatContext* context = nullptr;
  if (ff().avformat_open_input(&context, file.c_str(), nullptr, nullptr) < 0) return nullptr;
  // From here on the context is owned, so a failed stream probe closes it. A failed open leaves
  // nothing to close, because avformat_open_input frees its context on failure.
  Format format(context);
  if (ff().avformat_find_stream_info(context, nullptr) < 0) return nullptr;
  return format;
}

Codec openDecoder(const AVStream* stream) {
  const AVCodec* decoder = ff().avcodec_find_decoder(stream->codecpar->codec_id);
  if (!decoder) return nullptr;
  Codec context(ff().avcodec_alloc_context3(decoder));
  if (!context || ff().avcodec_parameters_to_context(context.get(), stream->codecpar) < 0 ||
      ff().avcodec_open2(context.get(), decoder, nullptr) < 0) {
    return nullptr;
  }
  return context;
}

// Decodes frames from the start until the first complete picture.
Frame decodeFirstFrame(AVFormatContext* format, int streamIndex, AVCodecContext* decoder) {
  Packet packet(ff().av_packet_alloc());
  Frame frame(ff().av_frame_alloc());
  if (!packet || !frame) return nullptr;
  // Packets of other streams are only released. A decoder may need several packets before its
  // first frame, so a receive that fails just lets the loop read on.
  while (ff().av_read_frame(format, packet.get()) >= 0) {
    const bool ours = packet->stream_index == streamIndex;
    if (ours && ff().avcodec_send_packet(decoder, packet.get()) < 0) {
      ff().av_packet_unref(packet.get());
      return nullptr;
    }
    ff().av_packet_unref(packet.get());
    if (ours && ff().avcodec_receive_frame(decoder, frame.get()) == 0) return frame;
  }
  ff().avcodec_send_packet(decoder, nullptr);  // drain what the decoder still holds
  if (ff().avcodec_receive_frame(decoder, frame.get()) == 0) return frame;
  return nullptr;
}

std::optional<std::string> encodePng(const AVFrame* picture) {
  const AVCodec* encoder = ff().avcodec_find_encoder(AV_CODEC_ID_PNG);
  if (!encoder) return std::nullopt;
  Codec context(ff().avcodec_alloc_context3(encoder));
  if (!context) return std::nullopt;
  context->width = picture->width;
  context->height = picture->height;
  context->pix_fmt = AV_PIX_FMT_RGB24;
  context->time_base = AVRational{1, 25};
  if (ff().avcodec_open2(context.get(), encoder, nullptr) < 0) return std::nullopt;

  Frame rgb(ff().av_frame_alloc());
  if (!rgb) return std::nullopt;
  rgb->format = AV_PIX_FMT_RGB24;
  rgb->width = picture->width;
  rgb->height = picture->height;
  if (ff().av_frame_get_buffer(rgb.get(), 0) < 0) return std::nullopt;
  // Input and output sizes are the same, so the scaler only converts the decoded pixel format to
  // the RGB24 the encoder was opened with.
  SwsContext* scaler = ff().sws_getContext(picture->width, picture->height, static_cast<AVPixelFormat>(picture->format),
                                      picture->width, picture->height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr,
                                      nullptr, nullptr);
  if (!scaler) return std::nullopt;
  ff().sws_scale(scaler, picture->data, picture->linesize, 0, picture->height, rgb->data, rgb->linesize);
  ff().sws_freeContext(scaler);

  Packet packet(ff().av_packet_alloc());
  // The null frame flushes the encoder, so the one packet can be taken right away.
  if (!packet || ff().avcodec_send_frame(context.get(), rgb.get()) < 0 || ff().avcodec_send_frame(context.get(), nullptr) < 0 ||
      ff().avcodec_receive_packet(context.get(), packet.get()) < 0) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size));
}

}  // namespace

std::optional<double> VideoFile::duration(const std::filesystem::path& file) {
  // An MP4 names its duration in its header: reading it needs no decoder (nor FFmpeg's
  // libraries, which a launch would otherwise load only to time its video).
  if (auto seconds = mp4Duration(file)) return seconds;
  if (!FfmpegLibraries::get()) return std::nullopt;
  Format format = openFile(file);
  // A zero or negative container duration counts as unknown and gives none, even when the file has
  // video.
  if (!format || format->duration <= 0) return std::nullopt;
  // A file that has a duration but no video stream is not treated as a video.
  if (ff().av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) < 0) return std::nullopt;
  // The demuxer's duration is in AV_TIME_BASE units (microseconds): 12,500,000 gives 12.5 seconds.
  return static_cast<double>(format->duration) / AV_TIME_BASE;
}

std::optional<std::string> VideoFile::firstFramePng(const std::filesystem::path& file) {
  if (!FfmpegLibraries::get()) return std::nullopt;
  Format format = openFile(file);
  if (!format) return std::nullopt;
  const int streamIndex = ff().av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  // A negative result means there is no usable video stream. A non-negative one is an index into
  // format->streams.
  if (streamIndex < 0) return std::nullopt;
  Codec decoder = openDecoder(format->streams[streamIndex]);
  if (!decoder) return std::nullopt;
  Frame picture = decodeFirstFrame(format.get(), streamIndex, decoder.get());
  // A frame without a size cannot be encoded.
  if (!picture || picture->width <= 0 || picture->height <= 0) return std::nullopt;
  return encodePng(picture.get());
}

}  // namespace platform::services
