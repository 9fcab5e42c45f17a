#pragma once

#include "platform/ui/View.h"

namespace wrenfold {

// A header panel of the layouts: from a layout it clips its content and rounds only its
// bottom-left corner, 50 points.
class HeaderView : public platform::ui::View {
 public:
  void awakeFromLayout() override;
};

}  // namespace wrenfold
