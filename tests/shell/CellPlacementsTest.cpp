#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "shell/window/CellPlacements.h"
#include "shell/window/EventApplier.h"
#include "tests/support/MainLoop.h"

namespace shelltest {
namespace {

namespace ui = platform::ui;

// A table of `items`, one row each, that names its rows by their items (when `named`) and
// keeps the items of the rows tapped.
class ItemsScreen : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  std::vector<std::string> items{"a", "b", "c", "d"};
  std::vector<std::string> tapped;
  bool named = true;
  std::shared_ptr<ui::TableView> table;

  void loadView() override {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 390, 844});
    table = std::make_shared<ui::TableView>();
    table->setFrame({0, 0, 390, 844});
    table->setRowHeight(100);
    table->registerClass<ui::TableViewCell>("Row");
    table->setDataSource(weakAs<ui::TableViewDataSource>());
    table->setDelegate(weakAs<ui::TableViewDelegate>());
    root->addSubview(table);
    setView(root);
  }
  size_t numberOfRows(ui::TableView&, size_t) override { return items.size(); }
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tableView, ui::IndexPath path) override {
    auto cell = tableView.dequeueReusableCell("Row", path);
    cell->textLabel()->setText(items[path.row]);
    return cell;
  }
  std::optional<std::string> itemIdentifier(ui::TableView&, ui::IndexPath path) override {
    if (!named || path.row >= items.size()) return std::nullopt;
    return items[path.row];
  }
  void didSelectRow(ui::TableView&, ui::IndexPath path) override { tapped.push_back(items[path.row]); }
};

struct CellPlacementsTest : testsupport::MainQueueTest {
  void SetUp() override {
    MainQueueTest::SetUp();
    reset();
  }
  // A new window showing the four items, drawn as document 1.
  void reset() {
    window = std::make_shared<ui::Window>();
    screen = std::make_shared<ItemsScreen>();
    window->setRootViewController(screen);
    placements = std::make_unique<shell::CellPlacements>();
    applier = std::make_unique<shell::EventApplier>(*window, ui::Application::shared(), shell::EventApplier::UploadLookup{},
                                                    placements.get());
    drawn(1);
  }
  // The page draws the window as it stands: document `version`.
  void drawn(uint64_t version) {
    window->layoutIfNeeded();
    placements->record(version, *window);
  }
  uint64_t cellOf(size_t row) { return screen->table->cellForRow({0, row})->viewId(); }
  uint64_t labelOf(size_t row) { return screen->table->cellForRow({0, row})->textLabel()->viewId(); }
  shell::EventOutcome tap(uint64_t view, std::optional<uint64_t> version) {
    std::string event = R"({"type":"tap","view":)" + std::to_string(view);
    if (version) event += R"(,"version":)" + std::to_string(*version);
    return applier->apply(event + "}");
  }

  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ItemsScreen> screen;
  std::unique_ptr<shell::CellPlacements> placements;
  std::unique_ptr<shell::EventApplier> applier;
};

// Two rows reloaded at once hand each other's cell views back: a tap aimed at the first row's
// old cell (or a label in it) still reaches the first row.
TEST_F(CellPlacementsTest, ATapOnACellThatAReloadGaveAnotherRowReachesTheRowSeen) {
  const uint64_t firstCell = cellOf(0), firstLabel = labelOf(0);
  screen->table->reloadRows({{0, 0}, {0, 1}}, ui::RowAnimation::Automatic);
  window->layoutIfNeeded();
  ASSERT_NE(cellOf(0), firstCell) << "the rows swapped their cell views";
  drawn(2);

  EXPECT_TRUE(tap(firstCell, 1).applied());
  EXPECT_TRUE(tap(firstLabel, 1).applied());
  EXPECT_TRUE(tap(firstCell, 2).applied());  // aimed at the redrawn window: the row now there
  EXPECT_EQ(screen->tapped, (std::vector<std::string>{"a", "a", "b"}));
}

// A row marked for reload has no cell view until the next layout pass; a tap arriving then
// is not lost.
TEST_F(CellPlacementsTest, ATapOnARowWaitingToBeRedrawnReachesIt) {
  const uint64_t cell = cellOf(2);
  screen->table->reloadRows({{0, 2}}, ui::RowAnimation::Automatic);
  EXPECT_TRUE(tap(cell, 1).applied());
  EXPECT_TRUE(tap(cell, std::nullopt).applied());
  EXPECT_EQ(screen->tapped, (std::vector<std::string>{"c", "c"}));
}

TEST_F(CellPlacementsTest, ATapOnARowThatNowShowsAnotherItemIsRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> items;
    int status;
  };
  for (const Case& c : std::vector<Case>{
           {"the list replaced: the cell shows another item", {"x", "a", "b", "c"}, 409},
           {"the list emptied: the cell has gone", {}, 404},
       }) {
    SCOPED_TRACE(c.name);
    reset();
    const uint64_t cell = cellOf(0);
    screen->items = c.items;
    screen->table->reloadData();
    const auto outcome = tap(cell, 1);
    EXPECT_EQ(outcome.status, c.status) << outcome.message;
    EXPECT_TRUE(screen->tapped.empty());
  }
}

// A table whose rows have no names takes taps by view id alone, as before.
TEST_F(CellPlacementsTest, WithoutItemNamesTapsGoByViewId) {
  screen->named = false;
  drawn(1);
  const uint64_t firstCell = cellOf(0);
  screen->table->reloadRows({{0, 0}, {0, 1}}, ui::RowAnimation::Automatic);
  EXPECT_TRUE(tap(firstCell, 1).applied());
  EXPECT_EQ(screen->tapped, (std::vector<std::string>{"b"}));
}

TEST_F(CellPlacementsTest, AVersionThatIsNotAPositiveIntegerIsMalformed) {
  for (const char* version : {"0", "-1", "1.5", "\"1\""}) {
    const auto outcome = applier->apply(R"({"type":"tap","view":)" + std::to_string(cellOf(0)) + R"(,"version":)" +
                                       version + "}");
    EXPECT_EQ(outcome.status, 400) << version;
  }
  EXPECT_TRUE(screen->tapped.empty());
}

}  // namespace
}  // namespace shelltest
