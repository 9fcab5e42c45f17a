#pragma once

#include "platform/ui/ReusableCell.h"

namespace platform::ui {

// One item of a collection view. Content goes into contentView(). A tap on a cell selects its
// item.
class CollectionViewCell : public ReusableCell {
 public:
  std::string_view kind() const override { return "collectionCell"; }

  bool handleTap() override;
};

}  // namespace platform::ui
