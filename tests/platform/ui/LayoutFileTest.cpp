/*
 * Tests building screens from JSON layout files through a LayoutClassRegistry and a
 * LayoutResources cache. Classes bind their outlets and actions by name in bindLayout, and the
 * layout refers to those names. NotesScreen's view is built lazily on the first view() call;
 * outlets are empty until then, and faults in a layout end the process with a message at that
 * point. LayoutResources reads each file through the supplied reader once, including files that
 * are absent.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutClassRegistry.h"
#include "platform/ui/LayoutResource.h"
#include "platform/ui/LayoutResources.h"
#include "platform/ui/OutletBinder.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
namespace {

// A table cell prototype whose titleLabel outlet is filled from the prototype's subviews.
class NoteCell : public TableViewCell {
 public:
  Outlet<Label> titleLabel;
  void bindLayout(OutletBinder& b) override { b.outlet("titleLabel", titleLabel); }
};

// A custom view that owns the outlets and actions inside it.
class ChoiceView : public View {
 public:
  Outlet<Button> selectionButton;
  int taps = 0;
  void bindLayout(OutletBinder& b) override {
    b.outlet("selectionButton", selectionButton);
    b.action("selectionButtonAction", &ChoiceView::selectionButtonAction);
  }
  void selectionButtonAction() { ++taps; }
};

class NotesScreen : public ViewController, public TableViewDataSource {
 public:
  Outlet<Label> titleLabel;
  Outlet<TableView> tableView;
  Outlet<ChoiceView> choice;
  Outlet<LayoutConstraint> tableBottom;
  // Bound but absent from the layout; it must stay empty without causing a fault.
  Outlet<Label> neverInLayout;
  int adds = 0;
  bool awoken = false;

  void bindLayout(OutletBinder& b) override {
    b.outlet("titleLabel", titleLabel);
    b.outlet("tableView", tableView);
    b.outlet("choice", choice);
    b.outlet("tableBottom", tableBottom);
    b.outlet("neverInLayout", neverInLayout);
    b.action("addButtonAction", &NotesScreen::addButtonAction);
  }
  // Records whether outlets were already bound when awakeFromLayout ran.
  void awakeFromLayout() override { awoken = static_cast<bool>(tableView); }
  void addButtonAction() { ++adds; }
  size_t numberOfRows(TableView&, size_t) override { return 3; }
  std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath path) override {
    // Dequeues by the prototype's reuse identifier, typed as NoteCell, so the titleLabel outlet is
    // usable right away.
    auto cell = table.dequeueReusableCell<NoteCell>("NoteCell", path);
    cell->titleLabel->setText("note " + std::to_string(path.row));
    return cell;
  }
};

// A constraint without "to" relates to the superview, and "to" names a sibling by its outlet or
// id. "b" picks the other attribute, "c" is the constant, and a constraint's own "outlet" binds
// the constraint object. "dataSource": true makes the screen the table's data source. "Broken"
// names a class that is not registered.
const char* kNotesLayout = R"({"screens": {
  "NotesScreen": {"class": "NotesScreen", "view": {"backgroundColor": "white", "subviews": [
    {"class": "Label", "outlet": "titleLabel", "text": "Notes", "font": ["Montserrat-Bold", 20],
     "constraints": [{"a": "top", "to": "safeArea"}, {"a": "centerX"}, {"a": "height", "c": 30}]},
    {"class": "Button", "id": "add", "title": "Add", "action": "addButtonAction", "cornerRadius": 20,
     "constraints": [{"a": "top", "to": "titleLabel", "b": "bottom", "c": 8}, {"a": "left", "c": 16},
                     {"a": "width", "c": 100}, {"a": "height", "c": 40}]},
    {"class": "ChoiceView", "outlet": "choice", "frame": [0, 0, 100, 50], "subviews": [
      {"class": "Button", "outlet": "selectionButton", "action": "selectionButtonAction"}]},
    {"class": "TableView", "outlet": "tableView", "rowHeight": 70, "dataSource": true,
     "constraints": [{"a": "top", "to": "add", "b": "bottom", "c": 10}, {"a": "left"}, {"a": "right"},
                     {"a": "bottom", "outlet": "tableBottom"}],
     "prototypes": [{"class": "NoteCell", "reuseIdentifier": "NoteCell", "subviews": [
        {"class": "Label", "outlet": "titleLabel", "constraints": [{"a": "left", "c": 15}, {"a": "centerY"}]}]}]}
  ]}},
  "Broken": {"class": "Unregistered", "view": {}}
}})";

struct LayoutFixture : ::testing::Test {
  LayoutClassRegistry registry;
  std::map<std::string, std::string> files{{"Notes", kNotesLayout}};
  std::map<std::string, int> reads;
  // Counts each read per name, and answers nullopt for files the map lacks.
  LayoutResources resources{[this](const std::string& name) -> std::optional<std::string> {
                              ++reads[name];
                              auto found = files.find(name);
                              if (found == files.end()) return std::nullopt;
                              return found->second;
                            },
                            registry};

  void SetUp() override {
    // Every class the layout names must be registered before any instantiate call, hence SetUp.
    registry.registerScreen<NotesScreen>("NotesScreen");
    registry.registerView<NoteCell>("NoteCell");
    registry.registerView<ChoiceView>("ChoiceView");
  }
  std::shared_ptr<NotesScreen> notes() {
    return std::dynamic_pointer_cast<NotesScreen>(resources.open("Notes")->instantiate("NotesScreen"));
  }
};

TEST_F(LayoutFixture, BuildsTheTreeAndBindsOutletsActionsAndPrototypes) {
  auto screen = notes();
  ASSERT_TRUE(screen);
  // instantiate creates the controller only; the view tree waits for view().
  EXPECT_FALSE(screen->isViewLoaded());
  EXPECT_FALSE(screen->titleLabel);
  auto root = screen->view();
  root->setSafeAreaInsets(EdgeInsets{47, 0, 34, 0});
  root->layoutIfNeeded();
  EXPECT_TRUE(screen->awoken);
  EXPECT_EQ(screen->titleLabel->text(), "Notes");
  EXPECT_EQ(screen->titleLabel->font(), (Font{"Montserrat-Bold", 20}));
  // Top is tied to the safe area, so it sits at the inset of 47.
  EXPECT_EQ(screen->titleLabel->frame().y, 47);
  EXPECT_FALSE(screen->neverInLayout);
  // Title 47 to 77, add button 85 to 125, and table top 125 + 10 = 135. The bottom reaches the 844
  // edge, so the height is 844 - 135 = 709.
  EXPECT_EQ(screen->tableView->frame(), (Rect{0, 135, 390, 709}));

  auto add = std::dynamic_pointer_cast<Button>(root->findView("add"));
  ASSERT_TRUE(add);
  deliverTap(*add);
  EXPECT_EQ(screen->adds, 1);
  // The selection button's action reaches ChoiceView's taps, not the screen.
  deliverTap(*screen->choice->selectionButton);
  EXPECT_EQ(screen->choice->taps, 1);

  screen->tableBottom->setConstant(-50);
  root->layoutIfNeeded();
  // The constraint bound through the tableBottom outlet moves the table's bottom up by 50: 709 -
  // 50 = 659.
  EXPECT_EQ(screen->tableView->frame().height, 659);
  auto cell = std::dynamic_pointer_cast<NoteCell>(screen->tableView->cellForRow({0, 2}));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->titleLabel->text(), "note 2");
  EXPECT_EQ(cell->reuseIdentifier(), "NoteCell");
}

TEST_F(LayoutFixture, ActionsHoldTheirOwnerWeakly) {
  auto screen = notes();
  auto root = screen->view();
  auto add = std::dynamic_pointer_cast<Button>(root->findView("add"));
  std::weak_ptr<ViewController> weak = screen;
  screen.reset();
  EXPECT_TRUE(weak.expired());
  // The view tree stays alive through root, but its actions do not keep the controller.
  deliverTap(*add);  // nothing to call, nothing happens
}

TEST_F(LayoutFixture, EachFileIsReadOnceAndMissingLayoutsGiveNothing) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(notes());
  // Three opens of the same file cost one read.
  EXPECT_EQ(reads["Notes"], 1);
  EXPECT_EQ(resources.open("Notes")->instantiate("Nothing"), nullptr);
  EXPECT_EQ(resources.open("Notes")->instantiate("Broken"), nullptr);
  // A missing file yields a resources object whose instantiate gives null, and the miss is cached
  // too: two opens, one read.
  EXPECT_EQ(resources.open("Absent")->instantiate("NotesScreen"), nullptr);
  EXPECT_EQ(resources.open("Absent")->instantiate("NotesScreen"), nullptr);
  EXPECT_EQ(reads["Absent"], 1);
}

TEST_F(LayoutFixture, PackagingFaultsStopWithAMessage) {
  struct Case {
    const char* view;
    const char* message;
  };
  const Case cases[] = {
      {R"({"subviews": [{"class": "Label", "outlet": "subtitleLabel"}]})", "NotesScreen has no outlet named subtitleLabel"},
      {R"({"subviews": [{"class": "Button", "action": "deleteAction"}]})", "NotesScreen has no action named deleteAction"},
      {R"({"subviews": [{"class": "Slider"}]})", "Layout Faulty: unknown view class Slider"},
      {R"({"subviews": [{"class": "Label", "outlet": "tableView"}]})", "The outlet tableView of NotesScreen has the wrong type"},
      {R"({"subviews": [{"constraints": [{"a": "top", "to": "nowhere"}]}]})", "names the unknown view nowhere"},
  };
  for (const Case& c : cases) {
    files["Faulty"] = std::string(R"({"screens": {"NotesScreen": {"view": )") + c.view + "}}}";
    // A new LayoutResources each round keeps the cached "Faulty" text from an earlier case.
    // Reading through files[name] serves the freshly replaced text.
    LayoutResources fresh(LayoutResources::Reader([this](const std::string& name) { return files[name]; }), registry);
    auto screen = fresh.open("Faulty")->instantiate("NotesScreen");
    // Each fault is found only when the view tree is built, not when the controller is made.
    ASSERT_TRUE(screen);
    // EXPECT_DEATH treats each message as a regular expression, so the full text need not match.
    EXPECT_DEATH(screen->view(), c.message) << c.view;
  }
}

}  // namespace
}  // namespace platform::ui
