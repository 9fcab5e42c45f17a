/*
 * Shrinks a PNG to fit a square bound with FFmpeg. The bytes are decoded into a frame, an
 * area-averaging scaler writes an RGB24 frame of the reduced size, and a PNG encoder turns that
 * frame back into bytes. Every FFmpeg object is held by Owned, whose deleter picks the matching
 * free function by pointer type, so each early return releases whatever was made so far. The
 * libraries are reached through ff(), which is valid only after fitPng has checked that they
 * loaded.
 */
#include "platform/services/media/StillImage.h"

#include "platform/services/media/FfmpegLibraries.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace platform::services {
namespace {

// The libraries, once the public entry below has made sure they are loaded.
const FfmpegLibraries& ff() { return *FfmpegLibraries::get(); }

struct ContextFree {
  void operator()(AVCodecContext* context) const { ff().avcodec_free_context(&context); }
  void operator()(AVFrame* frame) const { ff().av_frame_free(&frame); }
  void operator()(AVPacket* packet) const { ff().av_packet_free(&packet); }
  void operator()(SwsContext* scaler) const { ff().sws_freeContext(scaler); }
};
template <typename T>
using Owned = std::unique_ptr<T, ContextFree>;

// One picture through a PNG codec context: decoding sends a packet and takes a frame back,
// encoding the other way round.
Owned<AVCodecContext> pngCodec(bool encoder, int width = 0, int height = 0) {
  const AVCodec* codec = encoder ? ff().avcodec_find_encoder(AV_CODEC_ID_PNG) : ff().avcodec_find_decoder(AV_CODEC_ID_PNG);
  if (!codec) return nullptr;
  Owned<AVCodecContext> context(ff().avcodec_alloc_context3(codec));
  if (!context) return nullptr;
  if (encoder) {
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_RGB24;
    // An encoder cannot be opened without a time base; a single picture needs no real timing.
    context->time_base = AVRational{1, 1};
  }
  if (ff().avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
  return context;
}

Owned<AVFrame> decodePng(std::string_view png) {
  auto decoder = pngCodec(false);
  Owned<AVPacket> packet(ff().av_packet_alloc());
  Owned<AVFrame> picture(ff().av_frame_alloc());
  // av_new_packet takes the length as an int, hence the upper bound; an empty input cannot be a
  // PNG.
  if (!decoder || !packet || !picture || png.empty() || png.size() > INT32_MAX) return nullptr;
  // The decoder reads the packet's bytes only; a copy with the padding it wants keeps it
  // inside the buffer.
  if (ff().av_new_packet(packet.get(), static_cast<int>(png.size())) < 0) return nullptr;
  std::copy(png.begin(), png.end(), reinterpret_cast<char*>(packet->data));
  if (ff().avcodec_send_packet(decoder.get(), packet.get()) < 0) return nullptr;
  if (ff().avcodec_receive_frame(decoder.get(), picture.get()) < 0) return nullptr;
  if (picture->width <= 0 || picture->height <= 0) return nullptr;
  return picture;
}

}  // namespace

std::optional<std::string> StillImage::fitPng(std::string_view png, int maxSide) {
  if (maxSide <= 0 || !FfmpegLibraries::get()) return std::nullopt;
  auto picture = decodePng(png);
  if (!picture) return std::nullopt;
  const int longest = std::max(picture->width, picture->height);
  // Already small enough: the original bytes come back untouched, so any transparency is kept.
  if (longest <= maxSide) return std::string(png);
  const double scale = static_cast<double>(maxSide) / longest;
  const int width = std::max(1, static_cast<int>(std::lround(picture->width * scale)));
  // Example: 1000×500 with maxSide 200 gives a scale of 0.2 and 200×100. For 3000×2 with maxSide
  // 100, the height rounds 0.067 down to 0 and is raised to 1.
  const int height = std::max(1, static_cast<int>(std::lround(picture->height * scale)));

  Owned<AVFrame> scaled(ff().av_frame_alloc());
  if (!scaled) return std::nullopt;
  scaled->format = AV_PIX_FMT_RGB24;
  scaled->width = width;
  scaled->height = height;
  if (ff().av_frame_get_buffer(scaled.get(), 0) < 0) return std::nullopt;
  Owned<SwsContext> scaler(ff().sws_getContext(picture->width, picture->height, static_cast<AVPixelFormat>(picture->format),
                                          width, height, AV_PIX_FMT_RGB24, SWS_AREA, nullptr, nullptr, nullptr));
  if (!scaler) return std::nullopt;
  ff().sws_scale(scaler.get(), picture->data, picture->linesize, 0, picture->height, scaled->data, scaled->linesize);

  auto encoder = pngCodec(true, width, height);
  Owned<AVPacket> packet(ff().av_packet_alloc());
  // Sending a null frame after the picture flushes the encoder, so the single receive_packet
  // yields the finished PNG.
  if (!encoder || !packet || ff().avcodec_send_frame(encoder.get(), scaled.get()) < 0 ||
      ff().avcodec_send_frame(encoder.get(), nullptr) < 0 || ff().avcodec_receive_packet(encoder.get(), packet.get()) < 0) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size));
}

}  // namespace platform::services
