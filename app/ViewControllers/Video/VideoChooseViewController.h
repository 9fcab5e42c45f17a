#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/Services/Ads/InterstitialAdDisplayable.h"
#include "app/ViewControllers/Video/FirstFrameStill.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/DocumentPickerController.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// Root screen of the Video tab: pick a video from the library or from files, see its first
// frame on the play button, play it full screen, share it, or put it aside. Interstitials may
// appear on its tab. Main thread only.
//
// Arrangements: empty (selectButton and imageView) and picked (selectButton, shareButton,
// videoIconButton, cancelButton, and loadingIndicator until the still is ready).
class VideoChooseViewController : public platform::ui::ViewController,
                                  public InterstitialAdDisplayable,
                                  public platform::ui::ImagePickerControllerDelegate,
                                  public platform::ui::DocumentPickerControllerDelegate {
 public:
  static constexpr const char* kTypeName = "VideoChooseViewController";
  static constexpr const char* kAudioSessionFailure = "Setting category to AVAudioSessionCategoryPlayback failed.";
  static constexpr double kPlayerDelay = 0.5;
  inline static const std::vector<std::string> kLibraryMediaTypes = {"public.movie", "public.video"};
  inline static const std::vector<std::string> kDocumentContentTypes = {"public.movie", "public.video",
                                                                        "public.audiovisual-content"};

  platform::ui::Outlet<platform::ui::Button> selectButton;
  platform::ui::Outlet<platform::ui::ImageView> imageView;
  platform::ui::Outlet<platform::ui::Button> videoIconButton;
  platform::ui::Outlet<platform::ui::Button> shareButton;
  platform::ui::Outlet<platform::ui::Button> cancelButton;
  platform::ui::Outlet<platform::ui::ActivityIndicatorView> loadingIndicator;

  // The picked video's file; none until one is picked.
  std::optional<std::string> currentUrl;
  // Makes the stills, on the background queue (the FFmpeg first frame by default).
  FrameExtractor frameExtractor = firstFrameExtractor();

  void bindLayout(platform::ui::OutletBinder& binder) override;
  // The empty arrangement and the buttons' corners; asks the audio session for playback,
  // writing kAudioSessionFailure to the debug log when it refuses.
  void viewDidLoad() override;

  // The "Select Source" action sheet: Library, Files, Cancel.
  void selectVideoAction();
  // With a video picked: presents the full-screen player 0.5 s later (if this screen still
  // exists; it is held weakly), animated, and starts playback once it is presented.
  void playButtonAction();
  // With a video picked: the share sheet with its file.
  void shareButtonAction();
  // Back to the empty arrangement.
  void cancelButtonAction();

  // Picker answers: a file picked makes it current (picked arrangement, a new still made on
  // the background queue); the library picker is closed after its answer, with or without a
  // file. A still arrives on the main queue; one for a video that has been replaced by a
  // later pick is dropped.
  void imagePickerDidFinishPicking(platform::ui::ImagePickerController& picker,
                                   const std::optional<std::string>& mediaFile) override;
  void imagePickerDidCancel(platform::ui::ImagePickerController& picker) override;
  void documentPickerDidPick(platform::ui::DocumentPickerController&, const std::vector<std::string>& files) override;

 private:
  void presentLibraryPicker();
  void presentDocumentPicker();
  void pick(const std::string& file);
  void showStill(uint64_t pick, const std::optional<std::string>& png);
  void showEmptyArrangement();

  uint64_t picks_ = 0;
};

}  // namespace wrenfold
