/*
 * Exercises text field focus and delegate calls, left-view placement, and tap delivery to buttons,
 * switches and gesture recognizers. It also covers per-state button titles, the activity
 * indicator's hiding and compactDescription's text output. Taps go through deliverTap, which
 * returns whether anything handled the tap. Focus is tracked per Window through focusedView.
 */
#include <gtest/gtest.h>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewSnapshot.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {

// A text field delegate that records each callback in calls. It can refuse editing through
// allowEditing.
class FieldHooks : public TextFieldDelegate {
 public:
  bool textFieldShouldBeginEditing(TextField&) override {
    calls.push_back("shouldBegin");
    return allowEditing;
  }
  bool textFieldShouldReturn(TextField& field) override {
    calls.push_back("return:" + field.text());
    // Resigning here is what ends editing; textFieldDidEndEditing then adds "end" after the
    // "return:" entry.
    field.resignFirstResponder();
    return true;
  }
  void textFieldDidEndEditing(TextField&) override { calls.push_back("end"); }
  bool allowEditing = true;
  std::vector<std::string> calls;
};

TEST(ControlsTest, TextFieldAsksBeforeFocusAndReportsReturn) {
  auto window = std::make_shared<Window>();
  auto field = std::make_shared<TextField>();
  window->addSubview(field);
  auto hooks = std::make_shared<FieldHooks>();
  field->setDelegate(hooks);

  hooks->allowEditing = false;
  // The tap still counts as delivered even though the delegate refuses focus, and the refusal
  // costs one "shouldBegin".
  EXPECT_TRUE(deliverTap(*field));
  EXPECT_FALSE(field->isFirstResponder());
  // Programmatic user edits also ask the delegate first; refused, the text stays empty, which
  // accounts for the second "shouldBegin".
  EXPECT_FALSE(field->userEditedText("typed"));
  EXPECT_EQ(field->text(), "");

  hooks->allowEditing = true;
  // An allowed edit both focuses the field, registering it as the window's focusedView, and sets
  // the text.
  EXPECT_TRUE(field->userEditedText("Cry "));
  EXPECT_EQ(window->focusedView(), field);
  EXPECT_TRUE(field->userPressedReturn());
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_EQ(window->focusedView(), nullptr);
  // Three asks, namely the tap, the refused edit and the allowed edit, then one return and one
  // end.
  EXPECT_EQ(hooks->calls, (std::vector<std::string>{"shouldBegin", "shouldBegin", "shouldBegin", "return:Cry ", "end"}));
  EXPECT_FALSE(field->userPressedReturn());  // no focus, no return
}

TEST(ControlsTest, FocusMovesBetweenFieldsOfOneWindow) {
  auto window = std::make_shared<Window>();
  auto first = std::make_shared<TextField>(), second = std::make_shared<TextField>();
  window->addSubview(first);
  window->addSubview(second);
  // A window holds a single first responder, so focusing the second field takes focus from the
  // first.
  first->becomeFirstResponder();
  second->becomeFirstResponder();
  EXPECT_FALSE(first->isFirstResponder());
  EXPECT_TRUE(second->isFirstResponder());
}

TEST(ControlsTest, LeftViewFollowsItsModeAndSitsCentred) {
  auto field = std::make_shared<TextField>(Rect{0, 0, 300, 50});
  auto decoration = std::make_shared<View>();
  constrainSize(decoration, LayoutAttribute::Width, 40);
  constrainSize(decoration, LayoutAttribute::Height, 40);
  field->setLeftView(decoration);
  // A left view starts hidden under the field's default mode; only a mode such as Always shows it.
  EXPECT_TRUE(decoration->isHidden());
  field->setLeftViewMode(TextFieldViewMode::Always);
  field->layoutIfNeeded();
  EXPECT_FALSE(decoration->isHidden());
  // Vertically centred in the 50-point field: (50 - 40) / 2 = 5, at x = 0.
  EXPECT_EQ(decoration->frame(), (Rect{0, 5, 40, 40}));
}

TEST(ControlsTest, ButtonsSwitchesAndGesturesAnswerTaps) {
  auto root = std::make_shared<View>(Rect{0, 0, 390, 844});
  auto button = std::make_shared<Button>();
  auto toggle = std::make_shared<Switch>();
  auto panel = std::make_shared<View>();
  root->addSubview(button);
  root->addSubview(toggle);
  root->addSubview(panel);
  std::vector<std::string> log;
  // The string names the action, and the closure is what runs on a PrimaryAction event.
  button->addAction(ControlEvent::PrimaryAction, "addButtonAction", [&] { log.push_back("add"); });
  toggle->addAction(ControlEvent::ValueChanged, "changed", [&] { log.push_back(toggle->isOn() ? "on" : "off"); });
  auto gesture = std::make_shared<TapGestureRecognizer>([&] { log.push_back("panel"); });
  root->addGestureRecognizer(gesture);

  deliverTap(*button);
  // Tapping the switch flips it to on before ValueChanged fires, so the closure logs "on".
  deliverTap(*toggle);
  deliverTap(*panel);  // bubbles to the root's recognizer
  button->setEnabled(false);
  // A disabled button swallows the tap without firing its action.
  deliverTap(*button);
  gesture->setEnabled(false);
  // With the only recognizer disabled, nothing handles the bubbling tap and deliverTap reports
  // false.
  EXPECT_FALSE(deliverTap(*panel));
  panel->setHidden(true);
  // A hidden view takes no taps at all.
  EXPECT_FALSE(deliverTap(*panel));
  EXPECT_EQ(log, (std::vector<std::string>{"add", "on", "panel"}));
}

TEST(ControlsTest, ButtonStatesFallBackToNormal) {
  auto button = std::make_shared<Button>();
  button->setTitle("Select category");
  button->setTitle("Pressed", ControlState::Highlighted);
  // Disabled has no title of its own, so it falls back to the Normal one.
  EXPECT_EQ(button->title(ControlState::Disabled), "Select category");
  EXPECT_EQ(button->title(ControlState::Highlighted), "Pressed");
  // Setting Normal again replaces the earlier Normal title.
  button->setTitle("Music");
  button->setBackgroundImage(Image(), ControlState::Normal);
  EXPECT_EQ(button->currentTitle(), "Music");
  // An empty Image set for Normal reads back as none.
  EXPECT_TRUE(button->backgroundImage().isNone());
}

TEST(ControlsTest, IndicatorShowsWhileAnimating) {
  auto indicator = std::make_shared<ActivityIndicatorView>();
  // Hides when stopped by default, even if it was never started.
  indicator->stopAnimating();
  EXPECT_TRUE(indicator->isHidden());
  indicator->startAnimating();
  EXPECT_FALSE(indicator->isHidden());
  indicator->setHidesWhenStopped(false);
  indicator->stopAnimating();
  EXPECT_FALSE(indicator->isHidden());
}

TEST(ControlsTest, CompactDescriptionShowsVisibleState) {
  auto root = std::make_shared<View>(Rect{0, 0, 390, 844});
  auto title = std::make_shared<Label>();
  title->setIdentifier("titleLabel");
  title->setText("Home");
  auto add = std::make_shared<Button>();
  add->setIdentifier("addButton");
  add->setTitle("Add");
  auto hidden = std::make_shared<Label>();
  hidden->setText("secret");
  hidden->setHidden(true);
  auto toggle = std::make_shared<Switch>();
  toggle->setOn(true);
  for (auto view : std::initializer_list<std::shared_ptr<View>>{title, add, hidden, toggle}) root->addSubview(view);
  // The hidden label is left out. Identifiers follow "#", texts and titles sit quoted in brackets,
  // and a switch shows its on state.
  EXPECT_EQ(compactDescription(*root), "view{label#titleLabel[\"Home\"] button#addButton[\"Add\"] switch[on=true]}");
}

}  // namespace
}  // namespace platform::ui
