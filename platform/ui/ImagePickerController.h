#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform::ui {

class ImagePickerController;

// Answers of the photo-library picker. The picker stays on screen: the delegate dismisses
// it, as on a phone.
class ImagePickerControllerDelegate {
 public:
  virtual ~ImagePickerControllerDelegate() = default;
  // `mediaFile`: the picked item's file address, when the library gave one.
  virtual void imagePickerDidFinishPicking(ImagePickerController&, const std::optional<std::string>& /*mediaFile*/) {}
  virtual void imagePickerDidCancel(ImagePickerController&) {}
};

// The photo-library picker, limited to media types ("public.movie", "public.video"). The
// shell shows it as the list of the user's videos and reports the result; the file it
// reports is the shell's copy in the application's data folder. Delegate held weakly.
class ImagePickerController : public ViewController {
 public:
  explicit ImagePickerController(std::vector<std::string> mediaTypes);
  std::string_view kind() const override { return "imagePicker"; }

  const std::vector<std::string>& mediaTypes() const { return mediaTypes_; }
  void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate) { delegate_ = std::move(delegate); }

  // User events.
  void userPicked(std::optional<std::string> mediaFile);
  void userCancelled();

  void loadView() override;

 private:
  std::vector<std::string> mediaTypes_;
  std::weak_ptr<ImagePickerControllerDelegate> delegate_;
};

}  // namespace platform::ui
