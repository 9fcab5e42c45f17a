/*
 * Holds a label's text, font, colour, alignment and line limit, estimates its size from them, and
 * maps them to and from layout-file keys through one static property table that
 * applyLayoutProperties and describe share. Changing the text or the font asks the superview to
 * lay out again, because both feed intrinsicContentSize; colour and alignment do not.
 */
#include "platform/ui/Label.h"

#include <algorithm>

#include "platform/ui/EnumNames.h"
#include "platform/ui/LayoutProperties.h"

namespace platform::ui {
namespace {

// Code points, not bytes, so accented text is not measured twice as wide.
size_t characterCount(const std::string& text) {
  // In UTF-8 a continuation byte has the form 10xxxxxx, so counting every other byte counts code
  // points: "é" takes two bytes but counts once.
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

// A negative count becomes 0, which means no line limit.
void Label::setNumberOfLines(int lines) { lines_ = std::max(lines, 0); }

Size Label::intrinsicContentSize() const {
  // Empty text has no size, whatever the font.
  if (text_.empty()) return {0, 0};
  const size_t breaks = static_cast<size_t>(std::count(text_.begin(), text_.end(), '\n'));
  // Example: "ab\ncd" at size 10 with one line allowed gives breaks 1 and lines min(2, 1) = 1, so
  // width 5 × 10 × 0.55 = 27.5 (the newline counts as a character) and height 1 × 10 × 1.2 = 12.
  const size_t lines = lines_ == 0 ? breaks + 1 : std::min<size_t>(breaks + 1, static_cast<size_t>(lines_));
  return {static_cast<double>(characterCount(text_)) * font_.size * 0.55, static_cast<double>(lines) * font_.size * 1.2};
}

std::span<const ViewProperty<Label>> Label::properties() {
  using Value = json::Value;
  using Node = json::Object;
  static const ViewProperty<Label> table[] = {
      {"text",
       [](Label& l, const Value& value, const Node&) {
         if (const std::string* text = value.asString()) l.setText(*text);
       },
       [](const Label& l) -> std::optional<Value> { return Value::string(l.text_); }},
      {"font",
       [](Label& l, const Value& value, const Node&) {
         if (auto font = layoutvalue::font(value)) l.setFont(*font);
       },
       [](const Label& l) -> std::optional<Value> { return describedvalue::font(l.font_); }},
      {"textColor",
       [](Label& l, const Value& value, const Node&) {
         if (auto color = layoutvalue::color(value)) l.setTextColor(*color);
       },
       [](const Label& l) -> std::optional<Value> { return describedvalue::color(l.textColor_); }},
      // A name it does not know reads as natural.
      {"textAlignment",
       [](Label& l, const Value& value, const Node&) {
         if (const std::string* name = value.asString()) l.setTextAlignment(alignmentFromName(*name));
       },
       [](const Label& l) -> std::optional<Value> {
         // The default alignment answers no value rather than "natural".
         if (l.alignment_ == TextAlignment::Natural) return std::nullopt;
         return Value::string(std::string(alignmentName(l.alignment_)));
       }},
      {"numberOfLines",
       [](Label& l, const Value& value, const Node&) {
         // The cast drops any fraction before setNumberOfLines clamps the result.
         if (auto lines = value.exactDouble()) l.setNumberOfLines(static_cast<int>(*lines));
       },
       [](const Label& l) -> std::optional<Value> { return Value::integer(l.lines_); }},
  };
  return table;
}

void Label::applyLayoutProperties(const json::Object& node) {
  View::applyLayoutProperties(node);
  readProperties(*this, properties(), node);
}

void Label::describe(json::Object& out) const {
  View::describe(out);
  describeProperties(*this, properties(), out);
}

std::string_view alignmentName(TextAlignment alignment) {
  switch (alignment) {
    case TextAlignment::Natural: return "natural";
    case TextAlignment::Left: return "left";
    case TextAlignment::Center: return "center";
    case TextAlignment::Right: return "right";
  }
  // Reached only for a value outside the four enumerators.
  return {};
}

TextAlignment alignmentFromName(std::string_view name) {
  return enumNamed(alignmentName, name).value_or(TextAlignment::Natural);
}

}  // namespace platform::ui
