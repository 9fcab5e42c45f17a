#pragma once

#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace platform::ui {

enum class TextAlignment { Natural, Left, Center, Right };

// Text on screen, read-only for the user.
class Label : public View {
 public:
  using View::View;
  std::string_view kind() const override { return "label"; }

  const std::string& text() const { return text_; }
  void setText(std::string text);
  const Font& font() const { return font_; }
  void setFont(Font font);
  const Color& textColor() const { return textColor_; }
  void setTextColor(Color color) { textColor_ = std::move(color); }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; }
  // 0 means as many lines as the text needs.
  int numberOfLines() const { return lines_; }
  void setNumberOfLines(int lines);

  // An estimate from the character count and font size; the browser measures for real.
  Size intrinsicContentSize() const override;
  void applyLayoutProperties(const json::Object& node) override;
  void describe(json::Object& out) const override;

 private:
  static std::span<const ViewProperty<Label>> properties();

  std::string text_;
  Font font_;
  Color textColor_ = Color::black();
  TextAlignment alignment_ = TextAlignment::Natural;
  int lines_ = 1;
};

// "natural", "left", "center", "right"; the reverse answers Natural for anything else.
std::string_view alignmentName(TextAlignment alignment);
TextAlignment alignmentFromName(std::string_view name);

}  // namespace platform::ui
