/*
 * Implements a button that keeps separate title, title color, image and background image values
 * for each control state, falling back to the normal state's value. currentState picks the state
 * that is shown, and both the description and the intrinsic size read their values through it.
 * Layout nodes set only normal-state values through the property table, while describe reports
 * what the current state shows. Taps are taken whether or not the button is enabled.
 */
#include "platform/ui/Button.h"

#include "platform/ui/LayoutProperties.h"

namespace platform::ui {

template <typename T>
std::optional<T> Button::lookup(const std::map<ControlState, T>& values, ControlState state) {
  // With only {Normal: "OK"} stored, asking for Disabled misses the first find and returns "OK";
  // an empty map gives none.
  if (auto found = values.find(state); found != values.end()) return found->second;
  if (auto normal = values.find(ControlState::Normal); normal != values.end()) return normal->second;
  return std::nullopt;
}

void Button::setTitle(std::optional<std::string> title, ControlState state) {
  if (title) {
    titles_[state] = std::move(*title);
  } else {
    // Clearing a state's title makes that state fall back to the normal title again, not to no
    // title.
    titles_.erase(state);
  }
  // The title drives intrinsicContentSize, so the superview is asked to lay out again; the color
  // and image setters do not do this.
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

// A state with neither its own image nor a normal one gets a default-constructed Image.
Image Button::image(ControlState state) const { return lookup(images_, state).value_or(Image()); }

void Button::setBackgroundImage(Image image, ControlState state) { backgroundImages_[state] = std::move(image); }

Image Button::backgroundImage(ControlState state) const { return lookup(backgroundImages_, state).value_or(Image()); }

ControlState Button::currentState() const {
  // Disabled outranks selected, and Highlighted is never returned here, so a highlighted value is
  // only seen when asked for directly.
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
  // Width grows with the title's byte count: "OK" at size 15 gives 2 × 15 × 0.55 + 16 = 32.5 wide
  // and 15 × 1.2 + 12 = 30 high.
  return {static_cast<double>(text.size()) * font_.size * 0.55 + 16, font_.size * 1.2 + 12};
}

std::span<const ViewProperty<Button>> Button::properties() {
  using Value = json::Value;
  using Node = json::Object;
  static const ViewProperty<Button> table[] = {
      // Layouts set the normal state's values; the description shows the current state's.
      {"title",
       [](Button& b, const Value& value, const Node&) {
         // A title that is not a string is ignored; setTitle's default argument puts the string in
         // the normal state.
         if (const std::string* title = value.asString()) b.setTitle(*title);
       },
       [](const Button& b) -> std::optional<Value> {
         auto title = b.currentTitle();
         if (!title) return std::nullopt;
         return Value::string(*title);
       }},
      {"titleColor",
       [](Button& b, const Value& value, const Node&) {
         if (auto color = layoutvalue::color(value)) b.setTitleColor(*color);
       },
       [](const Button& b) -> std::optional<Value> {
         auto color = b.titleColor(b.currentState());
         if (!color) return std::nullopt;
         return describedvalue::color(*color);
       }},
      {"font",
       [](Button& b, const Value& value, const Node&) {
         if (auto font = layoutvalue::font(value)) b.setTitleFont(*font);
       },
       [](const Button& b) -> std::optional<Value> { return describedvalue::font(b.font_); }},
      {"image",
       [](Button& b, const Value& value, const Node&) {
         if (auto image = layoutvalue::image(value)) b.setImage(*image);
       },
       [](const Button& b) -> std::optional<Value> {
         // An image that is none is left out of the description.
         const Image shown = b.image(b.currentState());
         if (shown.isNone()) return std::nullopt;
         return Value::string(shown.description());
       }},
      {"backgroundImage",
       [](Button& b, const Value& value, const Node&) {
         if (auto image = layoutvalue::image(value)) b.setBackgroundImage(*image);
       },
       [](const Button& b) -> std::optional<Value> {
         const Image background = b.backgroundImage(b.currentState());
         if (background.isNone()) return std::nullopt;
         return Value::string(background.description());
       }},
  };
  return table;
}

void Button::applyLayoutProperties(const json::Object& node) {
  Control::applyLayoutProperties(node);
  readProperties(*this, properties(), node);
}

void Button::describe(json::Object& out) const {
  Control::describe(out);
  describeProperties(*this, properties(), out);
}

std::string_view controlStateName(ControlState state) {
  switch (state) {
    case ControlState::Normal: return "normal";
    case ControlState::Highlighted: return "highlighted";
    case ControlState::Disabled: return "disabled";
    case ControlState::Selected: return "selected";
  }
  return {};
}

}  // namespace platform::ui
