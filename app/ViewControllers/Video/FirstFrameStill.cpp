/*
 * Builds the video still pipeline: an extractor that takes a file's first frame as PNG and fits it
 * within kStillMaxSide, and a converter that wraps PNG bytes in a loaded image addressed by a
 * base64 data address, encoded here with the standard base64 alphabet and padding.
 */
#include "app/ViewControllers/Video/FirstFrameStill.h"

#include <memory>

#include "platform/services/media/StillImage.h"
#include "platform/services/media/VideoFile.h"
#include "platform/web/ImageData.h"

namespace wrenfold {
namespace {

std::string base64(const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each started group of 3 bytes becomes 4 characters, so 5 bytes reserve (5+2)/3*4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t group = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += kAlphabet[(group >> 6) & 63];
    out += kAlphabet[group & 63];
  }
  // One leftover byte gives two characters and "==", two give three characters and "="; 5 bytes
  // give 4 characters from the loop, then 3 more and "=", 8 in all.
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace

FrameExtractor firstFrameExtractor() {
  return [](const std::string& file) -> std::optional<std::string> {
    auto png = platform::services::VideoFile::firstFramePng(file);
    // A file with no readable first frame yields no still instead of an empty PNG.
    if (!png) return std::nullopt;
    return platform::services::StillImage::fitPng(*png, kStillMaxSide);
  };
}

platform::ui::Image stillImage(const std::string& png) {
  auto data = std::make_shared<platform::web::ImageData>();
  data->address = "data:image/png;base64," + base64(png);
  data->mimeType = "image/png";
  data->bytes = png;
  return platform::ui::Image::loaded(std::move(data));
}

}  // namespace wrenfold
