#pragma once

namespace platform::ui {

class TextField;

// Hooks a screen gives a text field. Every hook has a default, so a delegate overrides only
// what it needs. Called on the main thread, synchronously, from the field's events.
class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  // Asked before the field takes focus; false keeps it unfocused (no keyboard).
  virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
  virtual void textFieldDidBeginEditing(TextField&) {}
  virtual void textFieldDidEndEditing(TextField&) {}
  // The return key was pressed; the answer tells whether the default handling may proceed.
  virtual bool textFieldShouldReturn(TextField&) { return true; }
};

}  // namespace platform::ui
