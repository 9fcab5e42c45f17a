/*
 * Runs the launch screen on one CompletionGroup: the video takes a share in viewDidLoad and each
 * load attempt takes another, and the group's main-queue notification settles the attempt as done
 * or failed. The player, its layer and the tap gesture are made lazily on first access. The
 * video-end and activity observations sit in observations_ until the video ends, when they are
 * dropped together. A retry reuses the same group, and by then the video's share is already gone.
 */
#include "app/App/LandingViewController.h"

#include "app/App/FirebaseManager.h"
#include "platform/runtime/BindWeak.h"
#include "platform/runtime/MainQueue.h"
#include "platform/runtime/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/OutletBinder.h"

namespace wrenfold {

namespace ui = platform::ui;
using platform::services::MediaPlayer;
using platform::services::PlayerLayer;

std::string LandingViewController::maintenanceMessage(const std::vector<LocalError>& errors) {
  std::string text =
      "We\u2019re sorry for the inconvenience,\nthe App is on maintenance for the next 30min, please try again "
      "later.\n(code: ";
  // Codes are appended with no separator: [firebaseLogin, adminConfig] gives "(code: 46)", and no
  // errors give "(code: )".
  for (LocalError error : errors) text += std::to_string(static_cast<int>(error));
  return text + ")";
}

void LandingViewController::bindLayout(ui::OutletBinder& binder) {
  binder.outlet("containerView", containerView);
  binder.outlet("loadingIndicator", loadingIndicator);
  binder.outlet("errorLabel", errorLabel);
  binder.outlet("retryButton", retryButton);
  // These names must match the ones the layout uses.
  binder.action("retryButtonAction", &LandingViewController::retryButtonAction);
}

const std::shared_ptr<MediaPlayer>& LandingViewController::player() {
  if (!player_) {
    // The path is the resources folder plus "launch-video.mp4".
    player_ = MediaPlayer::make(platform::appPaths().resources / (std::string(kVideoName) + kVideoExtension));
  }
  return player_;
}

const std::shared_ptr<PlayerLayer>& LandingViewController::playerLayer() {
  if (!playerLayer_) {
    playerLayer_ = std::make_shared<PlayerLayer>(player());
    playerLayer_->setIdentifier("playerLayer");
  }
  return playerLayer_;
}

const std::shared_ptr<ui::TapGestureRecognizer>& LandingViewController::tapGesture() {
  if (!tapGesture_) {
    tapGesture_ = std::make_shared<ui::TapGestureRecognizer>(platform::bindWeak(&LandingViewController::tapAction, this));
  }
  return tapGesture_;
}

void LandingViewController::viewDidLoad() {
  // Hidden while the video plays; videoEnded shows it again.
  containerView->setHidden(true);
  playerLayer()->setVideoGravity(PlayerLayer::VideoGravity::resizeAspectFill);
  // Sized once here; viewDidLayoutSubviews keeps it matching later bounds.
  playerLayer()->setFrame(view()->bounds());
  view()->addSubview(playerLayer());
  // Observation starts before play, so the end of the video cannot be missed.
  observeNotifications();
  group_.enter();  // the video's share, left when it ends
  player()->play();
  // Runs after the video's share was taken, so the group cannot empty before the video has ended
  // too.
  loadData();
  view()->addGestureRecognizer(tapGesture());
}

void LandingViewController::observeNotifications() {
  auto& center = ui::NotificationCenter::shared();
  observations_.push_back(
      player()->currentItem()->observeDidPlayToEnd(platform::bindWeak(&LandingViewController::playerDidFinishPlaying, this)));
  observations_.push_back(center.addObserver(
      ui::Application::kWillResignActiveNotification,
      platform::bindWeak([](LandingViewController& self, const auto&) { self.appMovedToBackground(); }, this)));
  observations_.push_back(center.addObserver(
      ui::Application::kDidBecomeActiveNotification,
      platform::bindWeak([](LandingViewController& self, const auto&) { self.appMovedToForeground(); }, this)));
}

void LandingViewController::viewDidLayoutSubviews() {
  // Checks the field, not playerLayer(), so layout never creates the layer.
  if (playerLayer_) playerLayer_->setFrame(view()->bounds());
}

void LandingViewController::playerDidFinishPlaying() { videoEnded(false); }

void LandingViewController::tapAction() { videoEnded(true); }

void LandingViewController::videoEnded(bool byTap) {
  playerLayer()->removeFromSuperview();
  // Removed only when tapped; in both cases the gesture is disabled below.
  if (byTap) view()->removeGestureRecognizer(*tapGesture());
  containerView->setHidden(false);
  group_.leave();
  // Both ways of ending are switched off here, so the video's share is left exactly once.
  tapGesture()->setEnabled(false);
  // Clearing the tokens ends the video-end and activity observations together.
  observations_.clear();
}

void LandingViewController::appMovedToBackground() {
  // Once the video has ended its layer has no superview, so pause and play do nothing.
  if (playerLayer()->superview()) player()->pause();
}

void LandingViewController::appMovedToForeground() {
  if (playerLayer()->superview()) player()->play();
}

void LandingViewController::retryButtonAction() { loadData(); }

void LandingViewController::loadData() {
  // The previous attempt's errors are cleared before the new one starts.
  errors.clear();
  loadingIndicator->setHidden(false);
  loadingIndicator->startAnimating();
  errorLabel->setHidden(true);
  retryButton->setHidden(true);

  // Filled by the background join of the loads, read on the main thread once the group is
  // empty; nothing else touches it meanwhile.
  auto attemptErrors = std::make_shared<std::vector<LocalError>>();
  // This attempt's share, left from the sign-in completion on the background queue.
  group_.enter();
  FirebaseManager::shared().signIn([group = group_, attemptErrors](std::vector<LocalError> result) mutable {
    attemptErrors->insert(attemptErrors->end(), result.begin(), result.end());
    group.leave();
  });
  // Bound weakly: if the screen is gone when the group empties, attemptEnded is skipped.
  group_.notify(platform::MainQueue::shared(),
                platform::bindWeak([attemptErrors](LandingViewController& self) { self.attemptEnded(*attemptErrors); },
                                   this));
}

void LandingViewController::attemptEnded(const std::vector<LocalError>& attemptErrors) {
  if (attemptErrors.empty()) {
    // The indicator stays: the application replaces this screen from the completion.
    if (auto completion = loadingCompletion) completion();
    return;
  }
  errors = attemptErrors;
  loadingIndicator->stopAnimating();
  loadingIndicator->setHidden(true);
  errorLabel->setHidden(false);
  retryButton->setHidden(false);
  // For example, a failed sign-in shows "(code: 4)" at the end.
  errorLabel->setText(maintenanceMessage(errors));
}

}  // namespace wrenfold
