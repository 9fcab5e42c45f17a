#pragma once

#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextFieldDelegate.h"

namespace platform::ui {

enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

// A one-line text entry. Focus stands for the keyboard: a focused field is the window's
// first responder. The delegate is held weakly.
class TextField : public Control {
 public:
  using Control::Control;
  std::string_view kind() const override { return "textField"; }

  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string placeholder) { placeholder_ = std::move(placeholder); }
  const Font& font() const { return font_; }
  void setFont(Font font) { font_ = std::move(font); }
  const Color& textColor() const { return textColor_; }
  void setTextColor(Color color) { textColor_ = std::move(color); }

  void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }

  // A decoration inside the field's left edge, centred vertically; owned by the field.
  void setLeftView(std::shared_ptr<View> view);
  std::shared_ptr<View> leftView() const { return leftView_; }
  void setLeftViewMode(TextFieldViewMode mode);
  TextFieldViewMode leftViewMode() const { return leftViewMode_; }

  bool isFirstResponder() const { return focused_; }
  // Asks the delegate first; returns whether the field has focus afterwards.
  bool becomeFirstResponder();
  // Drops focus (the keyboard goes away); tells the delegate when focus was held.
  void resignFirstResponder();

  // User events (the shell, tests). A tap focuses the field (asking the delegate).
  bool handleTap() override;
  // The user changed the text to `text` (the whole new text). Focuses the field first; when
  // the delegate refuses focus nothing changes and false is returned.
  bool userEditedText(std::string text);
  // The user pressed the return key; answers the delegate's textFieldShouldReturn (true
  // without a delegate). Ignored (false) while the field is not focused.
  bool userPressedReturn();

  void focusLost() override;
  void layoutSubviews() override;
  Size intrinsicContentSize() const override { return {-1, font_.size * 1.2 + 14}; }
  void applyLayoutProperties(const json::Object& node) override;
  void describe(json::Object& out) const override;

 private:
  static std::span<const ViewProperty<TextField>> properties();

  void updateLeftViewVisibility();

  std::string text_, placeholder_;
  Font font_ = Font::system(17);
  Color textColor_ = Color::black();
  std::weak_ptr<TextFieldDelegate> delegate_;
  std::shared_ptr<View> leftView_;
  TextFieldViewMode leftViewMode_ = TextFieldViewMode::Never;
  bool focused_ = false;
};

}  // namespace platform::ui
