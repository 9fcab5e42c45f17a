/*
 * A bar pinned to the bottom edge of the window that holds the screens' tab items. One
 * process-wide appearance color is the fallback background for each bar without its own. Taps go
 * to a handler set by the owning controller.
 */
#include "platform/ui/TabBar.h"

namespace platform::ui {
namespace {

std::optional<Color>& appearanceBackground() {
  // A function-local static: one value shared by all tab bars, empty until set.
  static std::optional<Color> color;
  return color;
}

}  // namespace

// y = window height - 83, so the bar's bottom meets the window's bottom.
TabBar::TabBar() : View(Rect{0, kWindowSize.height - kHeight, kWindowSize.width, kHeight}) {}

void TabBar::setAppearanceBackgroundColor(std::optional<Color> color) { appearanceBackground() = std::move(color); }

std::optional<Color> TabBar::appearanceBackgroundColor() { return appearanceBackground(); }

std::optional<Color> TabBar::effectiveBackgroundColor() const {
  return backgroundColor() ? backgroundColor() : appearanceBackground();
}

void TabBar::userTappedItem(size_t index) {
  // Out-of-range indexes and a bar without a handler are ignored.
  if (index >= items_.size() || !onItemTapped_) return;
  auto keepAlive = shared_from_this();
  // Runs a copy, so the handler can replace itself during the call without destroying the function
  // that is running.
  auto handler = onItemTapped_;
  handler(index);
}

std::span<const ViewProperty<TabBar>> TabBar::properties() {
  using Value = json::Value;
  static const ViewProperty<TabBar> table[] = {
      // The bar's own background, else the appearance's; in the place of the view's own.
      {"backgroundColor", nullptr,
       [](const TabBar& bar) -> std::optional<Value> {
         auto color = bar.effectiveBackgroundColor();
         // Omitted when neither color is set.
         if (!color) return std::nullopt;
         return describedvalue::color(*color);
       }},
      {"items", nullptr,
       [](const TabBar& bar) -> std::optional<Value> {
         json::Array items;
         for (size_t i = 0; i < bar.items_.size(); ++i) {
           const TabBarItem& item = *bar.items_[i];
           // Comparing the optional selected_ with i makes every item false when nothing is
           // selected.
           json::Object entry{{"title", Value::string(item.title)},
                              {"image", Value::string(item.image.description())},
                              {"tag", Value::integer(item.tag)},
                              {"imageInsets", describedvalue::insets(item.imageInsets)},
                              {"selected", Value::boolean(bar.selected_ == i)}};
           // imageFile appears only for images backed by a file.
           if (!item.image.file().empty()) entry.set("imageFile", Value::string(item.image.file().string()));
           items.push_back(Value::object(std::move(entry)));
         }
         return Value::array(std::move(items));
       }},
  };
  return table;
}

void TabBar::applyLayoutProperties(const json::Object& node) {
  View::applyLayoutProperties(node);
  readProperties(*this, properties(), node);
}

void TabBar::describe(json::Object& out) const {
  View::describe(out);
  describeProperties(*this, properties(), out);
}

}  // namespace platform::ui
