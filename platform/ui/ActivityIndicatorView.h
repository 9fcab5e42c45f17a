#pragma once

#include <optional>

#include "platform/ui/View.h"

namespace platform::ui {

// A busy indicator. With hidesWhenStopped (the default) starting shows it and stopping
// hides it; setHidden still works on its own.
class ActivityIndicatorView : public View {
 public:
  using View::View;
  std::string_view kind() const override { return "activityIndicator"; }

  bool isAnimating() const { return animating_; }
  void startAnimating();
  void stopAnimating();
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool hides) { hidesWhenStopped_ = hides; }
  const std::optional<Color>& color() const { return color_; }
  void setColor(std::optional<Color> color) { color_ = std::move(color); }

  Size intrinsicContentSize() const override { return {37, 37}; }
  void applyLayoutProperties(const json::Object& node) override;
  void describe(json::Object& out) const override;

 private:
  static std::span<const ViewProperty<ActivityIndicatorView>> properties();

  bool animating_ = false;
  bool hidesWhenStopped_ = true;
  std::optional<Color> color_;
};

}  // namespace platform::ui
