#include "platform/ui/LayoutProperties.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

namespace platform::ui {
namespace layoutvalue {

std::optional<Color> color(const json::Value& value) {
  const std::string* text = value.asString();
  if (!text) return std::nullopt;
  if (auto hex = Color::fromHex(*text)) return hex;
  for (const Color& standard : {Color::white(), Color::black(), Color::clear(), Color::gray(), Color::lightGray(),
                                Color::systemBlue()}) {
    if (standard.name == *text) return standard;
  }
  return Color::named(*text);
}

std::optional<Font> font(const json::Value& value) {
  const json::Array* parts = value.asArray();
  if (!parts || parts->size() != 2 || !(*parts)[0].asString()) return std::nullopt;
  auto size = (*parts)[1].exactDouble();
  if (!size || *size <= 0) return std::nullopt;
  return Font{*(*parts)[0].asString(), *size};
}

std::optional<Image> image(const json::Value& value) {
  const std::string* text = value.asString();
  if (!text) return std::nullopt;
  if (text->rfind("symbol:", 0) == 0) return Image::systemSymbol(text->substr(7));
  if (text->rfind("asset:", 0) == 0) return Image::asset(text->substr(6));
  if (text->empty() || *text == "none") return Image();
  return std::nullopt;
}

namespace {
std::optional<std::vector<double>> numbers(const json::Value& value, size_t count) {
  const json::Array* parts = value.asArray();
  if (!parts || parts->size() != count) return std::nullopt;
  std::vector<double> result;
  for (const auto& part : *parts) {
    auto number = part.exactDouble();
    if (!number) return std::nullopt;
    result.push_back(*number);
  }
  return result;
}
}  // namespace

std::optional<Rect> rect(const json::Value& value) {
  auto n = numbers(value, 4);
  if (!n) return std::nullopt;
  return Rect{(*n)[0], (*n)[1], (*n)[2], (*n)[3]};
}

std::optional<EdgeInsets> insets(const json::Value& value) {
  auto n = numbers(value, 4);
  if (!n) return std::nullopt;
  return EdgeInsets{(*n)[0], (*n)[1], (*n)[2], (*n)[3]};
}

std::optional<Size> size(const json::Value& value) {
  auto n = numbers(value, 2);
  if (!n) return std::nullopt;
  return Size{(*n)[0], (*n)[1]};
}

}  // namespace layoutvalue

namespace {

const json::Value* member(const json::Object& node, std::string_view key) { return node.find(key); }

std::optional<std::string> text(const json::Object& node, std::string_view key) {
  const std::string* value = node.findString(key);
  if (!value) return std::nullopt;
  return *value;
}

std::optional<double> number(const json::Object& node, std::string_view key) {
  const json::Value* value = member(node, key);
  return value ? value->exactDouble() : std::nullopt;
}

std::optional<bool> flag(const json::Object& node, std::string_view key) {
  const json::Value* value = member(node, key);
  return value ? value->asBool() : std::nullopt;
}

template <typename T, typename Read>
void with(const json::Object& node, std::string_view key, Read read, const std::function<void(T)>& apply) {
  if (const json::Value* value = member(node, key)) {
    if (auto parsed = read(*value)) apply(*parsed);
  }
}

unsigned cornersFrom(const json::Value& value) {
  unsigned corners = 0;
  const json::Array* names = value.asArray();
  if (!names) return View::kAllCorners;
  for (const auto& name : *names) {
    const std::string* n = name.asString();
    if (!n) continue;
    if (*n == "topLeft") corners |= View::kTopLeft;
    if (*n == "topRight") corners |= View::kTopRight;
    if (*n == "bottomLeft") corners |= View::kBottomLeft;
    if (*n == "bottomRight") corners |= View::kBottomRight;
  }
  return corners;
}

void applyViewProperties(View& view, const json::Object& node) {
  using namespace layoutvalue;
  with<Rect>(node, "frame", rect, [&](Rect r) { view.setFrame(r); });
  if (auto hidden = flag(node, "hidden")) view.setHidden(*hidden);
  if (auto alpha = number(node, "alpha")) view.setAlpha(*alpha);
  if (auto tag = number(node, "tag")) view.setTag(static_cast<int>(*tag));
  with<Color>(node, "backgroundColor", color, [&](Color c) { view.setBackgroundColor(c); });
  with<Color>(node, "tintColor", color, [&](Color c) { view.setTintColor(c); });
  if (auto radius = number(node, "cornerRadius")) view.setCornerRadius(*radius);
  if (const json::Value* corners = member(node, "roundedCorners")) view.setRoundedCorners(cornersFrom(*corners));
  if (auto clips = flag(node, "clipsToBounds")) view.setClipsToBounds(*clips);
  if (auto width = number(node, "borderWidth")) view.setBorderWidth(*width);
  with<Color>(node, "borderColor", color, [&](Color c) { view.setBorderColor(c); });
  if (auto interaction = flag(node, "userInteractionEnabled")) view.setUserInteractionEnabled(*interaction);
}

void applyTextProperties(View& view, const json::Object& node) {
  using namespace layoutvalue;
  if (auto* label = dynamic_cast<Label*>(&view)) {
    if (auto t = text(node, "text")) label->setText(*t);
    with<Font>(node, "font", font, [&](Font f) { label->setFont(f); });
    with<Color>(node, "textColor", color, [&](Color c) { label->setTextColor(c); });
    if (auto align = text(node, "textAlignment")) label->setTextAlignment(alignmentFromName(*align));
    if (auto lines = number(node, "numberOfLines")) label->setNumberOfLines(static_cast<int>(*lines));
  }
  if (auto* field = dynamic_cast<TextField*>(&view)) {
    if (auto t = text(node, "text")) field->setText(*t);
    if (auto t = text(node, "placeholder")) field->setPlaceholder(*t);
    with<Font>(node, "font", font, [&](Font f) { field->setFont(f); });
    with<Color>(node, "textColor", color, [&](Color c) { field->setTextColor(c); });
  }
  if (auto* textView = dynamic_cast<TextView*>(&view)) {
    if (auto t = text(node, "text")) textView->setText(*t);
    with<Font>(node, "font", font, [&](Font f) { textView->setFont(f); });
    with<Color>(node, "textColor", color, [&](Color c) { textView->setTextColor(c); });
    if (auto editable = flag(node, "editable")) textView->setEditable(*editable);
  }
}

void applyControlProperties(View& view, const json::Object& node) {
  using namespace layoutvalue;
  if (auto* control = dynamic_cast<Control*>(&view)) {
    if (auto enabled = flag(node, "enabled")) control->setEnabled(*enabled);
  }
  if (auto* button = dynamic_cast<Button*>(&view)) {
    if (auto t = text(node, "title")) button->setTitle(*t);
    with<Color>(node, "titleColor", color, [&](Color c) { button->setTitleColor(c); });
    with<Font>(node, "font", font, [&](Font f) { button->setTitleFont(f); });
    with<Image>(node, "image", image, [&](Image i) { button->setImage(i); });
    with<Image>(node, "backgroundImage", image, [&](Image i) { button->setBackgroundImage(i); });
  }
  if (auto* imageView = dynamic_cast<ImageView*>(&view)) {
    with<Image>(node, "image", image, [&](Image i) {
      std::optional<Color> tint;
      if (const json::Value* t = member(node, "imageTint")) tint = color(*t);
      imageView->setImage(i.withTint(tint));
    });
    if (auto mode = text(node, "contentMode")) imageView->setContentMode(contentModeFromName(*mode));
  }
  if (auto* toggle = dynamic_cast<Switch*>(&view)) {
    if (auto on = flag(node, "on")) toggle->setOn(*on);
    with<Color>(node, "onTintColor", color, [&](Color c) { toggle->setOnTintColor(c); });
  }
  if (auto* indicator = dynamic_cast<ActivityIndicatorView*>(&view)) {
    if (auto hides = flag(node, "hidesWhenStopped")) indicator->setHidesWhenStopped(*hides);
    with<Color>(node, "color", color, [&](Color c) { indicator->setColor(c); });
    if (auto animating = flag(node, "animating")) *animating ? indicator->startAnimating() : indicator->stopAnimating();
  }
}

void applyListProperties(View& view, const json::Object& node) {
  using namespace layoutvalue;
  if (auto* table = dynamic_cast<TableView*>(&view)) {
    if (const json::Value* height = member(node, "rowHeight")) {
      if (auto fixed = height->exactDouble()) table->setRowHeight(*fixed);
      if (height->asString() && *height->asString() == "automatic") table->setRowHeight(TableView::kAutomaticDimension);
    }
    if (auto allows = flag(node, "allowsSelection")) table->setAllowsSelection(*allows);
  }
  if (auto* collection = dynamic_cast<CollectionView*>(&view)) {
    auto& layout = collection->flowLayout();
    with<Size>(node, "itemSize", size, [&](Size s) { layout.itemSize = s; });
    if (auto spacing = number(node, "minimumInteritemSpacing")) layout.minimumInteritemSpacing = *spacing;
    if (auto spacing = number(node, "minimumLineSpacing")) layout.minimumLineSpacing = *spacing;
    with<EdgeInsets>(node, "sectionInset", insets, [&](EdgeInsets i) { layout.sectionInset = i; });
    collection->invalidateLayout();
  }
  if (auto* cell = dynamic_cast<TableViewCell*>(&view)) {
    if (auto style = text(node, "selectionStyle")) cell->setShowsSelection(*style != "none");
  }
}

}  // namespace

void applyLayoutProperties(View& view, const json::Object& node) {
  applyViewProperties(view, node);
  applyTextProperties(view, node);
  applyControlProperties(view, node);
  applyListProperties(view, node);
}

}  // namespace platform::ui
