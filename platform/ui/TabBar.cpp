#include "platform/ui/TabBar.h"

namespace platform::ui {
namespace {

std::optional<Color>& appearanceBackground() {
  static std::optional<Color> color;
  return color;
}

json::Value insetsValue(const EdgeInsets& insets) {
  return json::Value::array({json::Value::number(insets.top), json::Value::number(insets.left),
                             json::Value::number(insets.bottom), json::Value::number(insets.right)});
}

}  // namespace

TabBar::TabBar() : View(Rect{0, kWindowSize.height - kHeight, kWindowSize.width, kHeight}) {}

void TabBar::setAppearanceBackgroundColor(std::optional<Color> color) { appearanceBackground() = std::move(color); }

std::optional<Color> TabBar::appearanceBackgroundColor() { return appearanceBackground(); }

std::optional<Color> TabBar::effectiveBackgroundColor() const {
  return backgroundColor() ? backgroundColor() : appearanceBackground();
}

void TabBar::userTappedItem(size_t index) {
  if (index >= items_.size() || !onItemTapped_) return;
  auto keepAlive = shared_from_this();
  auto handler = onItemTapped_;
  handler(index);
}

void TabBar::describe(json::Object& out) const {
  View::describe(out);
  if (auto color = effectiveBackgroundColor()) out.set("backgroundColor", json::Value::string(color->description()));
  json::Array items;
  for (size_t i = 0; i < items_.size(); ++i) {
    const TabBarItem& item = *items_[i];
    json::Object entry{{"title", json::Value::string(item.title)},
                       {"image", json::Value::string(item.image.description())},
                       {"tag", json::Value::integer(item.tag)},
                       {"imageInsets", insetsValue(item.imageInsets)},
                       {"selected", json::Value::boolean(selected_ == i)}};
    if (!item.image.file().empty()) entry.set("imageFile", json::Value::string(item.image.file().string()));
    items.push_back(json::Value::object(std::move(entry)));
  }
  out.set("items", json::Value::array(std::move(items)));
}

}  // namespace platform::ui
