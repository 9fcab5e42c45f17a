#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::services {

// One video of the library.
struct LibraryVideo {
  std::string name;             // the file's name in the library folder
  std::filesystem::path path;   // where it is
  uintmax_t size = 0;           // bytes
};

// The photo library's videos, as the desktop keeps them: the video files directly inside the
// user's videos folder (XDG_VIDEOS_DIR). Reads the folder on every call; blocking, any thread.
class VideoLibrary {
 public:
  explicit VideoLibrary(std::filesystem::path folder) : folder_(std::move(folder)) {}
  // Over the user's videos folder (userVideosFolder()).
  static VideoLibrary user();

  const std::filesystem::path& folder() const { return folder_; }

  // The regular files of the folder (not of its subfolders) whose extension names a video
  // format, newest first, then by name. Empty when the folder is missing or unreadable.
  std::vector<LibraryVideo> videos() const;
  // The listed video called exactly `name`; none for any other name (a path, "..", a file
  // that is not a listed video). The only way from a picker's answer to a file.
  std::optional<LibraryVideo> find(std::string_view name) const;

  // XDG_VIDEOS_DIR from $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config), else ~/Videos.
  static std::filesystem::path userVideosFolder();
  // The videos folder that a user-dirs.dirs text names ("$HOME/…" or an absolute path), or
  // `home`/Videos when it names none or an unusable one.
  static std::filesystem::path videosFolderFrom(std::string_view userDirsText, const std::filesystem::path& home);
  // Whether the file name's extension (any case) is one of the usual video formats.
  static bool hasVideoExtension(const std::filesystem::path& file);

 private:
  std::filesystem::path folder_;
};

}  // namespace platform::services
