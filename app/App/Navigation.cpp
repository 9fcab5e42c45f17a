/*
 * Pops one screen, animated, only when the screen has a navigation controller.
 */
#include "app/App/Navigation.h"

#include "platform/ui/NavigationController.h"

namespace wrenfold {

void popScreen(platform::ui::ViewController& screen) {
  if (auto navigation = screen.navigationController()) navigation->popViewController(true);
}

}  // namespace wrenfold
