/*
 * Drives the video choosing screen through its source sheet, library and files pickers, share
 * sheet and delayed player, with the still extractor replaced by a gate the test controls.
 * GatedStills hands the screen an extractor that blocks each call until the test releases that
 * file or opens the gate, so each test decides when a still arrives and with what, and can count
 * how many were made. The fixture builds the screen inside a navigation stack on a window and
 * reads the visible controls as a space-separated string in a fixed order. It also waits on the
 * main queue until the loading indicator hides. TearDown opens the gate so no extractor stays
 * blocked, and clears any audio refusal.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>

#include "app/App/ScreenFactory.h"
#include "app/ViewControllers/Video/VideoChooseViewController.h"
#include "platform/runtime/DebugLog.h"
#include "platform/services/media/AudioSession.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PlayerViewController.h"
#include "platform/ui/ShareSheet.h"
#include "platform/ui/Window.h"
#include "tests/app/ui/AppResources.h"
#include "tests/support/MainLoop.h"

namespace wrenfold {
namespace {

namespace ui = platform::ui;

// Stills that are made only when the test lets them: each file waits until released, then
// answers with what the test said (none for a file that gives no picture).
class GatedStills {
 public:
  // Captures the shared state by value, so the extractor the screen keeps stays tied to the same
  // state the test releases into.
  FrameExtractor extractor() {
    return [state = state_](const std::string& file) {
      std::unique_lock lock(state->mutex);
      // The predicate also covers a release that happened before the wait began, and it guards
      // against spurious wakeups.
      state->changed.wait(lock, [&] { return state->open || state->released.count(file) > 0; });
      ++state->made;
      // For a file never released, operator[] inserts none, which is what an opened gate answers.
      // A released file keeps its entry, so a second call for it does not block.
      return state->released[file];
    };
  }
  // Releasing the same file again replaces its answer for later calls.
  void release(const std::string& file, std::optional<std::string> png) {
    std::lock_guard lock(state_->mutex);
    state_->released[file] = std::move(png);
    state_->changed.notify_all();
  }
  // Lets every waiting and later still go, with no picture (end of a test).
  void openAll() {
    std::lock_guard lock(state_->mutex);
    state_->open = true;
    state_->changed.notify_all();
  }
  // Counts calls that have passed the gate; the count is raised before the answer is returned.
  int made() const {
    std::lock_guard lock(state_->mutex);
    return state_->made;
  }

 private:
  struct State {
    // Mutable so the const made() can lock it.
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, std::optional<std::string>> released;
    int made = 0;
    bool open = false;
  };
  // Shared so that every extractor copy and this object see the same map, count and gate.
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

struct VideoChooseTest : testsupport::MainQueueTest {
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<ui::NavigationController> stack;
  std::shared_ptr<VideoChooseViewController> screen;
  GatedStills stills;

  void SetUp() override {
    MainQueueTest::SetUp();
    apptest::usePackagedResources();
  }
  void TearDown() override {
    // Opens the gate before the base TearDown so no extractor call is left waiting. The refusal is
    // cleared so it does not carry into the next test.
    stills.openAll();
    platform::services::AudioSession::shared().setRefusal(std::nullopt);
    MainQueueTest::TearDown();
  }
  void show() {
    screen = instantiateScreen<VideoChooseViewController>(kMainLayout);
    // Replaced right after instantiation and before the screen is placed on the window.
    screen->frameExtractor = stills.extractor();
    stack = ui::NavigationController::make(screen);
    window->setRootViewController(stack);
    // Lays out once so visibility and corner radii are settled before the first checks.
    window->layoutIfNeeded();
  }
  // The controls on screen, in a fixed order.
  std::string arrangement() {
    std::string shown;
    const std::pair<const char*, std::shared_ptr<ui::View>> views[] = {
        {"select", screen->selectButton.get()},       {"image", screen->imageView.get()},
        {"loading", screen->loadingIndicator.get()}, {"share", screen->shareButton.get()},
        {"play", screen->videoIconButton.get()},      {"cancel", screen->cancelButton.get()}};
    for (const auto& [name, view] : views) {
      // Names are joined by single spaces in the list's order, e.g. "select image" for the empty
      // screen.
      if (!view->isHidden()) shown += shown.empty() ? name : std::string(" ") + name;
    }
    return shown;
  }
  // The description of the play button's background, "none" when no still is set.
  std::string still() { return screen->videoIconButton->backgroundImage().description(); }
  // Tapping select presents the sheet; the cast gives null if anything else is presented.
  std::shared_ptr<ui::AlertController> sourceChoice() {
    screen->selectButton->sendActions(ui::ControlEvent::PrimaryAction);
    return std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController());
  }
  template <typename Picker>
  std::shared_ptr<Picker> openPicker(size_t action) {
    auto sheet = sourceChoice();
    if (!sheet) return nullptr;
    sheet->userSelectedAction(action);
    return std::dynamic_pointer_cast<Picker>(screen->presentedViewController());
  }
  void pickFile(const std::string& file) {
    auto picker = openPicker<ui::DocumentPickerController>(1);
    // A failed assertion here returns only from this helper, not from the calling test.
    ASSERT_TRUE(picker);
    picker->userPicked({file});
  }
  void waitForStill(const std::string& file, std::optional<std::string> png) {
    // The release is what lets the blocked extraction finish; the main queue then runs until the
    // screen has handled it.
    stills.release(file, std::move(png));
    ASSERT_TRUE(testsupport::runMainUntil([&] { return screen->loadingIndicator->isHidden(); }));
  }
};

// The three arrangements: nothing picked, a pick whose still is pending, and a pick whose still
// has been handled.
constexpr const char* kEmpty = "select image";
constexpr const char* kPickedLoading = "select loading share play cancel";
constexpr const char* kPicked = "select share play cancel";

TEST_F(VideoChooseTest, OpensEmptyWithRoundedButtonsAndAsksForPlaybackSound) {
  // The capture starts before show so that lines logged while showing are seen.
  platform::DebugLogCapture log;
  show();
  EXPECT_EQ(arrangement(), kEmpty);
  EXPECT_EQ(screen->selectButton->cornerRadius(), 20);
  EXPECT_TRUE(screen->selectButton->clipsToBounds());
  EXPECT_EQ(screen->shareButton->cornerRadius(), 15);
  EXPECT_TRUE(screen->shareButton->clipsToBounds());
  // Showing the screen sets the shared audio session to playback.
  EXPECT_EQ(platform::services::AudioSession::shared().category(), platform::services::AudioSessionCategory::playback);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(VideoChooseTest, ARefusedAudioSessionIsLoggedAndChangesNothingElse) {
  // The refusal is set before show, so the screen's category request fails.
  platform::services::AudioSession::shared().setRefusal("no output device");
  platform::DebugLogCapture log;
  show();
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Setting category to AVAudioSessionCategoryPlayback failed."});
  EXPECT_EQ(arrangement(), kEmpty);
  // The refusal does not stop picking: the pick still starts loading.
  pickFile("/videos/a.mp4");
  EXPECT_EQ(arrangement(), kPickedLoading);
  waitForStill("/videos/a.mp4", "png-a");
}

TEST_F(VideoChooseTest, TheSourceChoiceAndEveryCancelLeaveTheScreenAsItWas) {
  show();
  auto sheet = sourceChoice();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->preferredStyle(), ui::AlertStyle::ActionSheet);
  EXPECT_EQ(sheet->alertTitle(), "Select Source");
  EXPECT_FALSE(sheet->message());
  std::vector<std::string> actions;
  for (const auto& action : sheet->actions()) {
    actions.push_back(action.title + "/" + std::string(ui::alertActionStyleName(action.style)));
  }
  EXPECT_EQ(actions, (std::vector<std::string>{"Library/default", "Files/default", "Cancel/cancel"}));

  // Each way of backing out, from the empty and from the picked arrangement.
  const std::vector<std::pair<const char*, std::function<void()>>> cancels = {
      {"sheet", [&] { sourceChoice()->userSelectedAction(2); }},
      {"library", [&] { openPicker<ui::ImagePickerController>(0)->userCancelled(); }},
      {"library without a file", [&] { openPicker<ui::ImagePickerController>(0)->userPicked(std::nullopt); }},
      {"files", [&] { openPicker<ui::DocumentPickerController>(1)->userCancelled(); }},
      {"files without a file", [&] { openPicker<ui::DocumentPickerController>(1)->userPicked({}); }},
  };
  // Closes the sheet opened above before the loop starts its rounds.
  sheet->userSelectedAction(2);
  // The first round starts from the empty screen; the second round starts after one pick whose
  // still has arrived.
  for (bool picked : {false, true}) {
    if (picked) {
      pickFile("/videos/kept.mp4");
      waitForStill("/videos/kept.mp4", "png-kept");
    }
    for (const auto& [name, cancel] : cancels) {
      cancel();
      EXPECT_FALSE(screen->presentedViewController()) << name;
      EXPECT_EQ(arrangement(), picked ? kPicked : kEmpty) << name;
      EXPECT_EQ(screen->currentUrl, picked ? std::optional<std::string>("/videos/kept.mp4") : std::nullopt) << name;
    }
  }
  // Only the one kept pick made a still; no cancel started an extraction.
  EXPECT_EQ(stills.made(), 1);
}

TEST_F(VideoChooseTest, ThePickersAskForVideosAndHandTheFileOver) {
  show();
  auto library = openPicker<ui::ImagePickerController>(0);
  ASSERT_TRUE(library);
  EXPECT_EQ(library->mediaTypes(), (std::vector<std::string>{"public.movie", "public.video"}));
  // The library picker answers with a single path, which becomes the current file.
  library->userPicked("/data/picked-files/1/holiday.mov");
  EXPECT_FALSE(screen->presentedViewController()) << "the library picker is closed after its answer";
  EXPECT_EQ(screen->currentUrl, "/data/picked-files/1/holiday.mov");
  EXPECT_EQ(arrangement(), kPickedLoading);

  auto files = openPicker<ui::DocumentPickerController>(1);
  ASSERT_TRUE(files);
  EXPECT_EQ(files->contentTypes(),
            (std::vector<std::string>{"public.movie", "public.video", "public.audiovisual-content"}));
  EXPECT_TRUE(files->asCopy());
  // With two files picked, only the first is used.
  files->userPicked({"/data/picked-files/2/first.mp4", "/data/picked-files/3/second.mp4"});
  EXPECT_EQ(screen->currentUrl, "/data/picked-files/2/first.mp4");
  // The stale still for holiday.mov is released with none, so its extraction can end; the wait
  // then covers the newer file.
  stills.release("/data/picked-files/1/holiday.mov", std::nullopt);
  waitForStill("/data/picked-files/2/first.mp4", "png-first");

  screen->shareButton->sendActions(ui::ControlEvent::PrimaryAction);
  auto sheet = std::dynamic_pointer_cast<ui::ShareSheet>(screen->presentedViewController());
  ASSERT_TRUE(sheet);
  // The share sheet carries the current file's path.
  EXPECT_EQ(sheet->items(), std::vector<std::string>{"/data/picked-files/2/first.mp4"});
}

TEST_F(VideoChooseTest, TheStillArrivesOnThePlayButtonOrItsAbsenceStillLeavesPlayAndShare) {
  show();
  pickFile("/videos/a.mp4");
  waitForStill("/videos/a.mp4", "png-a");
  EXPECT_EQ(arrangement(), kPicked);
  EXPECT_FALSE(screen->loadingIndicator->isAnimating());
  ASSERT_EQ(screen->videoIconButton->backgroundImage().kind(), ui::Image::Kind::Loaded);
  EXPECT_EQ(screen->videoIconButton->backgroundImage().data()->bytes, "png-a");
  // The description is a data address holding the still's bytes as PNG.
  EXPECT_EQ(still(), "loaded:data:image/png;base64,cG5nLWE=");

  pickFile("/videos/not-a-video.mp4");
  EXPECT_EQ(arrangement(), kPickedLoading);
  // With no picture, the loading indicator still hides, and play and share stay shown.
  waitForStill("/videos/not-a-video.mp4", std::nullopt);
  EXPECT_EQ(arrangement(), kPicked);
  EXPECT_EQ(still(), "none");

  screen->shareButton->sendActions(ui::ControlEvent::PrimaryAction);
  EXPECT_TRUE(std::dynamic_pointer_cast<ui::ShareSheet>(screen->presentedViewController()));
  // The share sheet is finished before play is tapped.
  std::dynamic_pointer_cast<ui::ShareSheet>(screen->presentedViewController())->userFinished(true);
  screen->videoIconButton->sendActions(ui::ControlEvent::PrimaryAction);
  // The player appears only after the half-second delay.
  advance(0.5);
  auto player = std::dynamic_pointer_cast<ui::PlayerViewController>(screen->presentedViewController());
  ASSERT_TRUE(player);
  EXPECT_EQ(player->file(), "/videos/not-a-video.mp4");
}

TEST_F(VideoChooseTest, AStillOfAReplacedVideoIsDropped) {
  show();
  pickFile("/videos/first.mp4");
  // The second pick arrives before the first still, which makes the first still stale.
  pickFile("/videos/second.mp4");
  waitForStill("/videos/second.mp4", "png-second");
  // The first still is released only after the second has been handled.
  stills.release("/videos/first.mp4", "png-first");
  // Waits until both extractions have run, then drains the main queue so any delivery of the first
  // still happens before the checks.
  ASSERT_TRUE(testsupport::runMainUntil([&] { return stills.made() == 2; }));
  testsupport::drainMain();
  // The second still survives, so the late first still was dropped.
  EXPECT_EQ(screen->videoIconButton->backgroundImage().data()->bytes, "png-second");
  EXPECT_EQ(screen->currentUrl, "/videos/second.mp4");

  // Put aside, then another pick: the new still replaces the old.
  screen->cancelButton->sendActions(ui::ControlEvent::PrimaryAction);
  EXPECT_EQ(arrangement(), kEmpty);
  pickFile("/videos/third.mp4");
  EXPECT_EQ(arrangement(), kPickedLoading);
  waitForStill("/videos/third.mp4", "png-third");
  EXPECT_EQ(arrangement(), kPicked);
  EXPECT_EQ(screen->videoIconButton->backgroundImage().data()->bytes, "png-third");
}

TEST_F(VideoChooseTest, PlayPresentsThePlayerHalfASecondLaterAndStartsIt) {
  show();
  // With no video, neither tap presents anything, even after a full second.
  screen->videoIconButton->sendActions(ui::ControlEvent::PrimaryAction);
  screen->shareButton->sendActions(ui::ControlEvent::PrimaryAction);
  advance(1);
  EXPECT_FALSE(screen->presentedViewController()) << "nothing without a video";

  pickFile("/videos/a.mp4");
  // Before the still is ready.
  screen->videoIconButton->sendActions(ui::ControlEvent::PrimaryAction);
  // Nothing is shown at 0.49 s; one more 0.01 s reaches the 0.5 s delay.
  advance(0.49);
  EXPECT_FALSE(screen->presentedViewController());
  advance(0.01);
  auto player = std::dynamic_pointer_cast<ui::PlayerViewController>(screen->presentedViewController());
  ASSERT_TRUE(player);
  EXPECT_EQ(player->file(), "/videos/a.mp4");
  EXPECT_TRUE(player->isPlaying());
  EXPECT_EQ(player->modalPresentationStyle(), ui::ModalPresentationStyle::FullScreen);
  // The presentation is animated; the optional is dereferenced, assuming a transition was
  // recorded.
  EXPECT_TRUE(*screen->lastTransitionAnimated());

  // The still arrives while the player is up, and it does not disturb the player.
  waitForStill("/videos/a.mp4", "png-a");
  player->userClosed();
  EXPECT_FALSE(screen->presentedViewController());
  EXPECT_EQ(arrangement(), kPicked);
}

TEST_F(VideoChooseTest, APlayerDueAfterTheScreenHasGoneIsNotShown) {
  show();
  pickFile("/videos/a.mp4");
  screen->videoIconButton->sendActions(ui::ControlEvent::PrimaryAction);
  // Held weakly, so the test can confirm the screen really goes away.
  std::weak_ptr<VideoChooseViewController> gone = screen;
  // Drops every strong reference the test holds: the window's root, the stack and the screen.
  window->setRootViewController(nullptr);
  stack.reset();
  screen.reset();
  EXPECT_TRUE(gone.expired()) << "the delayed presentation holds the screen weakly";
  // The delayed presentation falls due after the screen is gone and must do nothing.
  advance(0.5);
  // The pending extraction is then let finish, and the queue is drained so a late still meets no
  // screen.
  stills.release("/videos/a.mp4", std::nullopt);
  ASSERT_TRUE(testsupport::runMainUntil([&] { return stills.made() == 1; }));
  testsupport::drainMain();
}

}  // namespace
}  // namespace wrenfold
