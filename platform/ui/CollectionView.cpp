/*
 * Lays out a grid of items with a flow layout and keeps cells only for the items on screen.
 * refreshGeometryIfNeeded asks the weakly held data source and delegate for item counts and sizes,
 * then caches frames per section until the layout is invalidated or the width changes.
 * layoutSubviews passes the items that meet the bounds, with their frames, to the reusable-cell
 * store. Queries such as numberOfItems and frameForItem refresh the cache first, so they reflect
 * the last rebuild and do not ask the data source directly.
 */
#include "platform/ui/CollectionView.h"

#include "platform/runtime/ThreadCheck.h"
#include "platform/ui/LayoutProperties.h"

namespace platform::ui {

void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource) {
  dataSource_ = std::move(dataSource);
  reloadData();
}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> delegate) {
  delegate_ = delegate;
  // The delegate also serves as the scroll delegate, so both links change together.
  setScrollDelegate(std::move(delegate));
  reloadData();
}

void CollectionView::invalidateLayout() {
  geometryDirty_ = true;
  setNeedsLayout();
}

void CollectionView::registerCell(const std::string& identifier,
                                  std::function<std::shared_ptr<CollectionViewCell>()> factory) {
  cells_.registerFactory(identifier, std::move(factory));
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& identifier,
                                                                        IndexPath indexPath) {
  auto cell = cells_.dequeue(identifier);
  cell->setIndexPath(indexPath);
  return cell;
}

void CollectionView::reloadData() {
  PLATFORM_CHECK_MAIN_THREAD();
  // Cells are recycled at once, but counts and sizes are asked for again only at the next layout
  // or query.
  cells_.recycleAll();
  invalidateLayout();
}

void CollectionView::refreshGeometryIfNeeded() {
  // Geometry is rebuilt only when it is marked dirty or the frame width has changed since the last
  // build.
  if (!geometryDirty_ && geometryWidth_ == frame().width) return;
  geometryDirty_ = false;
  geometryWidth_ = frame().width;
  // Keeps the view alive while the data source and delegate callbacks run.
  auto keepAlive = shared_from_this();
  std::vector<size_t> counts;
  // Without a data source the counts stay empty and the geometry has no sections.
  if (auto source = dataSource()) {
    const size_t sections = source->numberOfSections(*this);
    for (size_t section = 0; section < sections; ++section) counts.push_back(source->numberOfItems(*this, section));
  }
  auto d = delegate();
  geometry_ = layout_.layout(frame().width, counts, [&](IndexPath path) {
    if (d) {
      if (auto size = d->sizeForItem(*this, layout_, path)) return *size;
    }
    // The layout's itemSize is also used when the delegate is gone or returns none.
    return layout_.itemSize;
  });
  setContentSize({frame().width, geometry_.contentHeight});
}

size_t CollectionView::numberOfItems(size_t section) {
  refreshGeometryIfNeeded();
  return section < geometry_.frames.size() ? geometry_.frames[section].size() : 0;
}

Rect CollectionView::frameForItem(IndexPath indexPath) {
  // numberOfItems refreshes the geometry, so the indexing below uses current frames; a missing
  // section counts as zero items.
  if (indexPath.row >= numberOfItems(indexPath.section)) return {};
  return geometry_.frames[indexPath.section][indexPath.row];
}

std::vector<IndexPath> CollectionView::itemsMeeting(Rect visible) const {
  std::vector<IndexPath> paths;
  for (size_t section = 0; section < geometry_.frames.size(); ++section) {
    const auto& frames = geometry_.frames[section];
    for (size_t item = 0; item < frames.size(); ++item) {
      // Only vertical overlap is tested, and strictly: for a visible range from 0 to 100, an item
      // spanning 100 to 150 is excluded.
      if (frames[item].maxY() > visible.minY() && frames[item].minY() < visible.maxY()) paths.push_back({section, item});
    }
  }
  return paths;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() {
  layoutIfNeeded();
  refreshGeometryIfNeeded();
  return itemsMeeting(bounds());
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItem(IndexPath indexPath) {
  layoutIfNeeded();
  // Only cells placed by a layout pass are found here, so any pending layout is run first.
  return cells_.visibleAt(indexPath);
}

void CollectionView::userSelectedItem(IndexPath indexPath) {
  // Taps on items outside the current geometry are dropped before they reach the delegate.
  if (indexPath.row >= numberOfItems(indexPath.section)) return;
  auto keepAlive = shared_from_this();
  if (auto d = delegate()) d->didSelectItem(*this, indexPath);
}

void CollectionView::layoutSubviews() {
  refreshGeometryIfNeeded();
  auto source = dataSource();
  cells_.update(
      *this, itemsMeeting(bounds()), [this](IndexPath path) { return geometry_.frames[path.section][path.row]; },
      [this, &source](IndexPath path) { return source ? source->cellForItem(*this, path) : nullptr; });
}

std::span<const ViewProperty<CollectionView>> CollectionView::properties() {
  using Value = json::Value;
  using Node = json::Object;
  static const ViewProperty<CollectionView> table[] = {
      {"itemSize",
       [](CollectionView& c, const Value& value, const Node&) {
         if (auto size = layoutvalue::size(value)) c.layout_.itemSize = *size;
       },
       nullptr},
      {"minimumInteritemSpacing",
       [](CollectionView& c, const Value& value, const Node&) {
         if (auto spacing = value.exactDouble()) c.layout_.minimumInteritemSpacing = *spacing;
       },
       nullptr},
      {"minimumLineSpacing",
       [](CollectionView& c, const Value& value, const Node&) {
         if (auto spacing = value.exactDouble()) c.layout_.minimumLineSpacing = *spacing;
       },
       nullptr},
      {"sectionInset",
       [](CollectionView& c, const Value& value, const Node&) {
         if (auto insets = layoutvalue::insets(value)) c.layout_.sectionInset = *insets;
       },
       nullptr},
      {"itemsPerSection", nullptr,
       [](const CollectionView& c) -> std::optional<Value> {
         json::Array items;
         for (const auto& frames : c.geometry_.frames) items.push_back(Value::integer(static_cast<int64_t>(frames.size())));
         return Value::array(std::move(items));
       }},
  };
  return table;
}

void CollectionView::applyLayoutProperties(const json::Object& node) {
  ScrollView::applyLayoutProperties(node);
  readProperties(*this, properties(), node);
  // The property setters write layout_ directly, so the geometry is marked dirty once after all of
  // them have run.
  invalidateLayout();
}

void CollectionView::describe(json::Object& out) const {
  ScrollView::describe(out);
  describeProperties(*this, properties(), out);
}

}  // namespace platform::ui
