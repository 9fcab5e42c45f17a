#pragma once

#include <optional>

#include "platform/ui/Control.h"

namespace platform::ui {

// An on/off switch. A tap on an enabled switch flips it and sends ValueChanged.
class Switch : public Control {
 public:
  using Control::Control;
  std::string_view kind() const override { return "switch"; }

  bool isOn() const { return on_; }
  // Programmatic change: sends no actions.
  void setOn(bool on) { on_ = on; }
  const std::optional<Color>& onTintColor() const { return onTint_; }
  void setOnTintColor(std::optional<Color> color) { onTint_ = std::move(color); }

  bool handleTap() override;
  Size intrinsicContentSize() const override { return {51, 31}; }
  void applyLayoutProperties(const json::Object& node) override;
  void describe(json::Object& out) const override;

 private:
  static std::span<const ViewProperty<Switch>> properties();

  bool on_ = false;
  std::optional<Color> onTint_;
};

}  // namespace platform::ui
