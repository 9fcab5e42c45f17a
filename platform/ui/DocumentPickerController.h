#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform::ui {

class DocumentPickerController;

class DocumentPickerControllerDelegate {
 public:
  virtual ~DocumentPickerControllerDelegate() = default;
  // The picker has closed itself; `files` are the picked files' addresses.
  virtual void documentPickerDidPick(DocumentPickerController&, const std::vector<std::string>& /*files*/) {}
  virtual void documentPickerWasCancelled(DocumentPickerController&) {}
};

// The document picker for content types ("public.movie", …). With `asCopy` the files
// reported are copies that belong to the application (the shell copies them into the data
// folder before reporting). Closes itself before telling the delegate. Delegate held weakly.
class DocumentPickerController : public ViewController {
 public:
  DocumentPickerController(std::vector<std::string> contentTypes, bool asCopy);
  std::string_view kind() const override { return "documentPicker"; }

  const std::vector<std::string>& contentTypes() const { return contentTypes_; }
  bool asCopy() const { return asCopy_; }
  void setDelegate(std::weak_ptr<DocumentPickerControllerDelegate> delegate) { delegate_ = std::move(delegate); }

  // User events.
  void userPicked(std::vector<std::string> files);
  void userCancelled();

  void loadView() override;

 private:
  std::vector<std::string> contentTypes_;
  bool asCopy_;
  std::weak_ptr<DocumentPickerControllerDelegate> delegate_;
};

}  // namespace platform::ui
