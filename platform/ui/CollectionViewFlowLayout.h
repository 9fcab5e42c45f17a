#pragma once

#include <functional>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform::ui {

// A vertical flow: items left to right, wrapping to a new line when the next item would
// cross the right inset; each line is as tall as its tallest item. Sections follow each
// other, each with its own insets.
struct CollectionViewFlowLayout {
  Size itemSize{50, 50};
  double minimumInteritemSpacing = 10;
  double minimumLineSpacing = 10;
  EdgeInsets sectionInset;

  struct Result {
    std::vector<std::vector<Rect>> frames;  // per section, per item
    double contentHeight = 0;
  };
  // The frames of every item for a collection `width` points wide; `sizeFor` gives each
  // item's size.
  Result layout(double width, const std::vector<size_t>& itemsPerSection,
                const std::function<Size(IndexPath)>& sizeFor) const;
};

}  // namespace platform::ui
