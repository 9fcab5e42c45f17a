#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/ReusableCellStore.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TypedCell.h"

namespace platform::ui {

class CollectionView;

class CollectionViewDataSource {
 public:
  virtual ~CollectionViewDataSource() = default;
  virtual size_t numberOfSections(CollectionView&) { return 1; }
  virtual size_t numberOfItems(CollectionView&, size_t section) = 0;
  // Dequeue, configure and return a cell; returning none stops the process.
  virtual std::shared_ptr<CollectionViewCell> cellForItem(CollectionView&, IndexPath) = 0;
};

class CollectionViewDelegate : public ScrollViewDelegate {
 public:
  // The item's size; none keeps the layout's itemSize.
  virtual std::optional<Size> sizeForItem(CollectionView&, const CollectionViewFlowLayout&, IndexPath) {
    return std::nullopt;
  }
  virtual void didSelectItem(CollectionView&, IndexPath) {}
};

// A grid of items in a flow layout, with reused cells like TableView (lazy reloads, cells
// only for items on screen). Data source and delegate are held weakly.
class CollectionView : public ScrollView {
 public:
  CollectionView() = default;
  std::string_view kind() const override { return "collection"; }

  void setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource);
  void setDelegate(std::weak_ptr<CollectionViewDelegate> delegate);
  std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
  std::shared_ptr<CollectionViewDelegate> delegate() const { return delegate_.lock(); }

  CollectionViewFlowLayout& flowLayout() { return layout_; }
  const CollectionViewFlowLayout& flowLayout() const { return layout_; }
  // Call after changing flowLayout().
  void invalidateLayout();

  void registerCell(const std::string& identifier, std::function<std::shared_ptr<CollectionViewCell>()> factory);
  template <typename CellClass>
  void registerClass(const std::string& identifier) {
    registerCell(identifier, [] { return std::make_shared<CellClass>(); });
  }
  bool isRegistered(const std::string& identifier) const { return cells_.isRegistered(identifier); }
  std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& identifier, IndexPath indexPath);
  // The same, as `CellClass`. A cell of another class stops the process with a message that
  // starts with `where` (the caller's source location) and names the identifier and both classes.
  template <typename CellClass>
  std::shared_ptr<CellClass> dequeueReusableCell(const std::string& identifier, IndexPath indexPath,
                                                 std::string_view where = {}) {
    return cellAs<CellClass>(dequeueReusableCell(identifier, indexPath), identifier, where);
  }

  void reloadData();
  size_t numberOfItems(size_t section);
  // The item's frame in content coordinates; empty for an item that doesn't exist.
  Rect frameForItem(IndexPath indexPath);
  std::vector<IndexPath> indexPathsForVisibleItems();
  std::shared_ptr<CollectionViewCell> cellForItem(IndexPath indexPath);

  // User event: the user tapped the item.
  void userSelectedItem(IndexPath indexPath);

  void layoutSubviews() override;
  void applyLayoutProperties(const json::Object& node) override;
  void describe(json::Object& out) const override;

 private:
  static std::span<const ViewProperty<CollectionView>> properties();

  void refreshGeometryIfNeeded();
  std::vector<IndexPath> itemsMeeting(Rect visible) const;

  std::weak_ptr<CollectionViewDataSource> dataSource_;
  std::weak_ptr<CollectionViewDelegate> delegate_;
  CollectionViewFlowLayout layout_;
  ReusableCellStore<CollectionViewCell> cells_;
  CollectionViewFlowLayout::Result geometry_;
  double geometryWidth_ = -1;
  bool geometryDirty_ = true;
};

}  // namespace platform::ui
