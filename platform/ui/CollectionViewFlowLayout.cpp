/*
 * Computes item frames for a vertical flow by walking each section's items once. It keeps a
 * running x cursor and the height of the current line, and a running y that carries across
 * sections, so the final y is the content height.
 */
#include "platform/ui/CollectionViewFlowLayout.h"

#include <algorithm>

namespace platform::ui {

CollectionViewFlowLayout::Result CollectionViewFlowLayout::layout(double width, const std::vector<size_t>& itemsPerSection,
                                                                  const std::function<Size(IndexPath)>& sizeFor) const {
  Result result;
  double y = 0;
  const double right = width - sectionInset.right;
  for (size_t section = 0; section < itemsPerSection.size(); ++section) {
    std::vector<Rect> frames;
    y += sectionInset.top;
    double x = sectionInset.left, lineHeight = 0;
    // The first item of a line is placed even when wider than the space left, so an oversized item
    // never leaves an empty line above it.
    bool lineEmpty = true;
    for (size_t item = 0; item < itemsPerSection[section]; ++item) {
      const Size size = sizeFor({section, item});
      // A small tolerance keeps sizes computed as fractions of the width on one line.
      if (!lineEmpty && x + size.width > right + 1e-9) {
        y += lineHeight + minimumLineSpacing;
        x = sectionInset.left;
        lineHeight = 0;
      }
      frames.push_back({x, y, size.width, size.height});
      x += size.width + minimumInteritemSpacing;
      lineHeight = std::max(lineHeight, size.height);
      lineEmpty = false;
    }
    // Example: top and bottom insets 0, spacing 10, two lines of items 50 tall gives y = 50 + 10 +
    // 50 = 110; no line spacing follows the last line. An empty section still adds its top and
    // bottom insets.
    y += lineHeight + sectionInset.bottom;
    result.frames.push_back(std::move(frames));
  }
  result.contentHeight = y;
  return result;
}

}  // namespace platform::ui
