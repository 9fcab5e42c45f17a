/*
 * Moves the video tab's screen between its empty and picked arrangements. A pick from either
 * picker goes through pick, which records the file, shows the picked arrangement and runs the
 * frame extractor on the background queue. The still returns to showStill on the main queue,
 * tagged with a pick counter so only the latest pick's still is shown. Play and share act on
 * currentUrl; cancel only rehides the picked views.
 */
#include "app/ViewControllers/Video/VideoChooseViewController.h"

#include "platform/runtime/BackgroundQueue.h"
#include "platform/runtime/BindWeak.h"
#include "platform/runtime/DebugLog.h"
#include "platform/runtime/MainQueue.h"
#include "platform/runtime/PostTaskAndReply.h"
#include "platform/services/media/AudioSession.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/OutletBinder.h"
#include "platform/ui/PlayerViewController.h"
#include "platform/ui/ShareSheet.h"

namespace wrenfold {

namespace ui = platform::ui;

void VideoChooseViewController::bindLayout(ui::OutletBinder& binder) {
  binder.outlet("selectButton", selectButton);
  binder.outlet("imageView", imageView);
  binder.outlet("videoIconButton", videoIconButton);
  binder.outlet("shareButton", shareButton);
  binder.outlet("cancelButton", cancelButton);
  binder.outlet("loadingIndicator", loadingIndicator);
  binder.action("selectVideoAction", &VideoChooseViewController::selectVideoAction);
  binder.action("playButtonAction", &VideoChooseViewController::playButtonAction);
  binder.action("shareButtonAction", &VideoChooseViewController::shareButtonAction);
  binder.action("cancelButtonAction", &VideoChooseViewController::cancelButtonAction);
}

void VideoChooseViewController::viewDidLoad() {
  // Starts empty: only the select button and image view stay visible until a file is picked.
  loadingIndicator->setHidden(true);
  shareButton->setHidden(true);
  videoIconButton->setHidden(true);
  cancelButton->setHidden(true);
  selectButton->setCornerRadius(20);
  selectButton->setClipsToBounds(true);
  shareButton->setCornerRadius(15);
  shareButton->setClipsToBounds(true);
  if (platform::services::AudioSession::shared().setCategory(platform::services::AudioSessionCategory::playback)) {
    platform::DebugLog::writeLine(kAudioSessionFailure);
  }
}

void VideoChooseViewController::selectVideoAction() {
  auto sheet = std::make_shared<ui::AlertController>("Select Source", std::nullopt, ui::AlertStyle::ActionSheet);
  sheet->addAction({"Library", ui::AlertActionStyle::Default,
                    platform::bindWeak(&VideoChooseViewController::presentLibraryPicker, this)});
  sheet->addAction({"Files", ui::AlertActionStyle::Default,
                    platform::bindWeak(&VideoChooseViewController::presentDocumentPicker, this)});
  sheet->addAction({"Cancel", ui::AlertActionStyle::Cancel, {}});
  present(sheet, true);
}

void VideoChooseViewController::presentLibraryPicker() {
  auto picker = std::make_shared<ui::ImagePickerController>(kLibraryMediaTypes);
  picker->setDelegate(weakAs<ui::ImagePickerControllerDelegate>());
  present(picker, true);
}

void VideoChooseViewController::presentDocumentPicker() {
  auto picker = std::make_shared<ui::DocumentPickerController>(kDocumentContentTypes, true);
  picker->setDelegate(weakAs<ui::DocumentPickerControllerDelegate>());
  present(picker, true);
}

void VideoChooseViewController::imagePickerDidFinishPicking(ui::ImagePickerController& picker,
                                                            const std::optional<std::string>& mediaFile) {
  // The library picker is dismissed whether or not a file came back; an answer without a file
  // changes nothing here.
  if (mediaFile) pick(*mediaFile);
  picker.dismiss(true);
}

void VideoChooseViewController::imagePickerDidCancel(ui::ImagePickerController& picker) { picker.dismiss(true); }

void VideoChooseViewController::documentPickerDidPick(ui::DocumentPickerController&,
                                                      const std::vector<std::string>& files) {
  // Only the first of several picked files is used.
  if (!files.empty()) pick(files.front());
}

void VideoChooseViewController::pick(const std::string& file) {
  currentUrl = file;
  imageView->setHidden(true);
  loadingIndicator->setHidden(false);
  loadingIndicator->startAnimating();
  shareButton->setHidden(false);
  videoIconButton->setHidden(false);
  cancelButton->setHidden(false);

  // Each pick gets the next number and the reply carries it: two picks in a row leave picks_ at 2,
  // so the reply tagged 1 is dropped.
  const uint64_t pickNumber = ++picks_;
  platform::postTaskAndReply(
      platform::BackgroundQueue::shared(),
      [file, extract = frameExtractor] { return extract ? extract(file) : std::nullopt; },
      platform::bindWeak(&VideoChooseViewController::showStill, this, pickNumber));
}

void VideoChooseViewController::showStill(uint64_t pickNumber, const std::optional<std::string>& png) {
  // A stale reply leaves the indicator running, since the newer pick's reply is still to come.
  if (pickNumber != picks_) return;
  loadingIndicator->stopAnimating();
  loadingIndicator->setHidden(true);
  // Without a still the button gets an empty image, clearing any still from an earlier pick.
  videoIconButton->setBackgroundImage(png ? stillImage(*png) : ui::Image(), ui::ControlState::Normal);
}

void VideoChooseViewController::playButtonAction() {
  if (!currentUrl) return;
  // The player is built now and held by the delayed task, while the screen is held weakly, so
  // nothing is presented if the screen goes within kPlayerDelay.
  auto player = std::make_shared<ui::PlayerViewController>(*currentUrl);
  platform::MainQueue::shared().postAfter(
      kPlayerDelay, platform::bindWeak(
                        [player](VideoChooseViewController& screen) {
                          // play is bound weakly to the player and runs only once the presentation
                          // completes.
                          screen.present(player, true, platform::bindWeak(&ui::PlayerViewController::play, player));
                        },
                        this));
}

void VideoChooseViewController::shareButtonAction() {
  if (!currentUrl) return;
  present(std::make_shared<ui::ShareSheet>(std::vector<std::string>{*currentUrl}), true);
}

void VideoChooseViewController::cancelButtonAction() { showEmptyArrangement(); }

void VideoChooseViewController::showEmptyArrangement() {
  loadingIndicator->setHidden(true);
  shareButton->setHidden(true);
  videoIconButton->setHidden(true);
  cancelButton->setHidden(true);
  imageView->setHidden(false);
}

}  // namespace wrenfold
