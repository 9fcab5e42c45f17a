#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"

namespace platform::ui {

// The bar of tab items at the bottom of a tab bar controller, 83 points high (49 of items
// over the home area). The items are the screens' own TabBarItem objects.
class TabBar : public View {
 public:
  static constexpr double kHeight = 83;

  TabBar();
  std::string_view kind() const override { return "tabBar"; }

  const std::vector<std::shared_ptr<TabBarItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<TabBarItem>> items) { items_ = std::move(items); }
  std::optional<size_t> selectedIndex() const { return selected_; }
  void setSelectedIndex(std::optional<size_t> index) { selected_ = index; }

  // The background every tab bar takes unless given its own (backgroundColor()).
  static void setAppearanceBackgroundColor(std::optional<Color> color);
  static std::optional<Color> appearanceBackgroundColor();
  std::optional<Color> effectiveBackgroundColor() const;

  // User event: the user tapped the item at `index` (ignored when out of range).
  void userTappedItem(size_t index);
  // Set by the owning controller; receives the tapped index.
  void setOnItemTapped(std::function<void(size_t)> handler) { onItemTapped_ = std::move(handler); }

  void applyLayoutProperties(const json::Object& node) override;
  void describe(json::Object& out) const override;

 private:
  static std::span<const ViewProperty<TabBar>> properties();

  std::vector<std::shared_ptr<TabBarItem>> items_;
  std::optional<size_t> selected_;
  std::function<void(size_t)> onItemTapped_;
};

}  // namespace platform::ui
