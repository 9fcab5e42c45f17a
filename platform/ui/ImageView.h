#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace platform::ui {

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center };

// Shows one Image. Every change of image counts up imageGeneration(), so asynchronous work
// that started for an older image can tell it has been overtaken.
class ImageView : public View {
 public:
  using View::View;
  std::string_view kind() const override { return "image"; }

  const Image& image() const { return image_; }
  void setImage(Image image);
  uint64_t imageGeneration() const { return generation_; }
  ContentMode contentMode() const { return contentMode_; }
  void setContentMode(ContentMode mode) { contentMode_ = mode; }

  void applyLayoutProperties(const json::Object& node) override;
  void describe(json::Object& out) const override;

 private:
  static std::span<const ViewProperty<ImageView>> properties();

  Image image_;
  uint64_t generation_ = 0;
  ContentMode contentMode_ = ContentMode::ScaleAspectFit;
};

std::string_view contentModeName(ContentMode mode);
ContentMode contentModeFromName(std::string_view name);

}  // namespace platform::ui
