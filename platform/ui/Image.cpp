/*
 * Builds Image values. Packaged symbols and assets are looked up by name under the resources
 * folder, trying .svg, .png, .jpg and .webp in that order; loaded images wrap the image loader's
 * data. A lookup that finds no file yields the none image. description and equality read only
 * kind, name, tint and data, never the file path.
 */
#include "platform/ui/Image.h"

#include <map>
#include <mutex>

#include "platform/runtime/Paths.h"

namespace platform::ui {
namespace {

// Rejects empty names, names starting with a dot, and any name with a slash, backslash or NUL, so
// a name is one entry inside its folder.
bool isPlainName(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Looks a drawing up once per name; names never reach outside their folder.
std::filesystem::path findPackaged(std::string_view folder, std::string_view name) {
  // A folder containing ".." is refused; any other folder text is used as given.
  if (!isPlainName(name) || folder.find("..") != std::string_view::npos) return {};
  static std::mutex mutex;
  // The cache also stores misses as an empty path, so each missing drawing is searched for only
  // once per process. The cache is never freed, and the mutex guards it across threads.
  static auto* found = new std::map<std::string, std::filesystem::path>();
  // The key joins folder and name, for example "images/symbols/link".
  const std::string key = std::string(folder) + "/" + std::string(name);
  std::lock_guard lock(mutex);
  if (auto hit = found->find(key); hit != found->end()) return hit->second;
  std::filesystem::path result;
  const std::filesystem::path base = appPaths().resources / folder;
  for (const char* extension : {".svg", ".png", ".jpg", ".webp"}) {
    // The error_code form of is_regular_file reports a failure as false instead of throwing.
    std::error_code error;
    const auto candidate = base / (std::string(name) + extension);
    if (std::filesystem::is_regular_file(candidate, error)) {
      result = candidate;
      break;
    }
  }
  found->emplace(key, result);
  return result;
}

}  // namespace

Image Image::systemSymbol(std::string_view name) {
  Image image;
  image.file_ = findPackaged("images/symbols", name);
  // A missing drawing returns a default Image, so no name or file path is kept in the none value.
  if (image.file_.empty()) return {};
  image.kind_ = Kind::SystemSymbol;
  image.name_ = name;
  return image;
}

Image Image::asset(std::string_view name) {
  Image image;
  return packaged("images", name);
}

Image Image::packaged(std::string_view folder, std::string_view name) {
  Image image;
  image.file_ = findPackaged(folder, name);
  if (image.file_.empty()) return {};
  image.kind_ = Kind::Asset;
  image.name_ = name;
  return image;
}

Image Image::loaded(std::shared_ptr<const web::ImageData> data) {
  Image image;
  // A null pointer leaves the kind as None, so an image from this factory has data whenever its
  // kind is Loaded.
  if (!data) return image;
  image.kind_ = Kind::Loaded;
  image.data_ = std::move(data);
  return image;
}

Image Image::withTint(std::optional<Color> color) const {
  Image copy = *this;
  // The none image never takes a tint, so it stays equal to a default Image.
  if (!isNone()) copy.tint_ = std::move(color);
  return copy;
}

std::string Image::description() const {
  std::string text;
  switch (kind_) {
    case Kind::None: return "none";
    case Kind::SystemSymbol: text = "symbol:"; text += name_; break;
    case Kind::Asset: text = "asset:"; text += name_; break;
    case Kind::Loaded: text = "loaded:"; text += data_->address; break;
  }
  // The tint uses the colour's description, so an unnamed tint shows as #RRGGBBAA.
  if (tint_) text.append("@").append(tint_->description());
  return text;
}

bool Image::operator==(const Image& other) const {
  // Loaded images compare by their data pointer, so two loads of identical bytes are not equal.
  return kind_ == other.kind_ && name_ == other.name_ && tint_ == other.tint_ && data_ == other.data_;
}

}  // namespace platform::ui
