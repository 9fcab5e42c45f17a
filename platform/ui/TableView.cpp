/*
 * A scrolling list of sections and rows whose counts, cells and heights come from a weakly held
 * data source and delegate. A cached table of row tops per section, rebuilt lazily when marked
 * dirty, gives row rects, the content size and the rows that meet the visible bounds. Each layout
 * makes the cells on screen exactly those rows through the cell store, asking the data source only
 * for cells it lacks. Selection is kept by index path and pushed onto the visible cells.
 */
#include "platform/ui/TableView.h"

#include <algorithm>

#include "platform/runtime/ThreadCheck.h"

namespace platform::ui {

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
  dataSource_ = std::move(dataSource);
  reloadData();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
  // The same object also receives the scroll events.
  delegate_ = delegate;
  setScrollDelegate(std::move(delegate));
  reloadData();
}

void TableView::setRowHeight(double height) {
  rowHeight_ = height;
  geometryDirty_ = true;
  setNeedsLayout();
}

void TableView::registerCell(const std::string& identifier, std::function<std::shared_ptr<TableViewCell>()> factory) {
  cells_.registerFactory(identifier, std::move(factory));
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier, IndexPath indexPath) {
  // dequeue stops the process for an unregistered identifier, so cell is not null here.
  auto cell = cells_.dequeue(identifier);
  cell->setIndexPath(indexPath);
  return cell;
}

void TableView::reloadData() {
  PLATFORM_CHECK_MAIN_THREAD();
  // Sends every visible cell back to waiting, so the next layout asks the data source for each row
  // again.
  cells_.recycleAll();
  geometryDirty_ = true;
  setNeedsLayout();
}

void TableView::reloadRows(const std::vector<IndexPath>& rows, RowAnimation animation) {
  lastRowAnimation_ = animation;
  // Only the listed rows are rebuilt. The animation is only recorded here.
  for (const IndexPath& row : rows) cells_.recycle(row);
  geometryDirty_ = true;
  setNeedsLayout();
}

void TableView::refreshGeometryIfNeeded() {
  if (!geometryDirty_) return;
  geometryDirty_ = false;
  auto keepAlive = shared_from_this();
  // Each section stores every row's top plus one trailing end: two 44-point rows from y 0 give {0,
  // 44, 88}. Sections follow each other with no gap.
  rowTops_.clear();
  double y = 0;
  if (auto source = dataSource()) {
    const size_t sections = source->numberOfSections(*this);
    for (size_t section = 0; section < sections; ++section) {
      std::vector<double> tops;
      const size_t rows = source->numberOfRows(*this, section);
      tops.reserve(rows + 1);
      for (size_t row = 0; row < rows; ++row) {
        tops.push_back(y);
        y += heightFor({section, row});
      }
      tops.push_back(y);
      rowTops_.push_back(std::move(tops));
    }
  }
  rowsEnd_ = y;
  // The content height is the rows plus the footer's current height.
  const double footerHeight = footer_ ? footer_->frame().height : 0;
  setContentSize({frame().width, rowsEnd_ + footerHeight});
}

double TableView::heightFor(IndexPath indexPath) {
  if (auto d = delegate()) {
    // A height from the delegate wins, with negative values raised to 0; otherwise the fixed
    // height is used, or kEstimatedRowHeight when rowHeight_ is negative.
    if (auto height = d->heightForRow(*this, indexPath)) return std::max(0.0, *height);
  }
  return rowHeight_ >= 0 ? rowHeight_ : kEstimatedRowHeight;
}

size_t TableView::numberOfSections() {
  refreshGeometryIfNeeded();
  return rowTops_.size();
}

size_t TableView::numberOfRows(size_t section) {
  refreshGeometryIfNeeded();
  // Each list holds one more entry than there are rows; a section past the end has 0 rows.
  return section < rowTops_.size() ? rowTops_[section].size() - 1 : 0;
}

Rect TableView::rectForRow(IndexPath indexPath) {
  // numberOfRows refreshes the cache, so tops is current; rows out of range give an empty rect.
  if (indexPath.row >= numberOfRows(indexPath.section)) return {};
  const auto& tops = rowTops_[indexPath.section];
  return {0, tops[indexPath.row], frame().width, tops[indexPath.row + 1] - tops[indexPath.row]};
}

std::vector<IndexPath> TableView::rowsMeeting(Rect visible) const {
  std::vector<IndexPath> paths;
  for (size_t section = 0; section < rowTops_.size(); ++section) {
    const auto& tops = rowTops_[section];
    // Skip the rows that end above the visible part.
    auto next = std::upper_bound(tops.begin() + 1, tops.end(), visible.minY());
    // upper_bound finds the first row end below visible.minY, and the loop stops at the first row
    // whose top is at or past maxY. For tops {0, 44, 88} and a visible span 50..100 this gives row
    // 1 only.
    for (; next != tops.end() && *(next - 1) < visible.maxY(); ++next) {
      // Zero-height rows are skipped; the row is the end's position minus one.
      if (*next > *(next - 1)) paths.push_back({section, static_cast<size_t>(next - tops.begin() - 1)});
    }
  }
  return paths;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
  // Lays out first, so the bounds are final before rows are picked.
  layoutIfNeeded();
  refreshGeometryIfNeeded();
  return rowsMeeting(bounds());
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
  layoutIfNeeded();
  std::vector<std::shared_ptr<TableViewCell>> cells;
  for (const auto& [path, cell] : cells_.visible()) cells.push_back(cell);
  return cells;
}

std::shared_ptr<TableViewCell> TableView::cellForRow(IndexPath indexPath) {
  layoutIfNeeded();
  return cells_.visibleAt(indexPath);
}

std::optional<std::string> TableView::itemIdentifier(IndexPath indexPath) {
  auto source = dataSource();
  // Paths outside the current counts give no identifier without reaching the data source.
  if (!source || indexPath.section >= numberOfSections() || indexPath.row >= numberOfRows(indexPath.section)) {
    return std::nullopt;
  }
  return source->itemIdentifier(*this, indexPath);
}

void TableView::selectRow(std::optional<IndexPath> indexPath, bool animated, ScrollPosition position) {
  selected_ = indexPath;
  // Clearing the selection with null records no change.
  if (indexPath) lastSelectionChange_ = SelectionChange{true, *indexPath, animated};
  updateCellSelection();
  if (indexPath && position != ScrollPosition::None) scrollToRow(*indexPath, position, animated);
}

void TableView::deselectRow(IndexPath indexPath, bool animated) {
  if (selected_ == indexPath) selected_.reset();
  // The change is recorded even when that row was not the selected one.
  lastSelectionChange_ = SelectionChange{false, indexPath, animated};
  updateCellSelection();
}

void TableView::updateCellSelection() {
  for (const auto& [path, cell] : cells_.visible()) cell->setSelected(selected_ == path);
}

void TableView::scrollToRow(IndexPath indexPath, ScrollPosition position, bool animated) {
  layoutIfNeeded();
  const Rect row = rectForRow(indexPath);
  const double height = frame().height;
  double y = contentOffset().y;
  switch (position) {
    case ScrollPosition::Top: y = row.y; break;
    case ScrollPosition::Middle: y = row.y - (height - row.height) / 2; break;
    case ScrollPosition::Bottom: y = row.maxY() - height; break;
    case ScrollPosition::None:
      // None moves only as far as needed to show the whole row: with offset 0, height 500 and a
      // row at 600..644, y becomes 144.
      if (row.y < y) y = row.y;
      else if (row.maxY() > y + height) y = row.maxY() - height;
      break;
  }
  lastScrollAnimated_ = animated;
  // Clamped to the reachable range, unlike a direct setContentOffset.
  setContentOffset({contentOffset().x, std::clamp(y, minimumOffsetY(), maximumOffsetY())});
}

void TableView::setTableFooterView(std::shared_ptr<View> footer) {
  // The old footer is removed before the new one is added; null simply removes it.
  if (footer_) footer_->removeFromSuperview();
  footer_ = std::move(footer);
  if (footer_) addSubview(footer_);
  geometryDirty_ = true;
  setNeedsLayout();
}

void TableView::userSelectedRow(IndexPath indexPath) {
  // Ignored, with no delegate call, when selection is off or the row is out of range.
  if (!allowsSelection_ || indexPath.row >= numberOfRows(indexPath.section)) return;
  auto keepAlive = shared_from_this();
  selectRow(indexPath, false, ScrollPosition::None);
  if (auto d = delegate()) d->didSelectRow(*this, indexPath);
}

void TableView::layoutSubviews() {
  refreshGeometryIfNeeded();
  // The footer sits just after the last row and keeps its own height.
  if (footer_) footer_->setFrame({0, rowsEnd_, frame().width, footer_->frame().height});
  const std::vector<IndexPath> paths = rowsMeeting(bounds());
  auto source = dataSource();
  cells_.update(
      *this, paths,
      [this](IndexPath path) {
        const auto& tops = rowTops_[path.section];
        return Rect{0, tops[path.row], frame().width, tops[path.row + 1] - tops[path.row]};
      },
      [this, &source](IndexPath path) -> std::shared_ptr<TableViewCell> {
        auto cell = source ? source->cellForRow(*this, path) : nullptr;
        // New cells get the current selection; a null cell makes the store stop the process.
        if (cell) cell->setSelected(selected_ == path);
        return cell;
      });
}

std::span<const ViewProperty<TableView>> TableView::properties() {
  using Value = json::Value;
  using Node = json::Object;
  static const ViewProperty<TableView> table[] = {
      // A number of points, or "automatic".
      {"rowHeight",
       [](TableView& t, const Value& value, const Node&) {
         // A number sets a fixed height, and the string "automatic" sets kAutomaticDimension;
         // other values are ignored.
         if (auto fixed = value.exactDouble()) t.setRowHeight(*fixed);
         if (value.asString() && *value.asString() == "automatic") t.setRowHeight(kAutomaticDimension);
       },
       nullptr},
      {"allowsSelection",
       [](TableView& t, const Value& value, const Node&) {
         if (auto allows = value.asBool()) t.setAllowsSelection(*allows);
       },
       nullptr},
      {"rowsPerSection", nullptr,
       [](const TableView& t) -> std::optional<Value> {
         json::Array rows;
         // One count per section (tops minus the trailing end), read from the cache without
         // refreshing it.
         for (const auto& tops : t.rowTops_) rows.push_back(Value::integer(static_cast<int64_t>(tops.size() - 1)));
         return Value::array(std::move(rows));
       }},
      {"selectedRow", nullptr,
       [](const TableView& t) -> std::optional<Value> {
         if (!t.selected_) return std::nullopt;
         return Value::array({Value::integer(static_cast<int64_t>(t.selected_->section)),
                              Value::integer(static_cast<int64_t>(t.selected_->row))});
       }},
  };
  return table;
}

void TableView::applyLayoutProperties(const json::Object& node) {
  ScrollView::applyLayoutProperties(node);
  readProperties(*this, properties(), node);
}

void TableView::describe(json::Object& out) const {
  ScrollView::describe(out);
  describeProperties(*this, properties(), out);
}

std::string_view rowAnimationName(RowAnimation animation) {
  switch (animation) {
    case RowAnimation::None: return "none";
    case RowAnimation::Automatic: return "automatic";
    case RowAnimation::Fade: return "fade";
  }
  // Reached only for a value that matches none of the cases, and gives an empty name.
  return {};
}

}  // namespace platform::ui
