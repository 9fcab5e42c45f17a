/*
 * Tests TableView through a data source and delegate that count configured rows, record selections
 * and log scroll events. TableFixture lays 50 rows of 100 points, 5000 in all, in a 500-point
 * viewport, so the largest offset is 4500. The fixture also counts how many cells the registered
 * factory builds. Rows are made visible and cells configured when a layout pass or a query such as
 * cellForRow runs.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/ui/TableView.h"

namespace platform::ui {
namespace {

// A table of `rows` rows over strings, counting the cells it ever had to make.
class Rows : public TableViewDataSource, public TableViewDelegate {
 public:
  explicit Rows(size_t rows) : rows_(rows) {}

  size_t numberOfRows(TableView&, size_t) override { return rows_; }
  std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath path) override {
    // Untyped dequeue by identifier; the factory runs only when no reused cell is available.
    auto cell = table.dequeueReusableCell("Row", path);
    cell->textLabel()->setText("row " + std::to_string(path.row));
    ++configured[path.row];
    return cell;
  }
  std::optional<double> heightForRow(TableView&, IndexPath path) override {
    // Rows with no entry answer nullopt, leaving the table's row height in force.
    if (auto found = heights.find(path.row); found != heights.end()) return found->second;
    return std::nullopt;
  }
  void didSelectRow(TableView& table, IndexPath path) override {
    selected.push_back(path.row);
    // Deselecting at once, animated, is what the tap test observes.
    table.deselectRow(path, true);
  }
  void scrollViewDidEndDragging(ScrollView&, bool decelerate) override { events.push_back(decelerate ? "drag+" : "drag"); }
  void scrollViewDidEndDecelerating(ScrollView&) override { events.push_back("rest"); }

  size_t rows_;
  std::map<size_t, double> heights;
  std::map<size_t, int> configured;
  std::vector<size_t> selected;
  std::vector<std::string> events;
};

struct TableFixture : ::testing::Test {
  std::shared_ptr<TableView> table = std::make_shared<TableView>();
  std::shared_ptr<Rows> rows = std::make_shared<Rows>(50);
  int made = 0;

  void SetUp() override {
    table->setFrame({0, 0, 390, 500});
    table->setRowHeight(100);
    // made counts factory calls, that is cells built rather than reused.
    table->registerCell("Row", [this] {
      ++made;
      return std::make_shared<TableViewCell>();
    });
    table->setDataSource(rows);
    table->setDelegate(rows);
  }
  std::vector<size_t> visibleRows() {
    std::vector<size_t> out;
    for (const auto& path : table->indexPathsForVisibleRows()) out.push_back(path.row);
    return out;
  }
};

TEST_F(TableFixture, VisibleRowsFollowTheOffsetAndViewport) {
  struct Case {
    double offset;
    std::vector<size_t> rows;
  };
  const Case cases[] = {
      {0, {0, 1, 2, 3, 4}},          // exactly five rows fill 500 points
      {50, {0, 1, 2, 3, 4, 5}},      // half rows at both ends count
      {100, {1, 2, 3, 4, 5}},        // a row ending at the top edge is not visible
      {4500, {45, 46, 47, 48, 49}},  // the end of the list
  };
  for (const Case& c : cases) {
    table->setContentOffset({0, c.offset});
    EXPECT_EQ(visibleRows(), c.rows) << "offset " << c.offset;
  }
}

TEST_F(TableFixture, DelegateHeightsOverrideTheFixedHeight) {
  rows->heights = {{0, 300}, {1, 300}};
  table->reloadData();
  // Row 0 covers 0 to 300 and row 1 covers 300 to 600, which fills the 500-point viewport.
  EXPECT_EQ(visibleRows(), (std::vector<size_t>{0, 1}));
  // Row 2 starts at 300 + 300 = 600 and uses the fixed 100.
  EXPECT_EQ(table->rectForRow({0, 2}), (Rect{0, 600, 390, 100}));
  table->setRowHeight(TableView::kAutomaticDimension);
  rows->heights.clear();
  // An automatic height with no delegate answer falls back to the estimate.
  EXPECT_EQ(table->rectForRow({0, 2}).height, TableView::kEstimatedRowHeight);
}

TEST_F(TableFixture, CellsAreReusedWhileScrolling) {
  for (double offset = 0; offset <= 4500; offset += 30) {
    // Ending a drag without deceleration sets the offset, and the following layout recycles the
    // cells that went off screen.
    table->userEndedDragging({0, offset}, false);
    table->layoutIfNeeded();
  }
  // At most one screenful plus the partial row, never one per row.
  EXPECT_LE(made, 7);
  EXPECT_EQ(table->visibleCells().size(), 5u);
  EXPECT_EQ(table->cellForRow({0, 49})->textLabel()->text(), "row 49");
  // Row 0 is far off screen at offset 4500, so it has no cell.
  EXPECT_EQ(table->cellForRow({0, 0}), nullptr);
}

TEST_F(TableFixture, ReloadingOneRowConfiguresOnlyThatRowAndRecordsTheAnimation) {
  table->layoutIfNeeded();
  rows->configured.clear();
  table->reloadRows({{0, 2}}, RowAnimation::Automatic);
  table->layoutIfNeeded();
  // Only row 2 is configured, once; the other visible cells are kept as they are.
  EXPECT_EQ(rows->configured, (std::map<size_t, int>{{2, 1}}));
  EXPECT_EQ(table->lastRowAnimation(), RowAnimation::Automatic);
  table->reloadData();
  table->layoutIfNeeded();
  EXPECT_EQ(rows->configured.size(), 5u);
}

TEST_F(TableFixture, TapSelectsThenDelegateDeselectsAnimated) {
  // Row 3 is in the first screenful, so asking for it makes a cell.
  auto cell = table->cellForRow({0, 3});
  ASSERT_TRUE(cell);
  // The tap on the label bubbles up to the cell, which selects row 3.
  ASSERT_TRUE(deliverTap(*cell->textLabel()));
  EXPECT_EQ(rows->selected, (std::vector<size_t>{3}));
  // The delegate deselects during didSelectRow, so nothing is left selected.
  EXPECT_FALSE(table->indexPathForSelectedRow());
  auto change = table->lastSelectionChange();
  ASSERT_TRUE(change);
  EXPECT_FALSE(change->selected);
  EXPECT_TRUE(change->animated);
}

TEST_F(TableFixture, SelectAndScrollToTopAsFarAsTheContentAllows) {
  table->selectRow(IndexPath{0, 10}, true, ScrollPosition::Top);
  // Row 10 starts at 10 × 100 = 1000.
  EXPECT_EQ(table->contentOffset().y, 1000);
  EXPECT_TRUE(table->cellForRow({0, 10})->isSelected());
  table->selectRow(IndexPath{0, 48}, false, ScrollPosition::Top);
  // Row 48 would start at 4800, but the offset stops at 5000 - 500 = 4500.
  EXPECT_EQ(table->contentOffset().y, 4500);
  EXPECT_EQ(table->lastScrollAnimated(), false);
}

TEST_F(TableFixture, ScrollEventsReachTheDelegate) {
  table->userEndedDragging({0, 300}, true);
  table->userEndedDecelerating({0, 9999});
  table->userEndedDragging({0, -40}, false);
  EXPECT_EQ(rows->events, (std::vector<std::string>{"drag+", "rest", "drag"}));
  // The negative offset is held at zero.
  EXPECT_EQ(table->contentOffset().y, 0);
}

TEST_F(TableFixture, FooterSitsUnderTheLastRow) {
  rows->rows_ = 2;
  table->setTableFooterView(std::make_shared<View>());
  table->layoutIfNeeded();
  // Two rows of 100 put the footer's top at 200.
  EXPECT_EQ(table->tableFooterView()->frame().y, 200);
  EXPECT_EQ(table->contentSize().height, 200);
}

TEST(TableViewDeathTest, DequeueOfAnUnregisteredIdentifierStops) {
  auto table = std::make_shared<TableView>();
  // Dequeuing an identifier with no registration ends the process.
  EXPECT_DEATH(table->dequeueReusableCell("Missing", {0, 0}), "unable to dequeue a cell with identifier Missing");
}

class NoteCell : public TableViewCell {};

TEST(TableViewTest, ATypedDequeueGivesTheRegisteredClass) {
  auto table = std::make_shared<TableView>();
  table->registerCell("Note", [] { return std::make_shared<NoteCell>(); });
  EXPECT_TRUE(table->dequeueReusableCell<NoteCell>("Note", {0, 0}));
  // A typed dequeue accepts the registered class or any base of it.
  EXPECT_TRUE(table->dequeueReusableCell<TableViewCell>("Note", {1, 0}));  // a base class is the class too
}

TEST(TableViewDeathTest, ATypedDequeueOfAnotherClassStopsNamingTheIdentifierAndBothClasses) {
  auto table = std::make_shared<TableView>();
  table->registerCell("Note", [] { return std::make_shared<TableViewCell>(); });
  // The third argument is a location that prefixes the message; without it the message starts with
  // "Fatal error:" instead.
  EXPECT_DEATH(table->dequeueReusableCell<NoteCell>("Note", {0, 0}, "Notes.cpp:12"),
               "Notes.cpp:12: the cell \"Note\" is a platform::ui::TableViewCell, not a "
               "platform::ui::\\(anonymous namespace\\)::NoteCell");
  EXPECT_DEATH(table->dequeueReusableCell<NoteCell>("Note", {0, 0}),
               "Fatal error: The cell \"Note\" is a platform::ui::TableViewCell, not a ");
}
TEST(TableViewTest, WithoutDataSourceTheTableIsEmpty) {
  auto table = std::make_shared<TableView>();
  table->setFrame({0, 0, 390, 500});
  {
    auto rows = std::make_shared<Rows>(3);
    table->setDataSource(rows);
    EXPECT_EQ(table->numberOfRows(0), 3u);
  }
  table->reloadData();
  // After reload with the data source gone, the table reports no sections and no visible rows.
  EXPECT_EQ(table->numberOfSections(), 0u);
  EXPECT_TRUE(table->indexPathsForVisibleRows().empty());
}

}  // namespace
}  // namespace platform::ui
