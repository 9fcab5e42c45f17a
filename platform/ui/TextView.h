#pragma once

#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace platform::ui {

// Multi-line text, editable by the user unless switched off. Focus works as for TextField.
class TextView : public View {
 public:
  using View::View;
  std::string_view kind() const override { return "textView"; }

  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }
  const Font& font() const { return font_; }
  void setFont(Font font) { font_ = std::move(font); }
  const Color& textColor() const { return textColor_; }
  void setTextColor(Color color) { textColor_ = std::move(color); }
  bool isEditable() const { return editable_; }
  void setEditable(bool editable) { editable_ = editable; }

  bool isFirstResponder() const { return focused_; }
  // Returns whether the view has focus afterwards (never when not editable).
  bool becomeFirstResponder();
  void resignFirstResponder();

  bool handleTap() override;
  // The user changed the whole text to `text`; ignored (false) when not editable.
  bool userEditedText(std::string text);
  void focusLost() override { focused_ = false; }
  void applyLayoutProperties(const json::Object& node) override;
  void describe(json::Object& out) const override;

 private:
  static std::span<const ViewProperty<TextView>> properties();

  std::string text_;
  Font font_ = Font::system(17);
  Color textColor_ = Color::black();
  bool editable_ = true;
  bool focused_ = false;
};

}  // namespace platform::ui
