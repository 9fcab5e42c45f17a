// The system's own screens: pickers and the player. Each draws nothing itself; its view
// describes it for the shell.
#include "platform/ui/DocumentPickerController.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/PlayerViewController.h"

namespace platform::ui {
namespace {

// Turns the strings, in order, into a JSON array of string values; an empty list gives an empty
// array.
json::Value texts(const std::vector<std::string>& items) {
  json::Array values;
  for (const auto& item : items) values.push_back(json::Value::string(item));
  return json::Value::array(std::move(values));
}

// A full-window view whose description comes from its screen.
class SystemScreenView : public View {
 public:
  // kind_ is a string_view, so the text passed in must outlive the view; each caller here passes
  // its controller's kind().
  SystemScreenView(std::string_view kind, json::Object state)
      : View(Rect{0, 0, kWindowSize.width, kWindowSize.height}), kind_(kind), state_(std::move(state)) {}
  std::string_view kind() const override { return kind_; }
  void describe(json::Object& out) const override {
    View::describe(out);
    // Copies the fixed entries captured when the screen's view was loaded.
    for (const auto& [key, value] : state_) out.set(key, value);
    // Playing state changes after the view is built, so it is read from the owning player each
    // time; for the pickers the cast yields null and nothing is added.
    if (auto* player = dynamic_cast<PlayerViewController*>(owningController().get())) {
      out.set("playing", json::Value::boolean(player->isPlaying()));
    }
  }

 private:
  std::string_view kind_;
  json::Object state_;
};

}  // namespace

ImagePickerController::ImagePickerController(std::vector<std::string> mediaTypes) : mediaTypes_(std::move(mediaTypes)) {}

void ImagePickerController::userPicked(std::optional<std::string> mediaFile) {
  // Keeps the picker alive through a delegate call that may drop the last reference. Unlike the
  // document picker, it calls no dismiss here.
  auto keepAlive = shared_from_this();
  if (auto delegate = delegate_.lock()) delegate->imagePickerDidFinishPicking(*this, mediaFile);
}

void ImagePickerController::userCancelled() {
  auto keepAlive = shared_from_this();
  if (auto delegate = delegate_.lock()) delegate->imagePickerDidCancel(*this);
}

void ImagePickerController::loadView() {
  setView(std::make_shared<SystemScreenView>(kind(), json::Object{{"mediaTypes", texts(mediaTypes_)}}));
}

DocumentPickerController::DocumentPickerController(std::vector<std::string> contentTypes, bool asCopy)
    : contentTypes_(std::move(contentTypes)), asCopy_(asCopy) {}

void DocumentPickerController::userPicked(std::vector<std::string> files) {
  auto keepAlive = shared_from_this();
  // The dismissal is started before the delegate hears of the pick.
  dismiss(true);
  if (auto delegate = delegate_.lock()) delegate->documentPickerDidPick(*this, files);
}

void DocumentPickerController::userCancelled() {
  auto keepAlive = shared_from_this();
  dismiss(true);
  if (auto delegate = delegate_.lock()) delegate->documentPickerWasCancelled(*this);
}

void DocumentPickerController::loadView() {
  setView(std::make_shared<SystemScreenView>(
      kind(), json::Object{{"contentTypes", texts(contentTypes_)}, {"asCopy", json::Value::boolean(asCopy_)}}));
}

PlayerViewController::PlayerViewController(std::string file) : file_(std::move(file)) {
  // Set in the constructor, so the full-screen style holds before any presentation.
  setModalPresentationStyle(ModalPresentationStyle::FullScreen);
}

void PlayerViewController::userClosed() {
  auto keepAlive = shared_from_this();
  // Playback is marked stopped before the screen goes away.
  playing_ = false;
  dismiss(true);
}

void PlayerViewController::loadView() {
  setView(std::make_shared<SystemScreenView>(kind(), json::Object{{"file", json::Value::string(file_)}}));
}

}  // namespace platform::ui
