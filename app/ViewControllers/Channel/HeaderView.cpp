/*
 * Sets the header panel's clipping and corner once its layout wakes it.
 */
#include "app/ViewControllers/Channel/HeaderView.h"

namespace wrenfold {

void HeaderView::awakeFromLayout() {
  setClipsToBounds(true);
  setCornerRadius(50);
  setRoundedCorners(kBottomLeft);
}

}  // namespace wrenfold
