#include <gtest/gtest.h>

#include "platform/ui/CollectionView.h"

namespace platform::ui {
namespace {

// A grid whose items are a third of the width less 20 points, like a sticker grid.
class Grid : public CollectionViewDataSource, public CollectionViewDelegate {
 public:
  explicit Grid(size_t items) : items_(items) {}
  size_t numberOfItems(CollectionView&, size_t) override { return items_; }
  std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& view, IndexPath path) override {
    return view.dequeueReusableCell("Item", path);
  }
  std::optional<Size> sizeForItem(CollectionView& view, const CollectionViewFlowLayout&, IndexPath) override {
    const double side = (view.frame().width - 20) / 3;
    return Size{side, side};
  }
  void didSelectItem(CollectionView&, IndexPath path) override { tapped.push_back(path.item()); }
  size_t items_;
  std::vector<size_t> tapped;
};

TEST(CollectionViewTest, ThreeItemsARowFromTheDelegateSize) {
  auto grid = std::make_shared<Grid>(7);
  auto view = std::make_shared<CollectionView>();
  view->setFrame({0, 0, 380, 300});
  view->flowLayout().minimumInteritemSpacing = 10;
  view->flowLayout().minimumLineSpacing = 10;
  view->registerClass<CollectionViewCell>("Item");
  view->setDataSource(grid);
  view->setDelegate(grid);
  EXPECT_EQ(view->frameForItem({0, 0}), (Rect{0, 0, 120, 120}));
  EXPECT_EQ(view->frameForItem({0, 2}), (Rect{260, 0, 120, 120}));
  EXPECT_EQ(view->frameForItem({0, 3}), (Rect{0, 130, 120, 120}));
  EXPECT_EQ(view->frameForItem({0, 6}), (Rect{0, 260, 120, 120}));
  EXPECT_EQ(view->contentSize().height, 380);
  // 300 points show the first two rows and the top of the third.
  EXPECT_EQ(view->indexPathsForVisibleItems().size(), 7u);
  view->setFrame({0, 0, 380, 250});
  EXPECT_EQ(view->indexPathsForVisibleItems().size(), 6u);

  ASSERT_TRUE(deliverTap(*view->cellForItem({0, 4})->contentView()));
  EXPECT_EQ(grid->tapped, (std::vector<size_t>{4}));
}

TEST(CollectionViewTest, FlowWrapsOnTheRightInset) {
  CollectionViewFlowLayout layout;
  layout.itemSize = {100, 50};
  layout.minimumInteritemSpacing = 5;
  layout.minimumLineSpacing = 8;
  layout.sectionInset = {10, 10, 10, 10};
  const auto result = layout.layout(320, {4, 1}, [&](IndexPath) { return layout.itemSize; });
  ASSERT_EQ(result.frames.size(), 2u);
  EXPECT_EQ(result.frames[0][1], (Rect{115, 10, 100, 50}));
  EXPECT_EQ(result.frames[0][2], (Rect{10, 68, 100, 50}));  // 220 + 100 crosses 310
  EXPECT_EQ(result.frames[1][0], (Rect{10, 138, 100, 50}));
  EXPECT_EQ(result.contentHeight, 198);
}

class StickerItem : public CollectionViewCell {};

TEST(CollectionViewDeathTest, ATypedDequeueOfAnotherClassStopsNamingTheIdentifierAndBothClasses) {
  auto view = std::make_shared<CollectionView>();
  view->registerClass<StickerItem>("Sticker");
  view->registerClass<CollectionViewCell>("Item");
  EXPECT_TRUE(view->dequeueReusableCell<StickerItem>("Sticker", {0, 0}));
  EXPECT_DEATH(view->dequeueReusableCell<StickerItem>("Item", {0, 0}, "Grid.cpp:40"),
               "Grid.cpp:40: the cell \"Item\" is a platform::ui::CollectionViewCell, not a "
               "platform::ui::\\(anonymous namespace\\)::StickerItem");
}
}  // namespace
}  // namespace platform::ui
