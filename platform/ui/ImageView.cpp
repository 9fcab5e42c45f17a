/*
 * Maps an image view's layout-file keys onto its setters, and its state back into described
 * values, through one static property table that applyLayoutProperties and describe share after
 * the base View has handled its own keys. Every setImage call moves the generation counter on, and
 * contentMode names convert both ways.
 */
#include "platform/ui/ImageView.h"

#include "platform/ui/EnumNames.h"
#include "platform/ui/LayoutProperties.h"

namespace platform::ui {

void ImageView::setImage(Image image) {
  image_ = std::move(image);
  // Counts up even when the new image equals the old one, so any pending work for the previous
  // image reads as overtaken.
  ++generation_;
}

std::span<const ViewProperty<ImageView>> ImageView::properties() {
  using Value = json::Value;
  using Node = json::Object;
  static const ViewProperty<ImageView> table[] = {
      // Drawn in the colour of the node's "imageTint" when it has one.
      {"image",
       [](ImageView& i, const Value& value, const Node& node) {
         auto image = layoutvalue::image(value);
         // An image value that does not parse leaves the current image and the generation counter
         // as they were.
         if (!image) return;
         std::optional<Color> tint;
         // The tint is read from the same node, so "imageTint" only has an effect on a node that
         // also sets "image".
         if (const Value* tintValue = node.find("imageTint")) tint = layoutvalue::color(*tintValue);
         i.setImage(image->withTint(tint));
       },
       [](const ImageView& i) -> std::optional<Value> { return Value::string(i.image_.description()); }},
      {"imageFile", nullptr,
       [](const ImageView& i) -> std::optional<Value> {
         if (i.image_.file().empty()) return std::nullopt;
         return Value::string(i.image_.file().string());
       }},
      // A name it does not know reads as scaleAspectFit.
      {"contentMode",
       [](ImageView& i, const Value& value, const Node&) {
         if (const std::string* name = value.asString()) i.setContentMode(contentModeFromName(*name));
       },
       [](const ImageView& i) -> std::optional<Value> { return Value::string(std::string(contentModeName(i.contentMode_))); }},
  };
  return table;
}

void ImageView::applyLayoutProperties(const json::Object& node) {
  View::applyLayoutProperties(node);
  readProperties(*this, properties(), node);
}

void ImageView::describe(json::Object& out) const {
  View::describe(out);
  describeProperties(*this, properties(), out);
}

std::string_view contentModeName(ContentMode mode) {
  switch (mode) {
    case ContentMode::ScaleToFill: return "scaleToFill";
    case ContentMode::ScaleAspectFit: return "scaleAspectFit";
    case ContentMode::ScaleAspectFill: return "scaleAspectFill";
    case ContentMode::Center: return "center";
  }
  // Reached only for a value outside the four enumerators.
  return {};
}

ContentMode contentModeFromName(std::string_view name) {
  return enumNamed(contentModeName, name).value_or(ContentMode::ScaleAspectFit);
}

}  // namespace platform::ui
