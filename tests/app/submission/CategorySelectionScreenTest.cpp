/*
 * Tests the category picker screen against the shared AppViewModel category list that
 * SubmissionTest fills with two defaults. Each test replaces that list, opens the screen through
 * open(), which records every category the screen reports into `reported`, and then checks the
 * table's rows, selection and scroll offset and the navigation stack. The cases are row order and
 * a copy of the list taken at load, matching a preselected category by id, a tap that reports and
 * closes, and an empty list.
 */
#include <gtest/gtest.h>

#include "app/ViewControllers/Channel/CategorySelectionViewController.h"
#include "tests/app/submission/SubmissionFixture.h"

namespace wrenfold {
namespace {

namespace ui = platform::ui;
using submissiontest::category;

// Tests set AppViewModel::shared().categories before calling open(), because the screen copies the
// list when it loads.
class CategorySelectionScreenTest : public submissiontest::SubmissionTest {
 protected:
  // Thirty categories, "c0" … "c29", more than the table shows at once.
  void useManyCategories() {
    std::vector<Category> many;
    // Each category's order equals its index, so entry i has id "ci" and title "Category i".
    for (int i = 0; i < 30; ++i) many.push_back(category("c" + std::to_string(i), "Category " + std::to_string(i), i));
    AppViewModel::shared().categories = many;
  }
  std::shared_ptr<CategorySelectionViewController> open(std::optional<Category> preselected) {
    auto screen = wrenfold::instantiateScreen<CategorySelectionViewController>(kMainLayout);
    screen->selectedCategory = std::move(preselected);
    // Every category the screen reports is appended to `reported`, so tests can count reports and
    // compare their values.
    screen->selectionAction = [this](std::optional<Category> chosen) { reported.push_back(chosen); };
    // Pushed with animation, unlike the fixture's push(); selectedCategory and selectionAction are
    // set before this so they are in place when the screen loads its table.
    stack->pushViewController(screen, true);
    return screen;
  }
  std::vector<std::string> visibleTitles(ui::TableView& table) {
    std::vector<std::string> out;
    for (const auto& cell : table.visibleCells()) {
      // A failing cell is recorded as a test failure, but its title is still collected so the list
      // comparison reports as well.
      EXPECT_EQ(cell->reuseIdentifier(), "CategorySelectionCell");
      EXPECT_EQ(cell->detailTextLabel()->text(), "");
      out.push_back(cell->textLabel()->text());
    }
    return out;
  }

  std::vector<std::optional<Category>> reported;
};

TEST_F(CategorySelectionScreenTest, RowsShowTheModelsTitlesInItsOrder) {
  // Two rows share the title "Beta" with different ids, and "Alpha" stays between them, so rows
  // are neither merged by title nor sorted by title.
  AppViewModel::shared().categories = {category("b", "Beta", 0), category("a", "Alpha", 1), category("b2", "Beta", 2)};
  auto screen = open(std::nullopt);
  EXPECT_EQ(visibleTitles(*screen->tableView), (std::vector<std::string>{"Beta", "Alpha", "Beta"}));
  ASSERT_TRUE(screen->tableView->tableFooterView());
  // The footer exists but holds no subviews.
  EXPECT_TRUE(screen->tableView->tableFooterView()->subviews().empty());
  EXPECT_FALSE(screen->tableView->indexPathForSelectedRow());

  // The list is a copy taken when the screen loaded.
  AppViewModel::shared().categories.clear();
  screen->tableView->reloadData();
  // Three rows remain after the model is cleared, because the screen reads its own copy of the
  // list.
  EXPECT_EQ(screen->tableView->numberOfRows(0), 3u);
}

TEST_F(CategorySelectionScreenTest, ThePreselectedCategoryIsMatchedByIdAndScrolledToTheTop) {
  useManyCategories();
  // Same id as row 12 but a different title; the case using it expects row 12 to be selected.
  Category renamed = category("c12", "An old title of c12");
  struct Case {
    const char* name;
    std::optional<Category> preselected;
    std::optional<size_t> selectedRow;
  };
  // The last case has the title of row 3 but the id "c99", which no row has, so nothing is
  // selected and the table stays at offset 0.
  const std::vector<Case> cases = {
      {"none", std::nullopt, std::nullopt},
      {"first", category("c0", "Category 0"), 0},
      {"matched by id whatever its title", renamed, 12},
      {"same title, other id", category("c99", "Category 3"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto screen = open(c.preselected);
    ui::TableView& table = *screen->tableView;
    if (!c.selectedRow) {
      EXPECT_FALSE(table.indexPathForSelectedRow());
      EXPECT_EQ(table.contentOffset().y, 0);
    } else {
      const ui::IndexPath row{0, *c.selectedRow};
      EXPECT_EQ(table.indexPathForSelectedRow(), row);
      EXPECT_TRUE(table.lastSelectionChange()->animated);
      // The selected row is scrolled to the top: the content offset equals the row's own y.
      EXPECT_EQ(table.contentOffset().y, table.rectForRow(row).y);
      ASSERT_TRUE(table.cellForRow(row));
      EXPECT_TRUE(table.cellForRow(row)->isSelected());
    }
    // Going back returns to home before the next case opens a fresh screen, and it must not call
    // selectionAction.
    screen->backAction();
    EXPECT_EQ(stack->topViewController(), home);
  }
  EXPECT_TRUE(reported.empty()) << "going back reports nothing";
}

TEST_F(CategorySelectionScreenTest, ATapReportsTheCategoryAndCloses) {
  AppViewModel::shared().categories = {category("b", "Beta"), category("b2", "Beta")};
  auto screen = open(category("b", "Beta"));
  // Taps the second "Beta" row while the first is preselected; only the tapped category, compared
  // by full value, is reported and stored.
  screen->tableView->userSelectedRow({0, 1});

  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], category("b2", "Beta"));
  EXPECT_EQ(screen->selectedCategory, category("b2", "Beta"));
  // After the tap the row is deselected with animation, and the screen is popped with animation.
  EXPECT_FALSE(screen->tableView->indexPathForSelectedRow());
  EXPECT_FALSE(screen->tableView->lastSelectionChange()->selected);
  EXPECT_TRUE(screen->tableView->lastSelectionChange()->animated);
  EXPECT_EQ(stack->topViewController(), home);
  EXPECT_EQ(stack->lastTransition()->kind, ui::NavigationController::Transition::Pop);
  EXPECT_TRUE(stack->lastTransition()->animated);
}

TEST_F(CategorySelectionScreenTest, AnEmptyModelGivesAnEmptyTable) {
  AppViewModel::shared().categories.clear();
  // The preselected "tech" has no row in the empty list, so nothing is selected.
  auto screen = open(category("tech", "Tech"));
  EXPECT_EQ(screen->tableView->numberOfRows(0), 0u);
  EXPECT_TRUE(screen->tableView->visibleCells().empty());
  EXPECT_FALSE(screen->tableView->indexPathForSelectedRow());
  screen->backAction();
  EXPECT_TRUE(reported.empty());
}

}  // namespace
}  // namespace wrenfold
