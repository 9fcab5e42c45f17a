#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web/ImageData.h"

namespace shell {

// One thing the shell serves under "files/<n>": bytes it holds, or a file it streams.
struct ServedFile {
  std::string mimeType;
  // Exactly one of these is set.
  std::shared_ptr<const std::string> bytes;
  std::filesystem::path path;
  uintmax_t size = 0;
  // The name a download gets (the file's own name); empty for images.
  std::string downloadName;
};

// The files and images the shell has chosen to serve, each under an opaque number. The tree
// document registers what the window shows (packaged drawings, cached images, shared files,
// videos); a request can only name a number, so no part of a request ever becomes a path.
// Thread-safe: registered on the main thread, read on the server's threads.
class ServedFiles {
 public:
  // How an image of the image cache is found by its address.
  using ImageLookup = std::function<std::shared_ptr<const platform::web::ImageData>(const std::string& address)>;

  // `lookup` defaults to the shared image loader's caches.
  explicit ServedFiles(ImageLookup lookup = {});

  // The relative address ("files/<n>") that serves the file at `path`; the same path always
  // gets the same address. The file is read when requested, not now.
  std::string addressForFile(const std::filesystem::path& path);
  // The relative address that serves the cached image loaded from `address`. Whether it is
  // still cached is known only when requested.
  std::string addressForCachedImage(const std::string& address);

  // What "files/<n>" serves; none for an unknown number, a file that is gone or not a regular
  // file, or an image no longer cached (or not an image type).
  std::optional<ServedFile> find(std::string_view number) const;

  // The media type the shell gives a file by its extension; application/octet-stream for
  // anything it does not know.
  static std::string mimeTypeFor(const std::filesystem::path& path);

 private:
  struct Entry {
    bool isImage = false;
    std::string source;  // a path or an image address
  };
  std::string addressFor(bool isImage, const std::string& source);

  ImageLookup lookup_;
  mutable std::mutex mutex_;
  std::map<std::pair<bool, std::string>, size_t> numbers_;
  std::vector<Entry> entries_;
};

}  // namespace shell
