#pragma once

#include <string>

namespace platform::web {

// One downloaded image as the image loader delivers it: where it came from, its media type
// and its undecoded bytes. Shared read-only between the loader's cache and the views.
struct ImageData {
  std::string address, mimeType, bytes;
};

}  // namespace platform::web
