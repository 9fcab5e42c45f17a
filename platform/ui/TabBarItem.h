#pragma once

#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

namespace platform::ui {

// A screen's entry in a tab bar. Shared: the screen and the tab bar hold the same item, so a
// change through either shows in both.
struct TabBarItem {
  std::string title;
  Image image;
  Image selectedImage;
  int tag = 0;
  EdgeInsets imageInsets;
};

}  // namespace platform::ui
