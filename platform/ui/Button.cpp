#include "platform/ui/Button.h"

namespace platform::ui {

template <typename T>
std::optional<T> Button::lookup(const std::map<ControlState, T>& values, ControlState state) {
  if (auto found = values.find(state); found != values.end()) return found->second;
  if (auto normal = values.find(ControlState::Normal); normal != values.end()) return normal->second;
  return std::nullopt;
}

void Button::setTitle(std::optional<std::string> title, ControlState state) {
  if (title) {
    titles_[state] = std::move(*title);
  } else {
    titles_.erase(state);
  }
  if (auto parent = superview()) parent->setNeedsLayout();
}

std::optional<std::string> Button::title(ControlState state) const { return lookup(titles_, state); }

void Button::setTitleColor(std::optional<Color> color, ControlState state) {
  if (color) {
    titleColors_[state] = std::move(*color);
  } else {
    titleColors_.erase(state);
  }
}

std::optional<Color> Button::titleColor(ControlState state) const { return lookup(titleColors_, state); }

void Button::setImage(Image image, ControlState state) { images_[state] = std::move(image); }

Image Button::image(ControlState state) const { return lookup(images_, state).value_or(Image()); }

void Button::setBackgroundImage(Image image, ControlState state) { backgroundImages_[state] = std::move(image); }

Image Button::backgroundImage(ControlState state) const { return lookup(backgroundImages_, state).value_or(Image()); }

ControlState Button::currentState() const {
  if (!isEnabled()) return ControlState::Disabled;
  if (isSelected()) return ControlState::Selected;
  return ControlState::Normal;
}

bool Button::handleTap() {
  if (isEnabled()) sendActions(ControlEvent::PrimaryAction);
  return true;  // a disabled button still takes the tap, as on a phone
}

Size Button::intrinsicContentSize() const {
  const std::string text = currentTitle().value_or("");
  return {static_cast<double>(text.size()) * font_.size * 0.55 + 16, font_.size * 1.2 + 12};
}

void Button::describe(json::Object& out) const {
  Control::describe(out);
  const ControlState state = currentState();
  if (auto text = title(state)) out.set("title", json::Value::string(*text));
  if (auto color = titleColor(state)) out.set("titleColor", json::Value::string(color->description()));
  out.set("font", json::Value::array({json::Value::string(font_.name), json::Value::number(font_.size)}));
  if (const Image shown = image(state); !shown.isNone()) out.set("image", json::Value::string(shown.description()));
  if (const Image background = backgroundImage(state); !background.isNone()) {
    out.set("backgroundImage", json::Value::string(background.description()));
  }
}

std::string_view controlStateName(ControlState state) {
  switch (state) {
    case ControlState::Highlighted: return "highlighted";
    case ControlState::Disabled: return "disabled";
    case ControlState::Selected: return "selected";
    default: return "normal";
  }
}

}  // namespace platform::ui
