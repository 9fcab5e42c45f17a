#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

namespace platform::ui {

enum class ControlState { Normal, Highlighted, Disabled, Selected };

// A tappable control with a title, an image and a background image per state. A state
// without its own value shows the normal state's. A tap on an enabled button runs its
// primary actions.
class Button : public Control {
 public:
  using Control::Control;
  std::string_view kind() const override { return "button"; }

  void setTitle(std::optional<std::string> title, ControlState state = ControlState::Normal);
  std::optional<std::string> title(ControlState state = ControlState::Normal) const;
  void setTitleColor(std::optional<Color> color, ControlState state = ControlState::Normal);
  std::optional<Color> titleColor(ControlState state = ControlState::Normal) const;
  void setImage(Image image, ControlState state = ControlState::Normal);
  Image image(ControlState state = ControlState::Normal) const;
  void setBackgroundImage(Image image, ControlState state = ControlState::Normal);
  Image backgroundImage(ControlState state = ControlState::Normal) const;
  const Font& titleFont() const { return font_; }
  void setTitleFont(Font font) { font_ = std::move(font); }

  // The state the button shows now: disabled, selected or normal.
  ControlState currentState() const;
  std::optional<std::string> currentTitle() const { return title(currentState()); }

  bool handleTap() override;
  Size intrinsicContentSize() const override;
  void applyLayoutProperties(const json::Object& node) override;
  void describe(json::Object& out) const override;

 private:
  static std::span<const ViewProperty<Button>> properties();

  template <typename T>
  static std::optional<T> lookup(const std::map<ControlState, T>& values, ControlState state);

  std::map<ControlState, std::string> titles_;
  std::map<ControlState, Color> titleColors_;
  std::map<ControlState, Image> images_, backgroundImages_;
  Font font_ = Font::system(15);
};

std::string_view controlStateName(ControlState state);

}  // namespace platform::ui
