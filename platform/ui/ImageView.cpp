#include "platform/ui/ImageView.h"

namespace platform::ui {

void ImageView::setImage(Image image) {
  image_ = std::move(image);
  ++generation_;
}

void ImageView::describe(json::Object& out) const {
  View::describe(out);
  out.set("image", json::Value::string(image_.description()));
  if (!image_.file().empty()) out.set("imageFile", json::Value::string(image_.file().string()));
  out.set("contentMode", json::Value::string(std::string(contentModeName(contentMode_))));
}

std::string_view contentModeName(ContentMode mode) {
  switch (mode) {
    case ContentMode::ScaleToFill: return "scaleToFill";
    case ContentMode::ScaleAspectFill: return "scaleAspectFill";
    case ContentMode::Center: return "center";
    default: return "scaleAspectFit";
  }
}

ContentMode contentModeFromName(std::string_view name) {
  if (name == "scaleToFill") return ContentMode::ScaleToFill;
  if (name == "scaleAspectFill") return ContentMode::ScaleAspectFill;
  if (name == "center") return ContentMode::Center;
  return ContentMode::ScaleAspectFit;
}

}  // namespace platform::ui
