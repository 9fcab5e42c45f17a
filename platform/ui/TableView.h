#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ReusableCellStore.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TypedCell.h"

namespace platform::ui {

class TableView;

// Where a table's rows come from. Called on the main thread during layout passes.
class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual size_t numberOfSections(TableView&) { return 1; }
  virtual size_t numberOfRows(TableView&, size_t section) = 0;
  // Dequeue a cell from the table, configure it for the row and return it; returning none is
  // a program fault and stops the process.
  virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) = 0;
  // A name of the item the row shows, the same for as long as the row shows that item (a
  // record's key), so that a touch aimed at the row's cell can find the row again after a
  // reload has redrawn it. None (the default): the rows have no such names.
  virtual std::optional<std::string> itemIdentifier(TableView&, IndexPath) { return std::nullopt; }
};

// What a table reports and asks beyond its data. Every hook has a default.
class TableViewDelegate : public ScrollViewDelegate {
 public:
  // A height for the row, overriding the table's rowHeight; none keeps the table's.
  virtual std::optional<double> heightForRow(TableView&, IndexPath) { return std::nullopt; }
  // The user tapped the row; it is selected by then.
  virtual void didSelectRow(TableView&, IndexPath) {}
};

enum class RowAnimation { None, Automatic, Fade };
enum class ScrollPosition { None, Top, Middle, Bottom };

// A vertical list of rows in sections. Rows are laid out one under the other (section
// headers take no room), then the footer view. The data source and delegate are held weakly;
// without a data source the table is empty.
//
// Reloads are lazy: reloadData and reloadRows mark the table, and the next layout pass (run
// by any query below, or by the shell) asks the data source again, but only for rows on
// screen. Cells are really reused: a cell that leaves the screen is handed out again by
// dequeueReusableCell.
class TableView : public ScrollView {
 public:
  static constexpr double kAutomaticDimension = -1;
  static constexpr double kEstimatedRowHeight = 44;

  TableView() = default;
  std::string_view kind() const override { return "table"; }

  void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
  void setDelegate(std::weak_ptr<TableViewDelegate> delegate);
  std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
  std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }

  // A fixed height for every row, or kAutomaticDimension: then rows are kEstimatedRowHeight
  // high unless the delegate gives a height.
  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double height);

  // Cells registered in code (a factory, or a class) and cell prototypes from layouts.
  void registerCell(const std::string& identifier, std::function<std::shared_ptr<TableViewCell>()> factory);
  template <typename CellClass>
  void registerClass(const std::string& identifier) {
    registerCell(identifier, [] { return std::make_shared<CellClass>(); });
  }
  bool isRegistered(const std::string& identifier) const { return cells_.isRegistered(identifier); }
  // A reused or new cell for `identifier` (stops the process for an unregistered identifier).
  std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier, IndexPath indexPath);
  // The same, as `CellClass`. A cell of another class stops the process with a message that
  // starts with `where` (the caller's source location) and names the identifier and both classes.
  template <typename CellClass>
  std::shared_ptr<CellClass> dequeueReusableCell(const std::string& identifier, IndexPath indexPath,
                                                 std::string_view where = {}) {
    return cellAs<CellClass>(dequeueReusableCell(identifier, indexPath), identifier, where);
  }

  void reloadData();
  // Reconfigures those rows; `animation` is recorded (lastRowAnimation) for the shell.
  void reloadRows(const std::vector<IndexPath>& rows, RowAnimation animation);
  std::optional<RowAnimation> lastRowAnimation() const { return lastRowAnimation_; }

  size_t numberOfSections();
  size_t numberOfRows(size_t section);
  // The row's rectangle in content coordinates; empty for a row that doesn't exist.
  Rect rectForRow(IndexPath indexPath);
  // Rows that intersect the visible part (the bounds), in table order.
  std::vector<IndexPath> indexPathsForVisibleRows();
  std::vector<std::shared_ptr<TableViewCell>> visibleCells();
  // The cell shown for the row, or null when the row is not on screen.
  std::shared_ptr<TableViewCell> cellForRow(IndexPath indexPath);
  // The data source's name of the item the row shows; none without a data source, for a row
  // that does not exist, or when the data source names no items.
  std::optional<std::string> itemIdentifier(IndexPath indexPath);

  // Selection. The flags of the last call are recorded for the shell and tests.
  struct SelectionChange {
    bool selected;  // false for a deselection
    IndexPath indexPath;
    bool animated;
  };
  void selectRow(std::optional<IndexPath> indexPath, bool animated, ScrollPosition position);
  void deselectRow(IndexPath indexPath, bool animated);
  std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
  std::optional<SelectionChange> lastSelectionChange() const { return lastSelectionChange_; }
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool allows) { allowsSelection_ = allows; }

  // Scrolls so the row sits at `position` (as far as the content allows).
  void scrollToRow(IndexPath indexPath, ScrollPosition position, bool animated);
  std::optional<bool> lastScrollAnimated() const { return lastScrollAnimated_; }

  // A view under the last row (an empty view draws no separators below the rows).
  void setTableFooterView(std::shared_ptr<View> footer);
  std::shared_ptr<View> tableFooterView() const { return footer_; }

  // User event: the user tapped the row. Selects it and tells the delegate.
  void userSelectedRow(IndexPath indexPath);

  void layoutSubviews() override;
  void applyLayoutProperties(const json::Object& node) override;
  void describe(json::Object& out) const override;

 private:
  static std::span<const ViewProperty<TableView>> properties();

  void refreshGeometryIfNeeded();
  // Rows whose rectangle meets the vertical span of `visible`, in table order.
  std::vector<IndexPath> rowsMeeting(Rect visible) const;
  double heightFor(IndexPath indexPath);
  void updateCellSelection();

  std::weak_ptr<TableViewDataSource> dataSource_;
  std::weak_ptr<TableViewDelegate> delegate_;
  double rowHeight_ = kAutomaticDimension;
  ReusableCellStore<TableViewCell> cells_;
  // Row tops per section, plus one entry past the last row of each section.
  std::vector<std::vector<double>> rowTops_;
  double rowsEnd_ = 0;
  bool geometryDirty_ = true;
  std::optional<RowAnimation> lastRowAnimation_;
  std::optional<IndexPath> selected_;
  std::optional<SelectionChange> lastSelectionChange_;
  std::optional<bool> lastScrollAnimated_;
  bool allowsSelection_ = true;
  std::shared_ptr<View> footer_;
};

std::string_view rowAnimationName(RowAnimation animation);

}  // namespace platform::ui
