/*
 * Finds the user's videos folder as the desktop's user-dirs file names it, and lists the video
 * files directly inside it. userVideosFolder reads user-dirs.dirs and passes its text to
 * videosFolderFrom, which keeps the last XDG_VIDEOS_DIR line and resolves it, falling back to
 * home/Videos. videos() rescans the folder on every call, and find() matches a name against that
 * fresh listing.
 */
#include "platform/services/media/VideoLibrary.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

#include "platform/runtime/ReadFile.h"

namespace platform::services {
namespace {

namespace fs = std::filesystem;

fs::path homeFolder() {
  const char* home = std::getenv("HOME");
  // An unset or empty HOME falls back to the root folder.
  return home && *home ? fs::path(home) : fs::path("/");
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// The value of one `XDG_VIDEOS_DIR="…"` line, when the line is that assignment.
std::optional<std::string> videosAssignment(std::string_view line) {
  line = trimmed(line);
  constexpr std::string_view kKey = "XDG_VIDEOS_DIR=";
  if (!line.starts_with(kKey)) return std::nullopt;
  std::string_view value = line.substr(kKey.size());
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
  value = value.substr(1, value.size() - 2);
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // A backslash escapes the next character, so "My \"clips\"" becomes My "clips". A backslash at
    // the very end is kept as is.
    if (value[i] == '\\' && i + 1 < value.size()) ++i;  // the file's shell quoting
    out += value[i];
  }
  return out;
}

}  // namespace

VideoLibrary VideoLibrary::user() { return VideoLibrary(userVideosFolder()); }

fs::path VideoLibrary::videosFolderFrom(std::string_view userDirsText, const fs::path& home) {
  std::optional<std::string> named;
  size_t start = 0;
  // Using <= also reads the text after the last newline, even without a trailing newline. A later
  // XDG_VIDEOS_DIR line overrides an earlier one.
  while (start <= userDirsText.size()) {
    size_t end = userDirsText.find('\n', start);
    if (end == std::string_view::npos) end = userDirsText.size();
    if (auto value = videosAssignment(userDirsText.substr(start, end - start))) named = std::move(value);
    start = end + 1;
  }
  const fs::path fallback = home / "Videos";
  if (!named) return fallback;
  constexpr std::string_view kHome = "$HOME";
  // "$HOME/Movies" and "$HOME//Movies" both give home/Movies, while "$HOME", "$HOMEx" and "$HOME/"
  // fall back to home/Videos.
  if (named->starts_with(kHome)) {
    std::string_view rest = std::string_view(*named).substr(kHome.size());
    if (rest.empty()) return fallback;  // the home folder itself means the entry is switched off
    if (rest.front() != '/') return fallback;
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    return rest.empty() ? fallback : home / rest;
  }
  // A relative or empty value cannot be resolved, so home/Videos is used.
  return !named->empty() && named->front() == '/' ? fs::path(*named) : fallback;
}

fs::path VideoLibrary::userVideosFolder() {
  const fs::path home = homeFolder();
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored. A missing or unreadable file reads as empty text and so
  // yields home/Videos.
  const fs::path config = configHome && *configHome == '/' ? fs::path(configHome) : home / ".config";
  return videosFolderFrom(readFile(config / "user-dirs.dirs").valueOr(""), home);
}

bool VideoLibrary::hasVideoExtension(const fs::path& file) {
  static constexpr std::array<std::string_view, 13> kExtensions = {
      ".mp4", ".m4v", ".mov", ".webm", ".mkv", ".avi", ".ogv", ".3gp", ".mpg", ".mpeg", ".wmv", ".flv", ".ts"};
  std::string extension = file.extension().string();
  // Lowercasing makes "Clip.MOV" match ".mov". A file without an extension has an empty one and
  // never matches.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

std::vector<LibraryVideo> VideoLibrary::videos() const {
  struct Found {
    LibraryVideo video;
    fs::file_time_type modified;
  };
  std::vector<Found> found;
  std::error_code error;
  for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
    std::error_code entryError;
    // An error on one entry skips only that entry; an error while iterating ends the listing with
    // what was found so far.
    if (!it->is_regular_file(entryError) || !hasVideoExtension(it->path())) continue;
    const uintmax_t size = it->file_size(entryError);
    if (entryError) continue;
    const auto modified = it->last_write_time(entryError);
    if (entryError) continue;
    found.push_back({{it->path().filename().string(), it->path(), size}, modified});
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.modified != b.modified ? a.modified > b.modified : a.video.name < b.video.name;
  });
  std::vector<LibraryVideo> out;
  out.reserve(found.size());
  for (auto& entry : found) out.push_back(std::move(entry.video));
  return out;
}

std::optional<LibraryVideo> VideoLibrary::find(std::string_view name) const {
  for (auto& video : videos()) {
    // Only bare file names are listed, so a path or ".." never equals one.
    if (video.name == name) return std::move(video);
  }
  return std::nullopt;
}

}  // namespace platform::services
