#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/Models/Category.h"
#include "app/Network/NetworkHandler.h"
#include "app/Services/ChannelInfo.h"
#include "app/Services/ChannelInfoFetcher.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// Proposes a channel for the directory (pushed on the Home stack). The user pastes the
// address of a channel's web preview page; the screen previews the channel's details, lets
// the user pick a category and submits a pending request through the gateway, which refuses
// channels already listed or already requested from this device.
//
// Two arrangements: entry (text field, add and show-requests buttons, help panel) and
// preview (the preview panel with its category, confirm and cancel buttons). It opens in the
// entry arrangement.
//
// Main thread only. Every asynchronous callback holds the screen weakly: a fetch or a
// submission that completes after the screen has gone still runs to its end (a submission
// still writes), but nothing is shown.
class AddChannelViewController : public platform::ui::ViewController, public platform::ui::TextFieldDelegate {
 public:
  static constexpr const char* kTypeName = "AddChannelViewController";

  // How the details of a page are read; by default ChannelInfoFetcher::fetchChannelInfo (the
  // completion may run on any thread).
  using InfoFetch = std::function<void(const std::string& link, int64_t order, ChannelInfoFetcher::Completion)>;

  platform::ui::Outlet<platform::ui::TextField> channelTextField;
  platform::ui::Outlet<platform::ui::Button> addButton;
  platform::ui::Outlet<platform::ui::Button> showRequestsButton;
  platform::ui::Outlet<platform::ui::View> helpView;
  platform::ui::Outlet<platform::ui::View> previewView;
  platform::ui::Outlet<platform::ui::ImageView> previewIconImageView;
  platform::ui::Outlet<platform::ui::ImageView> verifyIcon;
  platform::ui::Outlet<platform::ui::Label> titleLabel;
  platform::ui::Outlet<platform::ui::Label> usernameLabel;
  platform::ui::Outlet<platform::ui::Label> membersLabel;
  platform::ui::Outlet<platform::ui::Button> selectCategoryButton;
  platform::ui::Outlet<platform::ui::Button> confirmButton;
  platform::ui::Outlet<platform::ui::Button> cancelButton;

  // The details of the channel last previewed, and the category last chosen. Both keep
  // their values across cancel and every submission outcome.
  std::optional<ChannelInfo> selectedInfo;
  std::optional<Category> selectedCategory;

  InfoFetch fetchInfo = &ChannelInfoFetcher::fetchChannelInfo;
  // The gateway requests are submitted through; the shared one unless replaced. Not owned.
  NetworkHandler* network = &NetworkHandler::shared();


  void bindLayout(platform::ui::OutletBinder& binder) override;
  // Rounds the picture (18) and the four buttons (20), borders the cancel button in
  // "appBlue", takes the text field's return key and shows the entry arrangement.
  void viewDidLoad() override;

  // Fetches the details of the trimmed text of the field (nothing for an empty text). Every
  // tap starts its own fetch; each result that arrives replaces selectedInfo and the preview.
  // A fetch that delivers nothing changes nothing and shows nothing.
  void addButtonAction();
  // Pushes the category choice, pre-selecting selectedCategory; a choice sets
  // selectedCategory and the button's title.
  void selectCategoryButtonAction();
  // Builds the request and submits it; without details or category nothing happens. Shows
  // the outcome's alert; a success also goes back to the entry arrangement with an empty
  // text field.
  void confirmButtonAction();
  // Back to the entry arrangement; the text and the choices stay.
  void cancelButtonAction();
  // Pushes the list of this device's requests.
  void showRequestButtonAction();
  // Pops this screen, animated.
  void backAction();

  // Closes the keyboard; no fetch starts.
  bool textFieldShouldReturn(platform::ui::TextField& field) override;

 private:
  enum class Arrangement { entry, preview };
  void showArrangement(Arrangement arrangement);
  void showPreview(const ChannelInfo& info);
  void showOutcome(NetworkHandler::SubmitOutcome outcome);
  void showErrorAlert(const std::string& message);
};

}  // namespace wrenfold
