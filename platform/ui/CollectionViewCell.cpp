/*
 * Turns a tap into selecting the cell's item when the cell's direct superview is a collection
 * view; otherwise it reports the tap as unhandled.
 */
#include "platform/ui/CollectionViewCell.h"

#include "platform/ui/CollectionView.h"

namespace platform::ui {

bool CollectionViewCell::handleTap() {
  if (auto* collection = dynamic_cast<CollectionView*>(superview())) {
    collection->userSelectedItem(indexPath());
    return true;
  }
  return false;
}

}  // namespace platform::ui
