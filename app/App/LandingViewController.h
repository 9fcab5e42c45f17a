#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/CompletionGroup.h"
#include "platform/services/media/MediaPlayer.h"
#include "platform/services/media/PlayerLayer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NotificationCenter.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// The launch screen: plays the packaged launch video full screen while the start-up loads run
// (anonymous sign-in, then the remote configuration and the sticker catalogue). Once the
// video has ended or been skipped by a tap, and an attempt of the loads has succeeded, it
// calls loadingCompletion, exactly once. A failed attempt shows the maintenance message with
// the error codes and a retry button; a retry runs the loads again, never the video.
//
// States, as shown: Playing (the video over everything), Waiting (containerView with the
// busy indicator), Failed (the message and the retry button), Done (unchanged until the
// application replaces the screen). Main thread only.
class LandingViewController : public platform::ui::ViewController {
 public:
  static constexpr const char* kTypeName = "LandingViewController";
  // The packaged launch video, among the resources.
  static constexpr const char* kVideoName = "launch-video";
  static constexpr const char* kVideoExtension = ".mp4";

  // The errors a user sees as codes in the maintenance message.
  enum class LocalError { firebaseLogin = 4, adminConfig = 6 };
  // "We’re sorry for the inconvenience,\nthe App is on maintenance for the next 30min, please
  // try again later.\n(code: " + the codes in order, nothing between them + ")".
  static std::string maintenanceMessage(const std::vector<LocalError>& errors);

  platform::ui::Outlet<platform::ui::View> containerView;
  platform::ui::Outlet<platform::ui::ActivityIndicatorView> loadingIndicator;
  platform::ui::Outlet<platform::ui::Label> errorLabel;
  platform::ui::Outlet<platform::ui::Button> retryButton;

  // Called once start-up has succeeded; set by the application entry before the view loads.
  std::function<void()> loadingCompletion;
  // The errors of the last failed attempt, in the order they were collected.
  std::vector<LocalError> errors;

  // Made on first use: the player of the launch video, the layer showing it, and the tap that
  // skips it.
  const std::shared_ptr<platform::services::MediaPlayer>& player();
  const std::shared_ptr<platform::services::PlayerLayer>& playerLayer();
  const std::shared_ptr<platform::ui::TapGestureRecognizer>& tapGesture();

  void bindLayout(platform::ui::OutletBinder& binder) override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

  // The video has ended, or the user tapped to skip it.
  void playerDidFinishPlaying();
  void tapAction();
  // Pause and resume the video, only while its layer is still shown.
  void appMovedToBackground();
  void appMovedToForeground();
  // A new attempt of the loads.
  void retryButtonAction();

 private:
  void observeNotifications();
  void videoEnded(bool byTap);
  void loadData();
  void attemptEnded(const std::vector<LocalError>& attemptErrors);

  platform::CompletionGroup group_;
  std::shared_ptr<platform::services::MediaPlayer> player_;
  std::shared_ptr<platform::services::PlayerLayer> playerLayer_;
  std::shared_ptr<platform::ui::TapGestureRecognizer> tapGesture_;
  std::vector<std::shared_ptr<platform::ui::NotificationCenter::Token>> observations_;
};

}  // namespace wrenfold
