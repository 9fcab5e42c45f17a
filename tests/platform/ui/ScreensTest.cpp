/*
 * Tests for view controller containment and presentation: navigation push and pop, tab selection
 * with a delegate, alerts, sheets, full-screen modals, root replacement and system pickers.
 * LoggingScreen writes lifecycle calls into a log shared with the test, with "+" marking an
 * animated willAppear. The expected logs fix the order: the disappearing screen finishes before
 * the appearing one loads or appears. Every screen here is shown inside a Window that is 390 by
 * 844 points.
 */
#include <gtest/gtest.h>

#include "platform/ui/AlertController.h"
#include "platform/ui/DocumentPickerController.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/PlayerViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ShareSheet.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {

// A screen that writes its lifecycle calls into a shared log.
class LoggingScreen : public ViewController {
 public:
  // The log is held by reference, so it must outlive the screen; in ScreensFixture both are
  // fixture members.
  LoggingScreen(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void viewDidLoad() override { log_.push_back(name_ + ".load"); }
  void viewWillAppear(bool animated) override { log_.push_back(name_ + ".willAppear" + (animated ? "+" : "")); }
  void viewDidAppear(bool) override { log_.push_back(name_ + ".didAppear"); }
  void viewWillDisappear(bool) override { log_.push_back(name_ + ".willDisappear"); }
  void viewDidDisappear(bool) override { log_.push_back(name_ + ".didDisappear"); }

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

// A tab delegate that records asks and selections by tab index, and can refuse through allow.
class Hooks : public TabBarControllerDelegate {
 public:
  bool shouldSelect(TabBarController& tabs, ViewController& screen) override {
    calls.push_back("should:" + std::to_string(indexOf(tabs, screen)));
    return allow;
  }
  void didSelect(TabBarController& tabs, ViewController& screen) override {
    calls.push_back("did:" + std::to_string(indexOf(tabs, screen)));
  }
  static size_t indexOf(TabBarController& tabs, ViewController& screen) {
    for (size_t i = 0; i < tabs.viewControllers().size(); ++i) {
      if (tabs.viewControllers()[i].get() == &screen) return i;
    }
    // 99 marks a screen not found among the tabs.
    return 99;
  }
  bool allow = true;
  std::vector<std::string> calls;
};

struct ScreensFixture : ::testing::Test {
  std::vector<std::string> log;
  std::shared_ptr<Window> window = std::make_shared<Window>();
  // Every screen made here logs into the same fixture log.
  std::shared_ptr<ViewController> screen(const std::string& name) { return std::make_shared<LoggingScreen>(name, log); }
};

TEST_F(ScreensFixture, PushAndPopOneScreenAnimated) {
  auto root = screen("root");
  auto navigation = NavigationController::make(root);
  navigation->setNavigationBarHidden(true);
  window->setRootViewController(navigation);
  auto pushed = screen("pushed");
  navigation->pushViewController(pushed, true);
  EXPECT_EQ(navigation->viewControllers().size(), 2u);
  EXPECT_EQ(pushed->navigationController(), navigation);
  // With the bar hidden, the pushed screen fills the whole window.
  EXPECT_EQ(pushed->view()->frame(), (Rect{0, 0, 390, 844}));
  EXPECT_EQ(navigation->popViewController(true), pushed);
  // A stack never pops its last screen.
  EXPECT_EQ(navigation->popViewController(true), nullptr);  // the root stays
  EXPECT_EQ(navigation->lastTransition()->kind, NavigationController::Transition::Pop);
  EXPECT_TRUE(navigation->lastTransition()->animated);
  EXPECT_EQ(pushed->navigationController(), nullptr);
  // Showing the root is not animated and so has no "+". The push hides root before pushed loads.
  // The pop's reappearance of root is animated.
  EXPECT_EQ(log, (std::vector<std::string>{"root.load", "root.willAppear", "root.didAppear", "root.willDisappear",
                                           "root.didDisappear", "pushed.load", "pushed.willAppear+", "pushed.didAppear",
                                           "pushed.willDisappear", "pushed.didDisappear", "root.willAppear+",
                                           "root.didAppear"}));
  // After the pop, only root's view remains in the navigation view.
  EXPECT_EQ(navigation->view()->subviews(), (std::vector<std::shared_ptr<View>>{root->view()}));
}

TEST_F(ScreensFixture, TabsKeepTheirStacksAndAskTheDelegateOnEveryTap) {
  auto first = NavigationController::make(screen("home"));
  auto second = NavigationController::make(screen("video"));
  auto tabs = std::make_shared<TabBarController>();
  auto hooks = std::make_shared<Hooks>();
  tabs->setDelegate(hooks);
  tabs->setViewControllers({first, second});
  window->setRootViewController(tabs);
  // Pushed onto the first tab's own stack; the switches below must keep it there.
  first->pushViewController(screen("list"), false);

  tabs->tabBar()->userTappedItem(1);
  // Tapping the tab that is already selected still asks and selects again, as the doubled
  // "should:1", "did:1" shows.
  tabs->tabBar()->userTappedItem(1);
  tabs->tabBar()->userTappedItem(0);
  window->layoutIfNeeded();
  EXPECT_EQ(hooks->calls, (std::vector<std::string>{"should:1", "did:1", "should:1", "did:1", "should:0", "did:0"}));
  EXPECT_EQ(first->viewControllers().size(), 2u);
  EXPECT_TRUE(first->topViewController()->isVisible());
  EXPECT_FALSE(second->topViewController()->isVisible());
  // A tab's content ends above the tab bar.
  EXPECT_EQ(first->view()->frame(), (Rect{0, 0, 390, 844 - TabBar::kHeight}));

  hooks->allow = false;
  tabs->tabBar()->userTappedItem(1);
  // A refused tap leaves the selection unchanged.
  EXPECT_EQ(tabs->selectedIndex(), 0u);
}

TEST_F(ScreensFixture, AlertButtonDismissesThenRunsItsHandler) {
  auto root = screen("root");
  window->setRootViewController(root);
  auto alert = std::make_shared<AlertController>("Error", "Unable", AlertStyle::Alert);
  std::vector<std::string> order;
  alert->addAction({"Ok", AlertActionStyle::Default, [&] {
                      // Reads the presentation state at the moment the handler runs.
                      order.push_back(root->presentedViewController() ? "handler-while-shown" : "handler");
                    }});
  alert->setPreferredAction(0);
  root->present(alert, true);
  EXPECT_EQ(window->topmostViewController(), alert);
  // The presented view is added on top of the window's subviews.
  EXPECT_EQ(window->subviews().back(), alert->view());
  EXPECT_EQ(alert->presentingViewController(), root);

  // A second presentation while one is shown is refused.
  root->present(std::make_shared<AlertController>("Other", std::nullopt, AlertStyle::Alert), false);
  EXPECT_EQ(root->presentedViewController(), alert);

  alert->userSelectedAction(0);
  // The action dismisses the alert before calling the handler, so the handler sees nothing
  // presented.
  EXPECT_EQ(order, (std::vector<std::string>{"handler"}));
  EXPECT_EQ(window->topmostViewController(), root);
  // Only the root's view remains after the dismissal.
  EXPECT_EQ(window->subviews().size(), 1u);
}

TEST_F(ScreensFixture, ChildScreensPresentOverTheirContainer) {
  auto inner = screen("inner");
  auto navigation = NavigationController::make(inner);
  window->setRootViewController(navigation);
  auto sheet = std::make_shared<ShareSheet>(std::vector<std::string>{"file:///tmp/video.mp4"});
  bool shared = false;
  sheet->setCompletion([&](bool completed) { shared = completed; });
  inner->present(sheet, true);
  // A screen inside a container presents through that container, so the navigation controller
  // holds the sheet.
  EXPECT_EQ(navigation->presentedViewController(), sheet);
  EXPECT_EQ(sheet->view()->frame().y, Window::kPageSheetTop);
  // Finishing calls the completion with the result and dismisses the sheet.
  sheet->userFinished(true);
  EXPECT_TRUE(shared);
  EXPECT_EQ(navigation->presentedViewController(), nullptr);
}

TEST_F(ScreensFixture, FullScreenPresentationHidesThePresenter) {
  auto root = screen("root");
  window->setRootViewController(root);
  auto modal = screen("modal");
  modal->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
  // Clears the root's own appearance entries so that only the presentation is checked.
  log.clear();
  root->present(modal, false);
  modal->dismiss(true);
  // The modal loads first, then the presenter fully disappears before the modal appears;
  // dismissing reverses this, with root's return animated.
  EXPECT_EQ(log, (std::vector<std::string>{"modal.load", "root.willDisappear", "root.didDisappear", "modal.willAppear",
                                           "modal.didAppear", "modal.willDisappear", "modal.didDisappear",
                                           "root.willAppear+", "root.didAppear"}));
}

TEST_F(ScreensFixture, ReplacingTheRootReleasesTheOldOne) {
  std::weak_ptr<ViewController> old;
  {
    auto first = screen("first");
    old = first;
    window->setRootViewController(first);
  }
  // The window was the only owner of first, so replacing it must free that screen and swap its
  // view.
  window->setRootViewController(screen("second"));
  EXPECT_TRUE(old.expired());
  EXPECT_EQ(window->subviews().size(), 1u);
}

}  // namespace
}  // namespace platform::ui

namespace platform::ui {
namespace {

// A delegate for both picker kinds. The image picker callbacks dismiss the picker themselves,
// while the document callback only records whether the picker is still presented.
class PickerAnswers : public ImagePickerControllerDelegate, public DocumentPickerControllerDelegate {
 public:
  void imagePickerDidFinishPicking(ImagePickerController& picker, const std::optional<std::string>& file) override {
    answers.push_back("image:" + file.value_or("none"));
    picker.dismiss(true);
  }
  void imagePickerDidCancel(ImagePickerController& picker) override {
    answers.push_back("image:cancel");
    picker.dismiss(true);
  }
  void documentPickerDidPick(DocumentPickerController& picker, const std::vector<std::string>& files) override {
    // "closed" here means the document picker was already dismissed before calling its delegate.
    answers.push_back("files:" + std::to_string(files.size()) + (picker.presentingViewController() ? " shown" : " closed"));
  }
  std::vector<std::string> answers;
};

TEST(SystemScreensTest, PickersAnswerTheirDelegateAndThePlayerCloses) {
  auto window = std::make_shared<Window>();
  auto root = std::make_shared<ViewController>();
  window->setRootViewController(root);
  auto answers = std::make_shared<PickerAnswers>();

  auto library = std::make_shared<ImagePickerController>(std::vector<std::string>{"public.movie", "public.video"});
  library->setDelegate(answers);
  root->present(library, true);
  library->userPicked("/data/picked/clip.mov");
  // The delegate's dismiss removed the image picker.
  EXPECT_FALSE(root->presentedViewController());

  auto files = std::make_shared<DocumentPickerController>(std::vector<std::string>{"public.movie"}, true);
  files->setDelegate(answers);
  root->present(files, true);
  files->userPicked({"/data/picked/a.mp4", "/data/picked/b.mp4"});

  auto player = std::make_shared<PlayerViewController>("/data/picked/a.mp4");
  // The completion runs after presentation, starting playback.
  root->present(player, true, [&] { player->play(); });
  EXPECT_TRUE(player->isPlaying());
  EXPECT_EQ(window->topmostViewController(), player);
  player->userClosed();
  EXPECT_EQ(window->topmostViewController(), root);
  // "files:2 closed" shows the document picker dismissed itself, so the player could then be
  // presented.
  EXPECT_EQ(answers->answers, (std::vector<std::string>{"image:/data/picked/clip.mov", "files:2 closed"}));
}

}  // namespace
}  // namespace platform::ui
