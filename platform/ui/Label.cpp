#include "platform/ui/Label.h"

#include <algorithm>

namespace platform::ui {
namespace {

// Code points, not bytes, so accented text is not measured twice as wide.
size_t characterCount(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

void Label::setText(std::string text) {
  text_ = std::move(text);
  if (auto parent = superview()) parent->setNeedsLayout();
}

void Label::setFont(Font font) {
  font_ = std::move(font);
  if (auto parent = superview()) parent->setNeedsLayout();
}

void Label::setNumberOfLines(int lines) { lines_ = std::max(lines, 0); }

Size Label::intrinsicContentSize() const {
  if (text_.empty()) return {0, 0};
  const size_t breaks = static_cast<size_t>(std::count(text_.begin(), text_.end(), '\n'));
  const size_t lines = lines_ == 0 ? breaks + 1 : std::min<size_t>(breaks + 1, static_cast<size_t>(lines_));
  return {static_cast<double>(characterCount(text_)) * font_.size * 0.55, static_cast<double>(lines) * font_.size * 1.2};
}

void Label::describe(json::Object& out) const {
  View::describe(out);
  out.set("text", json::Value::string(text_));
  out.set("font", json::Value::array({json::Value::string(font_.name), json::Value::number(font_.size)}));
  out.set("textColor", json::Value::string(textColor_.description()));
  if (alignment_ != TextAlignment::Natural) out.set("textAlignment", json::Value::string(std::string(alignmentName(alignment_))));
  out.set("numberOfLines", json::Value::integer(lines_));
}

std::string_view alignmentName(TextAlignment alignment) {
  switch (alignment) {
    case TextAlignment::Left: return "left";
    case TextAlignment::Center: return "center";
    case TextAlignment::Right: return "right";
    default: return "natural";
  }
}

TextAlignment alignmentFromName(std::string_view name) {
  if (name == "left") return TextAlignment::Left;
  if (name == "center") return TextAlignment::Center;
  if (name == "right") return TextAlignment::Right;
  return TextAlignment::Natural;
}

}  // namespace platform::ui
