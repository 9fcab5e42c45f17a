#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/ui/Image.h"

namespace wrenfold {

// Makes the PNG still of a video file's first frame; none when the file gives no picture.
// Blocking: runs on a background queue.
using FrameExtractor = std::function<std::optional<std::string>(const std::string& file)>;

// The longest side, in pixels, of the stills shown on the play button (twice its 300 points).
inline constexpr int kStillMaxSide = 600;

// The frame at time 0 as stored in the file (the track's rotation is not applied), scaled
// down to kStillMaxSide. Thread-safe.
FrameExtractor firstFrameExtractor();

// `png` as an image for a view: a loaded image whose address is a "data:" address holding the
// bytes, so it needs no file and the shell can serve it like any loaded image. Any thread.
platform::ui::Image stillImage(const std::string& png);

}  // namespace wrenfold
