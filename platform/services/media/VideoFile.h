#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform::services {

// Facts read from a video file with FFmpeg's libraries. Thread-safe; blocking: call off the
// main thread for files of any size.
class VideoFile {
 public:
  // The container's duration in seconds; none when the file is not a readable video.
  static std::optional<double> duration(const std::filesystem::path& file);
  // The first frame (at time 0, as stored: the track's rotation is not applied) encoded as
  // PNG bytes; none when the file has no decodable video stream.
  static std::optional<std::string> firstFramePng(const std::filesystem::path& file);
};

}  // namespace platform::services
