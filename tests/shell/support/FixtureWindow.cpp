/*
 * Builds the window the shell tests run against: a tab bar controller whose two tabs are
 * navigation controllers holding ControlsScreen and OtherScreen. ControlsScreen lays out buttons,
 * a hidden box and a non-interactive box, a text field, a switch, a symbol image and a 200-row
 * table. It reacts to events by changing its labels, pushing PushedScreen, presenting alerts,
 * sheets, pickers and a player, or opening an address and sharing. Its actions and completions
 * capture only weak pointers or nothing, so none holds an owning reference to the screen or its
 * labels.
 */
#include "tests/shell/support/FixtureWindow.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/DocumentPickerController.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PlayerViewController.h"
#include "platform/ui/ShareSheet.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextFieldDelegate.h"

namespace shelltest {

namespace ui = platform::ui;

namespace {

// Creates a T and gives it a frame and identifier before adding it to parent; the identifier is
// the name shown after # in the printed tree and the outlet name the tests look up.
template <typename T>
std::shared_ptr<T> add(ui::View& parent, const char* identifier, ui::Rect frame) {
  auto view = std::make_shared<T>();
  view->setFrame(frame);
  view->setIdentifier(identifier);
  parent.addSubview(view);
  return view;
}

std::shared_ptr<ui::Label> label(ui::View& parent, const char* identifier, ui::Rect frame, const char* text) {
  auto view = add<ui::Label>(parent, identifier, frame);
  view->setText(text);
  return view;
}

std::shared_ptr<ui::Button> button(ui::View& parent, const char* identifier, ui::Rect frame, const char* title,
                                   std::function<void()> action) {
  auto view = add<ui::Button>(parent, identifier, frame);
  view->setTitle(title);
  // Each action is named after its identifier plus Action, so pushButton's is pushButtonAction.
  view->addAction(ui::ControlEvent::PrimaryAction, std::string(identifier) + "Action", std::move(action));
  return view;
}

class PushedScreen : public ui::ViewController {
 public:
  void loadView() override {
    // 761 is the window's 844 less the 83-point tab bar, the height the text tree shows for each
    // tab's screen.
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 390, 761});
    root->setBackgroundColor(ui::Color::white());
    label(*root, "pushedLabel", {20, 60, 350, 30}, "Pushed");
    // The back action lives in a button owned by this controller's view, so it captures a weak
    // pointer, since a strong one would form an ownership cycle; it pops only while the screen is
    // still in a navigation controller.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    button(*root, "backButton", {20, 100, 100, 40}, "Back", [weak] {
      auto self = weak.lock();
      if (self && self->navigationController()) self->navigationController()->popViewController(true);
    });
    setView(root);
  }
};

class OtherScreen : public ui::ViewController {
 public:
  void loadView() override {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 390, 761});
    root->setBackgroundColor(ui::Color::white());
    label(*root, "otherLabel", {20, 60, 350, 30}, "Other");
    setView(root);
  }
};

class ControlsScreen : public ui::ViewController,
                       public ui::TableViewDataSource,
                       public ui::TableViewDelegate,
                       public ui::TextFieldDelegate,
                       public ui::ImagePickerControllerDelegate,
                       public ui::DocumentPickerControllerDelegate {
 public:
  explicit ControlsScreen(std::filesystem::path sharedFile) : sharedFile_(std::move(sharedFile)) {}

  void loadView() override {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 390, 761});
    root->setBackgroundColor(ui::Color::white());
    title_ = label(*root, "titleLabel", {20, 50, 350, 30}, "Controls");
    // weakAs yields weak pointers typed as this class or one of its delegate bases; with() turns a
    // member function into an action that calls it only while the screen still exists.
    std::weak_ptr<ControlsScreen> weak = weakAs<ControlsScreen>();
    auto with = [weak](void (ControlsScreen::*member)()) {
      return [weak, member] {
        if (auto self = weak.lock()) ((*self).*member)();
      };
    };
    button(*root, "pushButton", {20, 90, 80, 36}, "Push", with(&ControlsScreen::push));
    button(*root, "alertButton", {110, 90, 80, 36}, "Alert", with(&ControlsScreen::showAlert));
    button(*root, "sheetButton", {200, 90, 80, 36}, "Sheet", with(&ControlsScreen::showSheet));
    button(*root, "openButton", {290, 90, 80, 36}, "Open", [] { ui::Application::shared().open("tg://resolve?domain=wrenfold"); });
    button(*root, "shareButton", {20, 130, 80, 36}, "Share", with(&ControlsScreen::share));
    // Three buttons are placed so that one is disabled, one sits inside a hidden box and one sits
    // inside a box with user interaction turned off.
    button(*root, "disabledButton", {110, 130, 100, 36}, "Disabled", [] {})->setEnabled(false);
    auto hidden = add<ui::View>(*root, "hiddenBox", {220, 130, 60, 36});
    hidden->setHidden(true);
    button(*hidden, "hiddenButton", {0, 0, 60, 36}, "Hidden", [] {});
    auto deaf = add<ui::View>(*root, "deafBox", {290, 130, 80, 36});
    deaf->setUserInteractionEnabled(false);
    button(*deaf, "deafButton", {0, 0, 80, 36}, "Deaf", [] {});

    auto field = add<ui::TextField>(*root, "nameField", {20, 175, 200, 36});
    field->setPlaceholder("Name");
    field->setDelegate(weakAs<ui::TextFieldDelegate>());
    echo_ = label(*root, "echoLabel", {230, 175, 140, 36}, "");
    std::weak_ptr<ui::TextField> weakField = field;
    // Each edit copies the field's current text into echoLabel, holding both the screen and the
    // field weakly and skipping the echo if either is gone.
    field->addAction(ui::ControlEvent::EditingChanged, "nameChanged", [weak, weakField] {
      auto self = weak.lock();
      auto typed = weakField.lock();
      if (self && typed) self->echo_->setText(typed->text());
    });
    returns_ = label(*root, "returnLabel", {20, 215, 200, 24}, "Returns 0");
    add<ui::Switch>(*root, "toggle", {230, 215, 51, 31});
    add<ui::ImageView>(*root, "symbolImage", {300, 215, 24, 24})->setImage(ui::Image::systemSymbol("link"));

    button(*root, "pickButton", {20, 250, 80, 36}, "Pick", with(&ControlsScreen::pickVideo));
    button(*root, "filesButton", {110, 250, 80, 36}, "Files", with(&ControlsScreen::pickFiles));
    button(*root, "playButton", {200, 250, 80, 36}, "Play", with(&ControlsScreen::play));
    selected_ = label(*root, "selectedLabel", {20, 290, 350, 24}, "Selected none");
    table_ = add<ui::TableView>(*root, "tableView", {0, 320, 390, 441});
    table_->setRowHeight(44);
    table_->registerClass<ui::TableViewCell>("Row");
    table_->setDataSource(weakAs<ui::TableViewDataSource>());
    table_->setDelegate(weakAs<ui::TableViewDelegate>());
    setView(root);
  }

  // Return raises the count shown in returnLabel, so the first return shows Returns 1. It then
  // gives up focus and lets the return go ahead.
  bool textFieldShouldReturn(ui::TextField& field) override {
    returns_->setText("Returns " + std::to_string(++returnCount_));
    field.resignFirstResponder();
    return true;
  }

  // The label shows the chosen file's name, or nothing when no file came back, and the picker is
  // dismissed in both cases.
  void imagePickerDidFinishPicking(ui::ImagePickerController& picker, const std::optional<std::string>& file) override {
    title_->setText("Picked " + (file ? std::filesystem::path(*file).filename().string() : std::string("nothing")));
    picker.dismiss(true);
  }
  void imagePickerDidCancel(ui::ImagePickerController& picker) override {
    title_->setText("Pick cancelled");
    picker.dismiss(true);
  }
  // Each picked file's name is appended after Files, so files a and b give "Files a b".
  void documentPickerDidPick(ui::DocumentPickerController&, const std::vector<std::string>& files) override {
    std::string names;
    for (const auto& file : files) names += " " + std::filesystem::path(file).filename().string();
    title_->setText("Files" + names);
  }

  // 200 rows of 44 points make 8800 points of content in a 441-point table, about ten rows visible
  // at once, so scrolling dequeues cells and reuses them for other rows.
  size_t numberOfRows(ui::TableView&, size_t) override { return 200; }
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath path) override {
    auto cell = table.dequeueReusableCell("Row", path);
    cell->textLabel()->setText("Row " + std::to_string(path.row));
    return cell;
  }
  // The row number goes into selectedLabel and the row is deselected at once, so no selection
  // remains.
  void didSelectRow(ui::TableView& table, ui::IndexPath path) override {
    selected_->setText("Selected " + std::to_string(path.row));
    table.deselectRow(path, true);
  }

 private:
  // Assumes the screen sits inside a navigation controller, as the constructor below sets up.
  void push() { navigationController()->pushViewController(std::make_shared<PushedScreen>(), true); }

  void showAlert() {
    auto alert = std::make_shared<ui::AlertController>("Error", "Something went wrong", ui::AlertStyle::Alert);
    std::weak_ptr<ui::Label> title = title_;
    alert->addAction({"Ok", ui::AlertActionStyle::Default, [title] {
                        if (auto shown = title.lock()) shown->setText("Alert closed");
                      }});
    present(alert, true);
  }

  void showSheet() {
    auto sheet = std::make_shared<ui::AlertController>("Choose", std::nullopt, ui::AlertStyle::ActionSheet);
    std::weak_ptr<ui::Label> title = title_;
    // Actions are added in order, so index 0 is First, 1 is Second and 2 is Cancel, and each
    // writes its own name into the title label.
    for (auto [name, style] : {std::pair{"First", ui::AlertActionStyle::Default}, std::pair{"Second", ui::AlertActionStyle::Default},
                               std::pair{"Cancel", ui::AlertActionStyle::Cancel}}) {
      sheet->addAction({name, style, [title, name = std::string(name)] {
                          if (auto shown = title.lock()) shown->setText(name);
                        }});
    }
    present(sheet, true);
  }

  void pickVideo() {
    auto picker = std::make_shared<ui::ImagePickerController>(std::vector<std::string>{"public.movie"});
    picker->setDelegate(weakAs<ui::ImagePickerControllerDelegate>());
    present(picker, true);
  }

  void pickFiles() {
    auto picker = std::make_shared<ui::DocumentPickerController>(std::vector<std::string>{"public.movie"}, true);
    picker->setDelegate(weakAs<ui::DocumentPickerControllerDelegate>());
    present(picker, true);
  }

  void play() {
    auto player = std::make_shared<ui::PlayerViewController>(sharedFile_.string());
    std::weak_ptr<ui::PlayerViewController> shown = player;
    // Playback starts in the presentation's completion, and only if the player still exists by
    // then.
    present(player, true, [shown] {
      if (auto playing = shown.lock()) playing->play();
    });
  }

  void share() {
    // Shares an address and the shared file as a file URL, and the completion writes into the
    // title label whether the share was carried out.
    auto sheet = std::make_shared<ui::ShareSheet>(
        std::vector<std::string>{"https://t.me/wrenfold", "file://" + sharedFile_.string()});
    std::weak_ptr<ui::Label> title = title_;
    sheet->setCompletion([title](bool completed) {
      if (auto shown = title.lock()) shown->setText(completed ? "Shared" : "Not shared");
    });
    present(sheet, true);
  }

  std::filesystem::path sharedFile_;
  std::shared_ptr<ui::Label> title_, echo_, returns_, selected_;
  std::shared_ptr<ui::TableView> table_;
  int returnCount_ = 0;
};

}  // namespace

// The Controls tab comes first and so is selected at start. Each screen gets its own navigation
// controller, and both tabs use symbol images.
FixtureWindow::FixtureWindow(std::filesystem::path sharedFile) {
  window = std::make_shared<ui::Window>();
  tabs = std::make_shared<ui::TabBarController>();
  auto controls = std::make_shared<ControlsScreen>(std::move(sharedFile));
  controls->tabBarItem()->title = "Controls";
  controls->tabBarItem()->image = ui::Image::systemSymbol("link");
  auto other = std::make_shared<OtherScreen>();
  other->tabBarItem()->title = "Other";
  other->tabBarItem()->image = ui::Image::systemSymbol("smiley.fill");
  tabs->setViewControllers({ui::NavigationController::make(controls), ui::NavigationController::make(other)});
  window->setRootViewController(tabs);
}

}  // namespace shelltest
