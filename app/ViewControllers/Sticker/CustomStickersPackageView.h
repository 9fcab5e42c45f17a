#pragma once

#include <functional>

#include "platform/ui/Button.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/View.h"

namespace wrenfold {

// One package panel of the custom sticker choice, with its selection button; a tap anywhere
// on the panel is a tap on that button. Main thread only.
class CustomStickersPackageView : public platform::ui::View {
 public:
  platform::ui::Outlet<platform::ui::Button> selectionButton;
  // Runs when the user taps the panel or its selection button; set by the screen (capture it
  // weakly).
  std::function<void()> onSelect;

  void bindLayout(platform::ui::OutletBinder& binder) override;
  void selectionButtonAction();

  // Shows the panel as chosen (a filled circle, selected) or not (an empty circle).
  void setChosen(bool chosen);
  bool isChosen() const;
};

}  // namespace wrenfold
