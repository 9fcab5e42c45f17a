#pragma once

#include <filesystem>
#include <optional>

namespace platform::services {

// The duration in seconds an MP4 (ISO base media) file's header gives (moov/mvhd), when the
// file is one and holds a video track; none otherwise (another container, no video, a
// header that does not add up). Reads only box headers and the two small boxes it needs.
// Blocking; any thread.
std::optional<double> mp4Duration(const std::filesystem::path& file);

}  // namespace platform::services
