#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/Color.h"
#include "platform/web/ImageData.h"

namespace platform::ui {

// What an image view, a button or a tab item shows. A value: cheap to copy and compare.
// Drawings are packaged under resources/images: system symbols in symbols/<name>.svg,
// assets in <name>.svg (or .png, .jpg, .webp).
class Image {
 public:
  enum class Kind { None, SystemSymbol, Asset, Loaded };

  Image() = default;  // none
  // The packaged symbol of that name; none when no drawing of that name is packaged.
  static Image systemSymbol(std::string_view name);
  // The packaged asset of that name; none when it is missing.
  static Image asset(std::string_view name);
  // A packaged drawing in another folder of the resources (e.g. "ads"), as an asset; none
  // when missing.
  static Image packaged(std::string_view folder, std::string_view name);
  // An image delivered by the image loader; none for a null pointer.
  static Image loaded(std::shared_ptr<const web::ImageData> data);

  // The same image drawn in `color` (symbols take a tint; other kinds keep it for the record).
  Image withTint(std::optional<Color> color) const;

  Kind kind() const { return kind_; }
  bool isNone() const { return kind_ == Kind::None; }
  // Symbol or asset name; empty otherwise.
  const std::string& name() const { return name_; }
  const std::optional<Color>& tint() const { return tint_; }
  // Loaded bytes; null unless kind() is Loaded.
  const std::shared_ptr<const web::ImageData>& data() const { return data_; }
  // The packaged file of a symbol or asset; empty otherwise.
  const std::filesystem::path& file() const { return file_; }

  // "none", "symbol:link", "symbol:link@lightGray", "asset:home-icon", "loaded:<address>".
  std::string description() const;

  bool operator==(const Image& other) const;

 private:
  Kind kind_ = Kind::None;
  std::string name_;
  std::optional<Color> tint_;
  std::shared_ptr<const web::ImageData> data_;
  std::filesystem::path file_;
};

}  // namespace platform::ui
